// ZKA.so's entry points, bound by the viewer by name. Nothing may escape them.
#include "zka.h"

TESS_EXPORT int16_t READHEADER(WPDataStruct* r) noexcept {
  try {
    return zka::ReadHeader(r);
  } catch (...) {
    return 0;
  }
}

TESS_EXPORT void FIRSTPAGE(WPDataStruct* r) noexcept {
  try {
    zka::FirstPage(r);
  } catch (...) {
  }
}

TESS_EXPORT int16_t NEXTCHAR(WPDataStruct* r) noexcept {
  try {
    return zka::NextChar(r);
  } catch (...) {
    return WP_ENDOFTEXT;
  }
}

TESS_EXPORT int16_t WORDWRAP(WPDataStruct* r, int16_t* count) noexcept {
  try {
    return zka::WordWrap(r, count);
  } catch (...) {
    return 0;
  }
}

TESS_EXPORT int16_t LINELENGTH(HDC dc, int16_t character, int16_t mode) noexcept {
  try {
    return zka::LineLength(dc, character, mode);
  } catch (...) {
    return 0;
  }
}
