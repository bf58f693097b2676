// The ten exported entry points of a database reader, as noexcept shims over the reader's own
// functions in namespace `ns` (AllocateMem, Initialize, Goto, DrawHeadingBar, ShowPage,
// FindString, DZKey, GetFieldLens, GetField, DoThumb): nothing may escape into the viewer, so
// any exception becomes the failure answer (0, nothing drawn, an empty field).
#pragma once

#include <dbview/dbdata.h>

#define DB_EXPORT_VOID_ENTRY(NAME, call, ...)   \
  TESS_EXPORT void NAME(__VA_ARGS__) noexcept { \
    try {                                       \
      call;                                     \
    } catch (...) {                             \
    }                                           \
  }
#define DB_EXPORT_VALUE_ENTRY(NAME, failure, call, ...) \
  TESS_EXPORT int16_t NAME(__VA_ARGS__) noexcept {      \
    try {                                               \
      return call;                                      \
    } catch (...) {                                     \
      return failure;                                   \
    }                                                   \
  }

#define DB_EXPORT_ENTRY_POINTS(ns)                                                               \
  DB_EXPORT_VALUE_ENTRY(ALLOCATEMEM, 0, ns::AllocateMem(r), DBDataStruct* r)                     \
  DB_EXPORT_VALUE_ENTRY(INITIALIZE, 0, ns::Initialize(r), DBDataStruct* r)                       \
  DB_EXPORT_VALUE_ENTRY(GOTO, 1, ns::Goto(r, record), DBDataStruct* r, int32_t record)           \
  DB_EXPORT_VOID_ENTRY(DRAWHEADINGBAR, ns::DrawHeadingBar(r, dc), DBDataStruct* r, HDC dc)       \
  DB_EXPORT_VALUE_ENTRY(SHOWPAGE, 0, ns::ShowPage(r, dc), DBDataStruct* r, HDC dc)               \
  DB_EXPORT_VALUE_ENTRY(FINDSTRING, DB_FIND_NOTFOUND, ns::FindString(hwnd, matchCase, text),     \
                        HWND hwnd, int16_t matchCase, const char* text)                          \
  DB_EXPORT_VOID_ENTRY(DZKEY, ns::DZKey(hwnd, key), HWND hwnd, UINT key)                         \
  DB_EXPORT_VOID_ENTRY(GETFIELDLENS, ns::GetFieldLens(r, dc), DBDataStruct* r, HDC dc)           \
  DB_EXPORT_VOID_ENTRY(GETFIELD, ns::GetField(r, field, record), DBDataStruct* r, int16_t field, \
                       int32_t record)                                                           \
  DB_EXPORT_VOID_ENTRY(DOTHUMB, ns::DoThumb(r, unused, pos), DBDataStruct* r, int16_t unused,    \
                       int32_t pos)                                                              \
  int FrameLibraryInit(HINSTANCE) {                                                              \
    return 1;                                                                                    \
  }
