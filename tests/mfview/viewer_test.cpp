// Both builds of the metafile viewer (ZKWMFM, ZKWMF) in the test host: what opens and what is
// refused, rendering at the first paint with room, scroll ranges, copy of the selected part,
// printing fitted to the page, the imaging library's calls, and what 100 opens leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "imaging/accusoft.h"
#include "testenv.h"
#include "testhost/testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A metafile: the left half of a 200 x 100 box red, the right half blue, with or without the
// placeable header (whose checksum may be spoiled), with or without the window records.
Bytes Picture(bool placeable, bool goodSum = true, bool windowRecords = true) {
  Bytes mf;
  std::vector<std::vector<int>> recs;
  if (windowRecords) {
    recs.push_back({0x020B, 0, 0});      // SetWindowOrg
    recs.push_back({0x020C, 100, 200});  // SetWindowExt
  }
  recs.push_back({0x02FC, 0, 0x00FF, 0, 0});  // red brush, object 0
  recs.push_back({0x02FA, 5, 0, 0, 0, 0});    // null pen, object 1
  recs.push_back({0x012D, 0});
  recs.push_back({0x012D, 1});
  recs.push_back({0x041B, 100, 100, 0, 0});   // Rectangle(0, 0, 100, 100)
  recs.push_back({0x02FC, 0, 0, 0x00FF, 0});  // blue brush, object 2
  recs.push_back({0x012D, 2});
  recs.push_back({0x041B, 100, 200, 0, 100});  // Rectangle(100, 0, 200, 100)
  recs.push_back({0});
  for (int v : {1, 9, 0x0300, 0, 0, 3, 0, 0, 0}) Put16(mf, v);
  for (auto& r : recs) {
    Put16(mf, static_cast<int>(r.size() + 2));
    Put16(mf, 0);
    for (int v : r) Put16(mf, v);
  }
  if (!placeable) return mf;
  Bytes out;
  for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 1440, 0, 0}) Put16(out, v);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
  Put16(out, goodSum ? sum : sum ^ 1);
  out.insert(out.end(), mf.begin(), mf.end());
  return out;
}

// A placeable metafile in a 200 x 100 box: a red polygon over x 0..101 and a black line of a
// width-0 pen along y = 50, drawn over the whole width.
Bytes EdgeAndHairline() {
  std::vector<std::vector<int>> recs = {
      {0x02FC, 0, 0x00FF, 0, 0},                    // red brush, object 0
      {0x02FA, 5, 0, 0, 0, 0},                      // null pen, object 1
      {0x02FA, 0, 0, 0, 0, 0},                      // black pen of width 0, object 2
      {0x012D, 0},                                  // select the brush
      {0x012D, 1},                                  // and the null pen
      {0x0324, 4, 0, 0, 101, 0, 101, 100, 0, 100},  // Polygon of 4 points
      {0x012D, 2},
      {0x0214, 50, 0},    // MoveTo(0, 50)
      {0x0213, 50, 200},  // LineTo(200, 50)
      {0},
  };
  Bytes out;
  for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 1440, 0, 0}) Put16(out, v);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
  Put16(out, sum);
  for (int v : {1, 9, 0x0300, 0, 0, 3, 0, 0, 0}) Put16(out, v);
  for (auto& r : recs) {
    Put16(out, static_cast<int>(r.size() + 2));
    Put16(out, 0);
    for (int v : r) Put16(out, v);
  }
  return out;
}

std::string WriteFile(const std::string& name, const Bytes& data) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("mfview_" + std::to_string(getpid()) + "_" + name))
          .string();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

struct Clip {
  int width = 0, height = 0;
  std::vector<DWORD> px;
  DWORD At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

Clip ClipboardBitmap(HWND owner) {
  Clip c;
  if (!OpenClipboard(owner)) return c;
  auto bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP info{};
  if (bm != nullptr && GetObject(bm, sizeof info, &info)) {
    c.width = info.bmWidth;
    c.height = info.bmHeight;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bm);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        COLORREF v = GetPixel(mem, x, y);
        c.px.push_back((GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v));
      }
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  CloseClipboard();
  return c;
}

constexpr DWORD kRed = 0xFF0000, kBlue = 0x0000FF;

class Viewer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testhost::TestHost::Available(GetParam())) << GetParam() << " is not built";
    ASSERT_NE(host.Load(GetParam()), nullptr);
  }
  bool Imaging() const { return std::strcmp(GetParam(), "ZKWMF.DLL") == 0; }
  HWND Make(int w = 400, int h = 200) { return host.Create("ZOKWMF", w, h); }
  testhost::TestHost host;
};

