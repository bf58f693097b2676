/*
 * Formats printf-style text through one fixed-size stack buffer.
 */
#include "sheetprintf.h"

#include <sheetview/sheetdata.h>

#include <cstdarg>
#include <cstdio>

namespace shc {

std::string Printf(const char* fmt, ...) {
  char buf[kCellTextChars];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // Negative n means formatting failed; cut text still returns n beyond buf's size.
  return n < 0 ? std::string() : std::string(buf);
}

}  // namespace shc
