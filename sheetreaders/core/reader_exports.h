// The six exported entry points of a worksheet reader, as noexcept shims over the reader's own
// functions in namespace `ns` (Initialize, GetFormat, FillCells, GetFormattedCells, GetCell,
// DispCellInfo): nothing may escape into the viewer, so any exception becomes the failure
// answer (0, nothing painted, an empty cell).
#pragma once

#include <sheetview/sheetdata.h>

// Turns a reader's plain functions into exports by wrapping them one by one in a try block. The
// noexcept on a shim would by itself end the process when an exception got out, so the catch-all
// inside is what makes the fallback answers possible. The handlers undo nothing: whatever the
// reader had written to r, *cell, *dispCol or *strOffset before it threw stays written. A reader
// expands the macro once, at global scope, with the functions of ns declared before it with
// matching parameters. The lines are joined by backslashes, so a // comment inside would swallow
// the rest of the macro.
#define SHEET_EXPORT_ENTRY_POINTS(ns)                                                             \
  TESS_EXPORT void INITIALIZE(WndDataStruct* r) noexcept {                                        \
    try {                                                                                         \
      ns::Initialize(r);                                                                          \
    } catch (...) {                                                                               \
    }                                                                                             \
  }                                                                                               \
  TESS_EXPORT int16_t GETFORMAT(WndDataStruct* r) noexcept {                                      \
    try {                                                                                         \
      return ns::GetFormat(r);                                                                    \
    } catch (...) {                                                                               \
      return 0;                                                                                   \
    }                                                                                             \
  }                                                                                               \
  TESS_EXPORT void FILLCELLS(WndDataStruct* r) noexcept {                                         \
    try {                                                                                         \
      ns::FillCells(r);                                                                           \
    } catch (...) {                                                                               \
    }                                                                                             \
  }                                                                                               \
  TESS_EXPORT uint16_t GETFORMATTEDCELLS(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol, \
                                         int32_t* strOffset) noexcept {                           \
    try {                                                                                         \
      return ns::GetFormattedCells(dc, r, cell, dispCol, strOffset);                              \
    } catch (...) {                                                                               \
      return 0;                                                                                   \
    }                                                                                             \
  }                                                                                               \
  TESS_EXPORT int16_t GETCELL(WndDataStruct* r, int16_t col, int32_t row,                         \
                              int16_t method) noexcept {                                          \
    try {                                                                                         \
      return ns::GetCell(r, col, row, method);                                                    \
    } catch (...) {                                                                               \
      return 0;                                                                                   \
    }                                                                                             \
  }                                                                                               \
  TESS_EXPORT void DISPCELLINFO(WndDataStruct* r) noexcept {                                      \
    try {                                                                                         \
      ns::DispCellInfo(r);                                                                        \
    } catch (...) {                                                                               \
    }                                                                                             \
  }                                                                                               \
  int FrameLibraryInit(HINSTANCE) {                                                               \
    return 1;                                                                                     \
  }
