// The five exported entry points of a filter, as noexcept shims over the filter's own functions
// in namespace `ns` (ReadHeader, FirstPage, NextChar, WordWrap, LineLength): nothing may escape
// into the viewer, so any exception becomes the failure answer (0, or 511 for NEXTCHAR); a
// READHEADER that fails so gives the refusal reason too.
#pragma once

#include <tess/hooks.h>
#include <wpview/wpdata.h>

#include <new>

// Forwards each exported call to the function of the same purpose in `ns`, passing arguments and
// result through unchanged, so those functions must be declared before the macro is expanded. The
// exported names are fixed, which allows one expansion per library. In READHEADER the bad_alloc
// handler must stay ahead of the catch-all, since handlers are tried in order. FIRSTPAGE has no
// result, so an exception there leaves the record as far as it got and tells the caller nothing.
// WORDWRAP's 0 is also what WordWrapUnits answers for a line without a break. A // comment inside
// the body would swallow the lines continued after it.
#define WPF_EXPORT_ENTRY_POINTS(ns)                                                    \
  TESS_EXPORT int16_t READHEADER(WPDataStruct* r) noexcept {                           \
    try {                                                                              \
      return ns::ReadHeader(r);                                                        \
    } catch (const std::bad_alloc&) {                                                  \
      TessSetRefusal(TESS_REFUSE_NO_MEMORY, "not enough memory to read the document"); \
      return 0;                                                                        \
    } catch (...) {                                                                    \
      TessSetRefusal(TESS_REFUSE_DAMAGED, "the document could not be read");           \
      return 0;                                                                        \
    }                                                                                  \
  }                                                                                    \
  TESS_EXPORT void FIRSTPAGE(WPDataStruct* r) noexcept {                               \
    try {                                                                              \
      ns::FirstPage(r);                                                                \
    } catch (...) {                                                                    \
    }                                                                                  \
  }                                                                                    \
  TESS_EXPORT int16_t NEXTCHAR(WPDataStruct* r) noexcept {                             \
    try {                                                                              \
      return ns::NextChar(r);                                                          \
    } catch (...) {                                                                    \
      return WP_ENDOFTEXT;                                                             \
    }                                                                                  \
  }                                                                                    \
  TESS_EXPORT int16_t WORDWRAP(WPDataStruct* r, int16_t* count) noexcept {             \
    try {                                                                              \
      return ns::WordWrap(r, count);                                                   \
    } catch (...) {                                                                    \
      return 0;                                                                        \
    }                                                                                  \
  }                                                                                    \
  TESS_EXPORT int16_t LINELENGTH(HDC dc, int16_t character, int16_t mode) noexcept {   \
    try {                                                                              \
      return ns::LineLength(dc, character, mode);                                      \
    } catch (...) {                                                                    \
      return 0;                                                                        \
    }                                                                                  \
  }
