// The sound module (libtesssound.so): the player and its decoder with the libraries they need
// (SDL2, libsndfile). The platform library loads it on the first call that needs it, so that a
// process that plays no sound never maps those libraries. It exports one table.
#pragma once

#include <tess/hooks.h>

struct TessSoundModule {
  BOOL (*play)(LPCSTR path, UINT flags);
  BOOL (*format)(LPCSTR path, TessSoundFormat* out);
  void (*state)(TessSoundState* out);
  BOOL (*wait)(DWORD timeoutMs);
  void (*close)();
  int (*eventCount)();
  BOOL (*event)(int index, TessSoundEvent* out);
  void (*clearEvents)();
};

#define TESS_SOUND_MODULE_FILE "libtesssound.so"
#define TESS_SOUND_MODULE_SYMBOL "TessSoundModuleTable"
typedef const TessSoundModule* (*TessSoundModuleTableProc)();