TEST_P(Viewer, OpensPlaceableAndPlainMetafilesAndRefusesTheRest) {
  struct Case {
    const char* name;
    Bytes data;
    LRESULT answer;
    int refusal;
  };
  Bytes cut = Picture(true);
  cut.resize(30);
  const Case cases[] = {
      {"placeable", Picture(true), 1, TESS_REFUSE_NONE},
      {"plain, box from its window records", Picture(false), 1, TESS_REFUSE_NONE},
      {"placeable with a wrong checksum", Picture(true, false), 0, TESS_REFUSE_DAMAGED},
      {"plain without a window extent", Picture(false, true, false), 0, TESS_REFUSE_DAMAGED},
      {"cut inside the metafile header", cut, 0, TESS_REFUSE_DAMAGED},
      {"not a metafile", Bytes(64, 'x'), 0, TESS_REFUSE_NOT_FORMAT},
  };
  HWND v = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteFile("open.wmf", c.data);
    TessClearRefusal();
    EXPECT_EQ(host.Open(v, FT_METAFILE, path), c.answer);
    char why[256] = "";
    EXPECT_EQ(TessGetRefusal(why, sizeof why), c.refusal) << why;
    host.Pump();
    if (c.answer) {
      host.Copy(v);
      Clip clip = ClipboardBitmap(host.Frame());
      ASSERT_GT(clip.width, 10);
      EXPECT_EQ(clip.At(2, clip.height / 2), kRed);
      EXPECT_EQ(clip.At(clip.width - 3, clip.height / 2), kBlue);
    }
    std::remove(path.c_str());
  }
  EXPECT_EQ(host.Open(v, FT_METAFILE, "/nonexistent/x.wmf"), 0);
  EXPECT_TRUE(host.Boxes().empty());
}

TEST_P(Viewer, ReadOnlyFilesOpen) {
  std::string path = WriteFile("ro.wmf", Picture(true));
  chmod(path.c_str(), 0444);
  HWND v = Make();
  EXPECT_EQ(host.Open(v, FT_METAFILE, path), 1);
  std::remove(path.c_str());
}

TEST_P(Viewer, RendersAtTheFirstPaintWithRoomAndCopiesWhatIsSelected) {
  std::string path = WriteFile("sel.wmf", Picture(true));
  HWND v = Make(0, 0);
  ASSERT_EQ(host.Open(v, FT_METAFILE, path), 1);
  host.Pump();  // a paint of an empty window renders nothing yet
  MoveWindow(v, 0, 0, 400, 200, TRUE);
  host.Pump();
  RECT client;
  GetClientRect(v, &client);
  host.Copy(v);
  Clip whole = ClipboardBitmap(host.Frame());
  ASSERT_GT(whole.width, 100) << "the render size was fixed at the empty paint";
  // The 2:1 picture fitted into the client area, copied whole when nothing is selected.
  int fit = std::min<int>(client.right, 2 * client.bottom);
  EXPECT_NEAR(whole.width, fit, 1);
  EXPECT_NEAR(whole.height, fit / 2, 1);
  EXPECT_EQ(whole.At(whole.width / 4, 10), kRed);
  EXPECT_EQ(whole.At(3 * whole.width / 4, 10), kBlue);

  // At zoom 3 the scroll range is three times the render size less the client area; scrolled
  // to the right end, a selection in the window's left quarter is the last part of the
  // picture: all blue, the selection's own size.
  int renderWidth = client.right, renderHeight = client.bottom;
  host.Zoom(v, 3);
  host.Pump();
  GetClientRect(v, &client);
  int lo = 0, hMax = 0, vMax = 0;
  GetScrollRange(v, SB_HORZ, &lo, &hMax);
  GetScrollRange(v, SB_VERT, &lo, &vMax);
  EXPECT_EQ(hMax, 3 * renderWidth - client.right);
  EXPECT_EQ(vMax, 3 * renderHeight - client.bottom);
  host.Send(v, WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(3 * whole.width - client.right, 0));
  host.Pump();
  host.Drag(v, 10, 10, 60, 40);
  host.Copy(v);
  Clip part = ClipboardBitmap(host.Frame());
  EXPECT_EQ(part.width, 50);
  EXPECT_EQ(part.height, 30);
  if (part.width == 50) {
    for (int x = 0; x < 50; x += 7) EXPECT_EQ(part.At(x, 15), kBlue) << x;
  }
  std::remove(path.c_str());
}

