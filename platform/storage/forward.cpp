// The storage calls in the platform library: each loads the storage module on first use and
// calls into its table (storage/module.h). Without the module no compound file opens; the
// answers say so, and the test hooks see nothing live.
#include <tess/hooks.h>
#include <tess/storage.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "internal.h"
#include "module.h"

namespace {

// Written during the one load attempt in Module() and read by TessGetStorageError.
std::string gLoadError;
// Null until a load succeeds. Atomic, because Loaded() reads it without passing through the
// call_once.
std::atomic<const TessStorageModule*> gModule{nullptr};

const TessStorageModule* Module() {
  static std::once_flag once;
  // One attempt per process: after a failed load later calls get null at once and do not try
  // again. Threads that arrive during the load wait for its outcome.
  std::call_once(once, [] {
    void* table =
        tess::LoadPlatformModule(TESS_STORAGE_MODULE_FILE, TESS_STORAGE_MODULE_SYMBOL, &gLoadError);
    if (table != nullptr)
      gModule = reinterpret_cast<TessStorageModuleTableProc>(table)(&tess::AdoptOpenFile);
  });
  return gModule;
}

// Only what has been loaded: asking for counts does not load the module.
const TessStorageModule* Loaded() {
  return gModule;
}

// Both open calls answer this without a module, and TessGetStorageError repeats it once a load
// error is recorded.
constexpr HRESULT kNoModule = STG_E_INSUFFICIENTMEMORY;

}  // namespace

HRESULT StgOpenStorage(LPCSTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** out) {
  const TessStorageModule* m = Module();
  return m ? m->openStorage(path, priority, mode, exclude, reserved, out) : kNoModule;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* lock, IStorage* priority, DWORD mode, SNB exclude,
                                   DWORD reserved, IStorage** out) {
  const TessStorageModule* m = Module();
  return m ? m->openStorageOnBytes(lock, priority, mode, exclude, reserved, out) : kNoModule;
}

HFILE TessOpenStreamAsFile(LPCSTR path, LPCSTR name) {
  const TessStorageModule* m = Module();
  return m ? m->openStreamAsFile(path, name) : HFILE_ERROR;
}

LPVOID CoTaskMemAlloc(size_t cb) {
  // malloc(0) may return null, which a caller would take for lack of memory, so a request for 0
  // bytes asks for 1.
  return std::malloc(cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) {
  std::free(pv);
}

void TessStorageStats(int* liveStorages, int* liveStreams, uint64_t* calls) {
  if (const TessStorageModule* m = Loaded()) return m->stats(liveStorages, liveStreams, calls);
  if (liveStorages) *liveStorages = 0;
  if (liveStreams) *liveStreams = 0;
  if (calls) *calls = 0;
}

void TessFailStorage(int nth, int count) {
  // Arming loads the module, so that the count starts with the very next storage call. Disarming
  // with 0 needs no load: without a module there is no switch to reset.
  if (const TessStorageModule* m = nth != 0 ? Module() : Loaded()) m->fail(nth, count);
}

LONG TessGetStorageError(LPSTR text, int size) {
  if (const TessStorageModule* m = Loaded()) return m->error(text, size);
  if (text && size > 0)
    std::snprintf(text, static_cast<size_t>(size), "%s",
                  gLoadError.empty()
                      ? ""
                      : ("the compound-file module cannot be loaded: " + gLoadError).c_str());
  return gLoadError.empty() ? 0 : kNoModule;
}

void TessStorageLogEnable(BOOL on) {
  // Switching on loads the module, so the calls that follow are recorded; switching off when
  // nothing is loaded has no work to do.
  if (const TessStorageModule* m = on ? Module() : Loaded()) m->logEnable(on);
}

int TessGetStorageCallCount(int* dropped) {
  if (const TessStorageModule* m = Loaded()) return m->callCount(dropped);
  if (dropped) *dropped = 0;
  return 0;
}

BOOL TessGetStorageCall(int index, TessStorageCall* out) {
  const TessStorageModule* m = Loaded();
  return m ? m->call(index, out) : FALSE;
}

void TessClearStorageCalls() {
  if (const TessStorageModule* m = Loaded()) m->clearCalls();
}
