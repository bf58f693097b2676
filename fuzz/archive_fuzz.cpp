// An archive directory reader under arbitrary bytes, then every listing line formatted in each
// date order, as the viewer paints and copies them.
#include <archview/listing.h>
#include <tess/hooks.h>

#include <cstring>

#include "frame/frame.h"
#include "fuzz_file.h"
#include ARCHIVE_HEADER

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {
int SwallowBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (TessSetMessageBoxHook(SwallowBox, nullptr), true);
  (void)once;
  static ArcDataStruct r;
  std::memset(&r, 0, sizeof r);
  r.MarkBegin = r.MarkEnd = -1;
  const char* path = fuzz::WriteInput(data, size, ARCHIVE_SUFFIX);
  std::strncpy(r.ViewFile, path, sizeof r.ViewFile - 1);
  if (ARCHIVE_NS::ReadZipFile(&r) == 1) {
    for (WORD i = 0; i < r.NumEntries; i++)
      for (int order = 0; order < 4; order++)
        (void)arcview::LineText(arcview::FieldsOf(&r, r.Entries[i], order));
  }
  // What the viewer releases at the next open.
  for (HGLOBAL h : {r.hEntries, r.hWork, r.hNames}) {
    if (h == nullptr) continue;
    while (GlobalUnlock(h)) {
    }
    GlobalFree(h);
  }
  return 0;
}