// The picture is drawn finer than it is shown and shrunk by averaging: an edge that falls
// inside a pixel blends, and a width-0 pen's line is still one whole pixel dark.
TEST_P(Viewer, RendersSmoothEdgesAndKeepsHairlinesOnePixelDark) {
  std::string path = WriteFile("smooth.wmf", EdgeAndHairline());
  // A client area of 300 x 150 at the first paint (a first window tells the frame's share):
  // the picture at 1.5 pixels a unit.
  HWND probe = Make(300, 150);
  ASSERT_EQ(host.Open(probe, FT_METAFILE, path), 1);
  host.Pump();
  RECT client;
  GetClientRect(probe, &client);
  DestroyWindow(probe);
  HWND v = Make(600 - client.right, 300 - client.bottom);
  ASSERT_EQ(host.Open(v, FT_METAFILE, path), 1);
  host.Pump();
  host.Copy(v);
  Clip c = ClipboardBitmap(host.Frame());
  ASSERT_EQ(c.width, 300);
  ASSERT_EQ(c.height, 150);
  // At 1.5 pixels a unit the polygon's edge x = 101 is half way through pixel 151.
  EXPECT_EQ(c.At(150, 30), kRed);
  DWORD edge = c.At(151, 30);
  EXPECT_EQ(edge >> 16, 0xFFu);
  EXPECT_NEAR(static_cast<int>(edge & 0xFF), 128, 2) << std::hex << edge;
  EXPECT_EQ(c.At(152, 30), 0xFFFFFFu);
  // The line y = 50 is pixel row 75, black over the red and the white, and nothing beside it.
  for (int x : {0, 100, 151, 200, 299}) EXPECT_EQ(c.At(x, 75), 0u) << x;
  for (int y : {74, 76}) EXPECT_EQ(c.At(200, y), 0xFFFFFFu) << y;
  std::remove(path.c_str());
}

TEST_P(Viewer, PrintsFittedToThePageAndFreesWhatItMade) {
  std::string path = WriteFile("print.wmf", Picture(true));
  HWND v = Make();
  int job = host.Print(v, "");  // nothing open: no picture, no failure
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_TRUE(info.dcDeleted);
  ASSERT_EQ(host.Open(v, FT_METAFILE, path), 1);
  host.Pump();
  DWORD blocks0 = 0;
  uint64_t bytes0 = 0, allocs = 0;
  TessMemoryStats(&blocks0, &bytes0, &allocs);
  int objects0 = TessGetGdiObjectCount(0);
  job = host.Print(v, "");
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  EXPECT_STREQ(info.docName, "Bitmap");
  ASSERT_EQ(TessGetPrintedBlitCount(job, 0), 1);
  TessPrintedBlit blit{};
  TessGetPrintedBlit(job, 0, 0, &blit);
  // A4 at 300 dpi is 2480 wide: the 2:1 picture fills the width, centred down the page.
  EXPECT_EQ(blit.dest.left, 0);
  EXPECT_EQ(blit.dest.right, 2480);
  int h = blit.dest.bottom - blit.dest.top;
  EXPECT_NEAR(h, 1240, 12);
  EXPECT_NEAR(blit.dest.top, (3508 - h) / 2, 2);
  DWORD blocks1 = 0;
  uint64_t bytes1 = 0;
  TessMemoryStats(&blocks1, &bytes1, &allocs);
  EXPECT_EQ(blocks1, blocks0);
  EXPECT_EQ(TessGetGdiObjectCount(0), objects0);
  std::remove(path.c_str());
}

TEST_P(Viewer, HundredOpensLeaveNothingBehind) {
  std::string path = WriteFile("loop.wmf", Picture(true));
  DWORD blocks0 = 0;
  uint64_t bytes0 = 0, allocs = 0;
  HWND probe = Make();  // the first window loads what stays loaded (fonts, the library)
  host.Open(probe, FT_METAFILE, path);
  host.Pump();
  DestroyWindow(probe);
  host.Pump();
  TessMemoryStats(&blocks0, &bytes0, &allocs);
  int objects0 = TessGetGdiObjectCount(0);
  HWND v = Make();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(host.Open(v, FT_METAFILE, path), 1);
    host.Pump();
    if (Imaging()) {
      auto live = reinterpret_cast<int (*)()>(
          GetProcAddress(GetModuleHandle("accusoft.DLL"), "AccusoftLiveImages"));
      ASSERT_NE(live, nullptr);
      EXPECT_LE(live(), 1);
    }
  }
  DestroyWindow(v);
  host.Pump();
  DWORD blocks1 = 0;
  uint64_t bytes1 = 0;
  TessMemoryStats(&blocks1, &bytes1, &allocs);
  EXPECT_EQ(blocks1, blocks0);
  EXPECT_EQ(bytes1, bytes0);
  EXPECT_EQ(TessGetGdiObjectCount(0), objects0);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Builds, Viewer, ::testing::Values("ZKWMFM.DLL", "ZKWMF.DLL"));

