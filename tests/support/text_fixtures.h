// Text fixtures in the encodings files really use.
#pragma once

#include <string>

namespace testenv {

// `s` as UTF-16 with its byte-order mark, least significant byte first when `le`.
inline std::string Utf16WithMark(const std::u16string& s, bool le) {
  std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : s) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += le ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

}  // namespace testenv
