// sndPlaySound and the player's observers, in the platform library: each loads the sound module
// from the platform library's own directory on first use and calls into its table. Without the
// module nothing can play: sndPlaySound answers FALSE with the reason.
#include <dlfcn.h>
#include <tess/hooks.h>
#include <tess/mmsystem.h>

#include <cstring>
#include <mutex>
#include <string>

#include "module.h"

namespace {

std::string gLoadError;

const TessSoundModule* Module() {
  static std::once_flag once;
  static const TessSoundModule* module = nullptr;
  std::call_once(once, [] {
    Dl_info info{};
    std::string path = TESS_SOUND_MODULE_FILE;
    if (dladdr(reinterpret_cast<void*>(&sndPlaySound), &info) != 0 && info.dli_fname != nullptr) {
      std::string self = info.dli_fname;
      size_t slash = self.rfind('/');
      if (slash != std::string::npos) path = self.substr(0, slash + 1) + TESS_SOUND_MODULE_FILE;
    }
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* table = lib != nullptr ? ::dlsym(lib, TESS_SOUND_MODULE_SYMBOL) : nullptr;
    if (table == nullptr) {
      const char* error = ::dlerror();
      gLoadError = error != nullptr ? error : path + " holds no player";
      return;
    }
    module = reinterpret_cast<TessSoundModuleTableProc>(table)();
  });
  return module;
}

BOOL NoModule() {
  TessSetRefusal(TESS_REFUSE_NO_AUDIO, "no audio output: the sound module cannot be loaded (%s)",
                 gLoadError.c_str());
  return FALSE;
}

}  // namespace

BOOL sndPlaySound(LPCSTR path, UINT flags) {
  const TessSoundModule* m = Module();
  return m != nullptr ? m->play(path, flags) : NoModule();
}

BOOL TessGetSoundFormat(LPCSTR path, TessSoundFormat* out) {
  const TessSoundModule* m = Module();
  return m != nullptr ? m->format(path, out) : NoModule();
}

void TessGetSoundState(TessSoundState* out) {
  if (out == nullptr) return;
  if (const TessSoundModule* m = Module())
    m->state(out);
  else
    std::memset(out, 0, sizeof *out);
}

BOOL TessWaitSound(DWORD timeoutMs) {
  const TessSoundModule* m = Module();
  return m != nullptr ? m->wait(timeoutMs) : TRUE;
}

void TessCloseSound() {
  if (const TessSoundModule* m = Module()) m->close();
}

int TessGetSoundEventCount() {
  const TessSoundModule* m = Module();
  return m != nullptr ? m->eventCount() : 0;
}

BOOL TessGetSoundEvent(int index, TessSoundEvent* out) {
  const TessSoundModule* m = Module();
  return m != nullptr && m->event(index, out);
}

void TessClearSoundEvents() {
  if (const TessSoundModule* m = Module()) m->clearEvents();
}