// The imaging build hands the picture to the library once and lets it draw and print.
TEST(ImagingBuild, CallsTheLibraryByOrdinal) {
  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKWMF.DLL"), nullptr);
  HINSTANCE lib = GetModuleHandle("accusoft.DLL");
  ASSERT_NE(lib, nullptr);
  auto count = reinterpret_cast<int (*)()>(GetProcAddress(lib, "AccusoftCallCount"));
  auto get =
      reinterpret_cast<BOOL (*)(int, accusoft::Call*)>(GetProcAddress(lib, "AccusoftGetCall"));
  auto clear = reinterpret_cast<void (*)()>(GetProcAddress(lib, "AccusoftClearCalls"));
  ASSERT_TRUE(count && get && clear);
  auto ordinals = [&] {
    std::vector<int> out;
    accusoft::Call c{};
    for (int i = 0; i < count(); ++i)
      if (get(i, &c)) out.push_back(c.ordinal);
    clear();
    return out;
  };
  auto has = [](const std::vector<int>& v, int o) {
    return std::find(v.begin(), v.end(), o) != v.end();
  };
  std::string path = WriteFile("img.wmf", Picture(true));
  HWND v = host.Create("ZOKWMF", 400, 200);
  clear();
  ASSERT_EQ(host.Open(v, FT_METAFILE, path), 1);
  host.Pump();
  std::vector<int> first = ordinals();
  EXPECT_TRUE(has(first, accusoft::kImageFromBitmap));
  EXPECT_TRUE(has(first, accusoft::kPrepareDc));
  EXPECT_TRUE(has(first, accusoft::kDrawBitmap));  // zoom 1 draws the render bitmap
  host.Zoom(v, 2);
  host.Pump();
  std::vector<int> zoomed = ordinals();
  EXPECT_TRUE(has(zoomed, accusoft::kDrawImage));
  EXPECT_FALSE(has(zoomed, accusoft::kImageFromBitmap));
  host.Print(v, "");
  EXPECT_TRUE(has(ordinals(), accusoft::kPrintImage));
  // A second open releases the first image.
  ASSERT_EQ(host.Open(v, FT_METAFILE, path), 1);
  EXPECT_TRUE(has(ordinals(), accusoft::kReleaseImage));
  std::remove(path.c_str());
}

// Every corpus metafile renders something and prints a PDF pdftoppm reads, in both builds.
TEST(MetafileCorpus, EveryFileRendersAndPrints) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("pdftoppm", "poppler-utils");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(corpus + "/wmf"))
    if (e.path().extension() == ".wmf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files.size(), 34u);
  for (const char* build : {"ZKWMFM.DLL", "ZKWMF.DLL"}) {
    testhost::TestHost host;
    ASSERT_NE(host.Load(build), nullptr);
    HWND v = host.Create("ZOKWMF", 800, 600);
    for (const std::string& f : files) {
      SCOPED_TRACE(std::string(build) + " " + f);
      ASSERT_EQ(host.Open(v, FT_METAFILE, f), 1);
      host.Pump();
      host.Copy(v);
      Clip c = ClipboardBitmap(host.Frame());
      ASSERT_GT(c.width, 0);
      size_t ink = 0;
      for (DWORD p : c.px) ink += p != 0xFFFFFF;
      // That file draws white shapes with a white brush and no pen on white: nothing shows.
      if (f.find("empty-polygon-close") == std::string::npos) {
        EXPECT_GT(ink, 0u) << "nothing drawn";
      }
      std::string pdf = (std::filesystem::temp_directory_path() /
                         ("mfcorpus_" + std::to_string(getpid()) + ".pdf"))
                            .string();
      host.Print(v, pdf);
      std::string cmd = "pdftoppm -r 8 -singlefile '" + pdf + "' '" + pdf + "' 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
      struct stat st {};
      EXPECT_EQ(stat((pdf + ".ppm").c_str(), &st), 0);
      std::remove((pdf + ".ppm").c_str());
      std::remove(pdf.c_str());
    }
  }
}

}  // namespace
