// The graphics core's side of the codec module: loads it once and forwards the library halves
// of the TIFF and BMP readers to it.
#include <tess/hooks.h>

#include <mutex>

#include "codecs.h"
#include "core/jpeg.h"
#include "core/tiff_lib.h"

namespace graph {

namespace {
// Both are written only inside the call_once in Codecs, which completes before any caller reads
// them, so later reads need no lock.
std::string gLoadError;
const CodecTable* gTable = nullptr;
}  // namespace

const CodecTable* Codecs(std::string* why) {
  static std::once_flag once;
  // A failed load is remembered as well: later calls don't try again but report the same stored
  // reason.
  std::call_once(once, [] {
    char error[512];
    void* proc = TessLoadPlatformModule(TESS_CODECS_MODULE_FILE, TESS_CODECS_MODULE_SYMBOL, error,
                                        sizeof error);
    // The symbol is a function, not the table itself, so it is called once here and the pointer it
    // returns is kept.
    if (proc != nullptr)
      gTable = reinterpret_cast<TessCodecTableProc>(proc)();
    else
      gLoadError = error[0] != '\0' ? error : "it holds no codec table";
  });
  // On success `*why` is left untouched, so callers should judge by the returned pointer, not by
  // the text.
  if (gTable == nullptr && why != nullptr) *why = gLoadError;
  return gTable;
}

namespace {
// Without the module the picture is refused, saying why.
const CodecTable* CodecsFor(const char* what) {
  std::string why;
  const CodecTable* t = Codecs(&why);
  // The refusal is set here, so the forwarders below need only return false on a null table.
  if (t == nullptr)
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "%s needs the codec module %s, which cannot be loaded: %s", what,
                   TESS_CODECS_MODULE_FILE, why.c_str());
  return t;
}
}  // namespace

bool ReadTiffHeaderWithLibrary(GraphDataStruct* gd, const tess::ByteCursor& file) {
  const CodecTable* t = CodecsFor("TIFF page");
  return t != nullptr && t->readTiffHeader(gd, file);
}

bool ReadTiffBitsWithLibrary(GraphDataStruct* gd, const tess::ByteCursor& file) {
  const CodecTable* t = CodecsFor("TIFF page");
  return t != nullptr && t->readTiffBits(gd, file);
}

bool JpegSize(tess::ByteCursor stream, uint32_t* width, uint32_t* height) {
  const CodecTable* t = CodecsFor("JPEG stream");
  // Without the module, width and height stay unwritten.
  return t != nullptr && t->jpegSize(stream, width, height);
}

bool DecodeJpeg(tess::ByteCursor stream, uint32_t width, uint32_t height,
                const std::function<void(uint32_t y, const uint8_t* bgr)>& row) {
  const CodecTable* t = CodecsFor("JPEG stream");
  // Without the module, `row` is never called.
  return t != nullptr && t->decodeJpeg(stream, width, height, row);
}

}  // namespace graph
