// The storage module (libtessstorage.so): compound files read with libgsf and the libraries it
// brings (GLib, libxml2, ICU, ...). The platform library loads it on the first storage call
// (storage/forward.cpp), so that a process that reads no compound file never maps them. It
// exports one table; the platform hands it the function that counts a descriptor as an open
// file.
#pragma once

#include <tess/hooks.h>
#include <tess/storage.h>

struct TessStorageModule {
  HRESULT (*openStorage)
  (LPCSTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved, IStorage** out);
  HRESULT (*openStorageOnBytes)
  (ILockBytes* lock, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved, IStorage** out);
  HFILE (*openStreamAsFile)(LPCSTR path, LPCSTR stream);
  void (*stats)(int* liveStorages, int* liveStreams, uint64_t* calls);
  void (*fail)(int nth, int count);
  LONG (*error)(LPSTR text, int size);
  void (*logEnable)(BOOL on);
  int (*callCount)(int* dropped);
  BOOL (*call)(int index, TessStorageCall* out);
  void (*clearCalls)();
};

#define TESS_STORAGE_MODULE_FILE "libtessstorage.so"
#define TESS_STORAGE_MODULE_SYMBOL "TessStorageModuleTable"
typedef const TessStorageModule* (*TessStorageModuleTableProc)(void (*adoptOpenFile)(int fd));
