// A Works database reader under arbitrary bytes: the header and index passes, then every field
// of the first records as copied, a paint, the keys, the thumb and a search, as the viewer asks
// for them. The Works 3 target takes the bytes as the MN0 stream of a compound file (or, when
// they are a compound file already, as that file).
#include <dbview/dbdata.h>
#include <tess/hooks.h>

#include <cstring>
#include <memory>
#include <string>

#include "frame/frame.h"
#include "fuzz_file.h"
#include "support/compound_writer.h"
#if TESS_FUZZ_WORKS3
#include "zkwdb3.h"
namespace reader = zkwdb3;
#else
#include "zkwdb.h"
namespace reader = zkwdb;
#endif

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {

int SwallowBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}

// Bounds on the work one input may ask for.
constexpr int32_t kRecordsAsked = 64;

HWND MakeWindow() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.cbWndExtra = kViewerExtraBytes;
  wc.lpszClassName = "DBFUZZVIEW";
  RegisterClass(&wc);
  return CreateWindow("DBFUZZVIEW", "", WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                      nullptr);
}

const char* WriteDatabase(const uint8_t* data, size_t size) {
#if TESS_FUZZ_WORKS3
  static const uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (size < 8 || std::memcmp(data, kSig, 8) != 0) {
    tesstest::CompoundWriter w;
    w.AddStream("MN0", std::string(reinterpret_cast<const char*>(data), size));
    std::string file = w.Build();
    return fuzz::WriteInput(reinterpret_cast<const uint8_t*>(file.data()), file.size(), ".wdb");
  }
#endif
  return fuzz::WriteInput(data, size, ".wdb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (TessSetMessageBoxHook(SwallowBox, nullptr), true);
  (void)once;
  static HWND view = MakeWindow();
  auto r = std::make_unique<DBDataStruct>();
  std::memset(r.get(), 0, sizeof(DBDataStruct));
  r->hWndView = view;
  r->CharWidth = r->HeadingCharWidth = 8;
  r->RowHeight = 16;
  r->NumRows = 10;
  SetWindowLong(view, 2, reinterpret_cast<LONG_PTR>(r.get()));
  const char* path = WriteDatabase(data, size);
  std::strncpy(r->ViewFile, path, sizeof r->ViewFile - 1);
  if (reader::AllocateMem(r.get()) != 0 && reader::Initialize(r.get()) != 0) {
    for (int32_t rec = 0; rec < r->NumRecords && rec < kRecordsAsked; rec++)
      for (int f = 0; f < r->NumFields; f++) {
        r->szDispRec[0] = '\0';
        reader::GetField(r.get(), static_cast<int16_t>(f), rec);
      }
    HDC dc = GetDC(view);
    reader::DrawHeadingBar(r.get(), dc);
    reader::ShowPage(r.get(), dc);
    for (UINT key : {VK_NEXT, VK_END, VK_RIGHT, VK_DOWN, VK_PRIOR, VK_HOME})
      reader::DZKey(view, key);
    SetScrollRange(view, SB_VERT, 0, 100, FALSE);
    reader::DoThumb(r.get(), 0, 100);
    ReleaseDC(view, dc);
    reader::Goto(r.get(), r->NumRecords);
    reader::FindString(view, 0, "1");
    reader::FindString(view, 0, "1");
  }
  SetWindowLong(view, 2, 0);
  dbdata::ReleaseDocument(r.get());
  TessClearTextRuns(view);
  TessClearFills(view);
  return 0;
}
