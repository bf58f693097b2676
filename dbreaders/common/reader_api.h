// The entry points a database reader's namespace provides (each reader binds the shared core to
// its Format).
#pragma once

#include <dbview/dbdata.h>

// Lets database readers share one core while each keeps its own set of function names.
// DB_READER_API declares the functions and DB_READER_BIND defines them, each as a single call into
// wdb; both are meant to be expanded inside a reader's namespace, where equal names do not
// collide. The Format goes along only to Initialize, ShowPage, FindString and GetField, which read
// cells; the other calls need just the record or the window. A signature changed in one macro must
// change in the other, and the wdb declarations must be in scope where DB_READER_BIND is used.
#define DB_READER_API                                            \
  int16_t AllocateMem(DBDataStruct* r);                          \
  int16_t Initialize(DBDataStruct* r);                           \
  void GetFieldLens(DBDataStruct* r, HDC dc);                    \
  void DrawHeadingBar(DBDataStruct* r, HDC dc);                  \
  int16_t ShowPage(DBDataStruct* r, HDC dc);                     \
  void DZKey(HWND hwnd, UINT key);                               \
  void DoThumb(DBDataStruct* r, int16_t unused, int32_t pos);    \
  int16_t Goto(DBDataStruct* r, int32_t record);                 \
  int16_t FindString(HWND hwnd, int16_t matchCase, LPCSTR text); \
  void GetField(DBDataStruct* r, int16_t field, int32_t record);

// The definitions binding the core's entry points to `format`.
#define DB_READER_BIND(format)                                    \
  int16_t AllocateMem(DBDataStruct* r) {                          \
    return wdb::AllocateMem(r);                                   \
  }                                                               \
  int16_t Initialize(DBDataStruct* r) {                           \
    return wdb::Initialize(format, r);                            \
  }                                                               \
  void GetFieldLens(DBDataStruct* r, HDC dc) {                    \
    wdb::GetFieldLens(r, dc);                                     \
  }                                                               \
  void DrawHeadingBar(DBDataStruct* r, HDC dc) {                  \
    wdb::DrawHeadingBar(r, dc);                                   \
  }                                                               \
  int16_t ShowPage(DBDataStruct* r, HDC dc) {                     \
    return wdb::ShowPage(format, r, dc);                          \
  }                                                               \
  void DZKey(HWND hwnd, UINT key) {                               \
    wdb::DZKey(hwnd, key);                                        \
  }                                                               \
  void DoThumb(DBDataStruct* r, int16_t unused, int32_t pos) {    \
    wdb::DoThumb(r, unused, pos);                                 \
  }                                                               \
  int16_t Goto(DBDataStruct* r, int32_t record) {                 \
    return wdb::Goto(r, record);                                  \
  }                                                               \
  int16_t FindString(HWND hwnd, int16_t matchCase, LPCSTR text) { \
    return wdb::FindString(format, hwnd, matchCase, text);        \
  }                                                               \
  void GetField(DBDataStruct* r, int16_t field, int32_t record) { \
    wdb::GetField(format, r, field, record);                      \
  }
