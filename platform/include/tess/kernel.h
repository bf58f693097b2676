// Kernel services: global memory, files, modules, string resources, formatting, profile.
#pragma once

#include <cstdarg>

#include "types.h"

// Global and local memory. Handles are native; a fixed block's handle locks to its address.
TESS_API HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
TESS_API HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags);
TESS_API LPVOID GlobalLock(HGLOBAL h);
TESS_API BOOL GlobalUnlock(HGLOBAL h);
TESS_API HGLOBAL GlobalFree(HGLOBAL h);  // NULL on success, as the original
TESS_API DWORD GlobalSize(HGLOBAL h);
TESS_API UINT GlobalFlags(HGLOBAL h);
TESS_API HGLOBAL GlobalHandle(LPCVOID p);
TESS_API HLOCAL LocalAlloc(UINT flags, UINT bytes);
TESS_API HLOCAL LocalFree(HLOCAL h);
TESS_API LPVOID LocalLock(HLOCAL h);
TESS_API BOOL LocalUnlock(HLOCAL h);
TESS_API void UnlockSegment(UINT segment);

// Files by handle. Paths are native ('/' separators).
TESS_API HFILE OpenFile(LPCSTR path, OFSTRUCT* of, UINT style);
TESS_API HFILE _lopen(LPCSTR path, int mode);
TESS_API HFILE _lcreat(LPCSTR path, int attribute);
TESS_API UINT _lread(HFILE h, void* buffer, UINT bytes);
TESS_API LONG _hread(HFILE h, void* buffer, LONG bytes);
TESS_API UINT _lwrite(HFILE h, const void* buffer, UINT bytes);
// Offsets are unsigned 32-bit where the callers read them so; the origin is 0 start, 1 current,
// 2 end. Returns the new position, or HFILE_ERROR.
TESS_API LONG _llseek(HFILE h, LONG offset, int origin);
// The file's length in bytes, 64-bit (a length of 0xFFFFFFFF cannot be told from HFILE_ERROR
// through _llseek); -1 on error.
TESS_API int64_t TessFileLength(HFILE h);
TESS_API HFILE _lclose(HFILE h);
TESS_API HFILE LZOpenFile(LPCSTR path, OFSTRUCT* of, UINT style);
TESS_API void LZClose(HFILE h);

// Modules. "ZKA.DLL" names the shared object ZKA.so in the caller's directory.
TESS_API HINSTANCE LoadLibrary(LPCSTR name);
TESS_API BOOL FreeLibrary(HINSTANCE h);
// By name (case ignored) or by ordinal (MAKEINTRESOURCE(n)).
TESS_API FARPROC GetProcAddress(HINSTANCE h, LPCSTR name);
TESS_API int GetModuleFileName(HINSTANCE h, LPSTR buffer, int size);
TESS_API HINSTANCE GetModuleHandle(LPCSTR name);
TESS_API FARPROC MakeProcInstance(FARPROC proc, HINSTANCE h);
TESS_API void FreeProcInstance(FARPROC proc);

// String resources and formatting.
TESS_API int LoadString(HINSTANCE h, UINT id, LPSTR buffer, int size);
// The classic formatter: %s %c %d %i %u %x %X %% with the flags '-', '0', '#', a width and
// (for %s) a precision. The 'l' prefix means a 32-bit argument (LONG or DWORD), as it did
// originally; without it an int. Writes at most 1024 bytes including the NUL, like the
// original; wsprintfn is the bounded form for buffers of any other size. Both answer the
// number of characters written, without the NUL.
TESS_API int wsprintf(LPSTR buffer, LPCSTR format, ...);
TESS_API int wvsprintf(LPSTR buffer, LPCSTR format, va_list args);
TESS_API int wsprintfn(LPSTR buffer, size_t size, LPCSTR format, ...);
TESS_API int wvsprintfn(LPSTR buffer, size_t size, LPCSTR format, va_list args);
TESS_API int lstrlen(LPCSTR s);
TESS_API LPSTR lstrcpy(LPSTR dst, LPCSTR src);
TESS_API LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int size);
TESS_API LPSTR lstrcat(LPSTR dst, LPCSTR src);
TESS_API int lstrcmp(LPCSTR a, LPCSTR b);
TESS_API int lstrcmpi(LPCSTR a, LPCSTR b);
// Upper-cases a to z only (the ANSI letters above 127 are left as they are).
TESS_API LPSTR AnsiUpper(LPSTR s);

// The user profile ("intl" and the rest).
TESS_API UINT GetProfileInt(LPCSTR section, LPCSTR key, int fallback);
TESS_API int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, int size);

// Character sets: Windows-1252 to code page 437 (best fit) and back. In place is allowed.
TESS_API void AnsiToOem(LPCSTR src, LPSTR dst);
TESS_API void OemToAnsi(LPCSTR src, LPSTR dst);
TESS_API void AnsiToOemBuff(LPCSTR src, LPSTR dst, UINT length);

TESS_API DWORD GetTickCount();

// String tables. Every module that holds texts defines, at namespace scope,
//   TESS_EXPORT const TessStringEntry TessStrings[] = {{414, "Error"}, ..., {0, nullptr}};
// and LoadString(hInst, id, ...) reads the table of the module `hInst` names. An id the table
// does not hold answers 0 with an empty buffer.
struct TessStringEntry {
  UINT id;
  const char* text;
};
#define TESS_STRING_TABLE_SYMBOL "TessStrings"

// Entry points by ordinal: a module that is looked up by ordinal defines
//   TESS_EXPORT const TessOrdinalEntry TessOrdinals[] = {{2, "ZOOMDRAW"}, ..., {0, nullptr}};
struct TessOrdinalEntry {
  WORD ordinal;
  const char* name;
};
