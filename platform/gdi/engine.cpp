// The drawing module, loaded the first time a font is realised, a page drawn or a PNG written
// (draw/module.h). Without it no font realises and nothing is drawn or written: text calls
// answer failure, a print job writes no document, a PNG is not written, and the reason is given
// once on standard error and with every refusal.
#include <tess/hooks.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "gdi_internal.h"
#include "internal.h"

namespace tess::gdi {

const TessDrawModule* Engine() {
  static std::once_flag once;
  static const TessDrawModule* module = nullptr;
  static std::string* error = new std::string();
  std::call_once(once, [] {
    void* table = tess::LoadPlatformModule(TESS_DRAW_MODULE_FILE, TESS_DRAW_MODULE_SYMBOL, error);
    if (table != nullptr) module = reinterpret_cast<TessDrawModuleTableProc>(table)();
    if (module == nullptr) {
      std::fprintf(stderr,
                   "no text, printing or PNG output: the drawing module cannot be loaded (%s)\n",
                   error->c_str());
      std::fflush(stderr);
    }
  });
  if (module == nullptr)
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "no text, printing or PNG output: the drawing module cannot be loaded (%s)",
                   error->c_str());
  return module;
}

}  // namespace tess::gdi

TESS_API BOOL TessDrawingAvailable(void) {
  return tess::gdi::Engine() != nullptr ? TRUE : FALSE;
}
