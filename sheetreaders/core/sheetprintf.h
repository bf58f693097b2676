// printf into a std::string for the readers' cell texts and info lines.
#pragma once

#include <string>

namespace shc {

// The text `fmt` makes of the arguments; texts longer than a cell's field are cut to it (the
// field's 499 characters).
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace shc
