// sndPlaySound and the player's observers, in the platform library: each loads the sound module
// from the platform library's own directory on first use and calls into its table. Without the
// module nothing can play: sndPlaySound answers FALSE with the reason.
#include <dlfcn.h>
#include <tess/hooks.h>
#include <tess/mmsystem.h>

#include <cstring>
#include <mutex>
#include <string>

#include "internal.h"
#include "module.h"

namespace {

std::string gLoadError;

const TessSoundModule* Module() {
  static std::once_flag once;
  static const TessSoundModule* module = nullptr;
  std::call_once(once, [] {
    void* table =
        tess::LoadPlatformModule(TESS_SOUND_MODULE_FILE, TESS_SOUND_MODULE_SYMBOL, &gLoadError);
    if (table != nullptr) module = reinterpret_cast<TessSoundModuleTableProc>(table)();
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
