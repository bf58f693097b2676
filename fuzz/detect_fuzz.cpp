// The hosts' detection under arbitrary bytes: the input is identified under a name whose
// extension the last byte chooses (so that the branches an extension settles are reached too),
// and the answer must be a known type or none, with words for what decided it.
#include <hostcore/detect.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kNames[] = {
    "f",     "f.txt", "f.doc", "f.wpd", "f.wp",  "f.wp5", "f.sam", "f.wks", "f.wk1",
    "f.wk3", "f.wk4", "f.xls", "f.wb1", "f.zip", "f.lzh", "f.lha", "f.exe", "f.bmp",
    "f.pcx", "f.tif", "f.gif", "f.wmf", "f.wav", "f.wps", "f.wdb", "f.qa",  "f.qaw",
    "f.ico", "f.bin", "f.wri", "f.dbf", "f.db",  "F.ZIP", "f.TiFf"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kCount = sizeof kNames / sizeof kNames[0];
  const char* name = kNames[size ? data[size - 1] % kCount : 0];
  hostcore::MemorySource source(data, size);
  hostcore::Detection d = hostcore::Detect(source, name);
  if (d.type < hostcore::kTypeUnknown || d.type > 27) std::abort();
  if (d.reason.empty() || d.description.empty() || d.format.empty()) std::abort();
  if (d.type == 2 && d.pictureExtension.empty()) std::abort();
  return 0;
}
