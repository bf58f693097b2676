// The refusal reason a reader left, as the tests compare it: "<refused NAME: words>", NAME the
// TESS_REFUSE_x code without its prefix. A test clears the reason before the call it checks.
#pragma once

#include <tess/hooks.h>

#include <string>

namespace testenv {

inline std::string RefusalText() {
  static const char* const kNames[] = {"NONE",        "CANT_OPEN", "PATH_TOO_LONG", "NOT_FORMAT",
                                       "UNSUPPORTED", "DAMAGED",   "TOO_LARGE",     "NO_MEMORY",
                                       "ENCRYPTED",   "EMPTY",     "NO_VIEWER"};
  char text[512] = {};
  const int code = TessGetRefusal(text, sizeof text);
  const bool known = code >= 0 && code < static_cast<int>(std::size(kNames));
  return std::string("<refused ") + (known ? kNames[code] : std::to_string(code).c_str()) + ": " +
         text + ">";
}

}  // namespace testenv
