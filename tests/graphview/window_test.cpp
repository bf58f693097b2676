// The ZOKGRAPH window of the real ZKBMP.so in the test host, driven the way a host drives it: open,
// paint at each zoom, scroll ranges and keys, selection, select all, copy, and the error messages.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "frame/frame.h"
#include "ppm.h"
#include "testenv.h"
#include "testhost/testhost.h"

using namespace fixture;

namespace {

// The picture every test opens: 300 x 200 pixels, each colour telling its position.
constexpr int kW = 300, kH = 200;
Rgb Colour(int x, int y) {
  return Rgb{uint8_t(x & 255), uint8_t(y & 255), uint8_t((x * 7 + y * 3 + 40) & 255)};
}
DWORD Packed(const Rgb& c) {
  return (DWORD(c[0]) << 16) | (DWORD(c[1]) << 8) | c[2];
}

// Each test runs in a process of its own, all at once: every process writes its own copy.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name))
      .string();
}
std::string WriteFile(const std::string& name, const Bytes& data) {
  std::string path = TempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

Bytes TrueColourBmp() {
  BmpSpec s;
  s.width = kW, s.height = kH, s.bits = 24;
  for (int y = 0; y < kH; ++y) {
    Bytes row;
    for (int x = 0; x < kW; ++x) {
      Rgb c = Colour(x, y);
      row.insert(row.end(), {c[2], c[1], c[0]});
    }
    s.rowsTopDown.push_back(row);
  }
  return MakeBmp(s);
}

Bytes EightBitBmp() {
  BmpSpec s;
  s.width = 64, s.height = 32, s.bits = 8;
  for (int i = 0; i < 256; ++i) s.palette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), 128});
  for (int y = 0; y < 32; ++y) {
    Bytes row;
    for (int x = 0; x < 64; ++x) row.push_back(uint8_t(x * 4));
    s.rowsTopDown.push_back(row);
  }
  return MakeBmp(s);
}

class GraphWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    truecolour_ = WriteFile("tess_graph_window.BMP", TrueColourBmp());
    eightbit_ = WriteFile("tess_graph_window8.bmp", EightBitBmp());
  }
  static void TearDownTestSuite() {
    std::remove(truecolour_.c_str());
    std::remove(eightbit_.c_str());
  }

  void SetUp() override {
    TessClearMessageBoxes();
    host_ = std::make_unique<testhost::TestHost>(testhost::HostOptions{}, 800, 600, 24);
    ASSERT_NE(host_->Load("ZKBMP.DLL"), nullptr);
    view_ = host_->Create("ZOKGRAPH", 220, 120);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    host_.reset();
    TessSetScreen(800, 600, 24);
  }

  // The selection notices (1046) the host received, by their wParam.
  std::vector<WPARAM> SelChanged() {
    std::vector<WPARAM> out;
    for (const auto& m : host_->Sent(HM_SELCHANGED)) out.push_back(m.wParam);
    return out;
  }

  LRESULT Open(const std::string& path) { return host_->Open(view_, FT_PICTURE, path); }
  RECT Client() {
    RECT r;
    GetClientRect(view_, &r);
    return r;
  }
  std::vector<DWORD> Pixels(int w, int h) {
    std::vector<DWORD> px(size_t(w) * h);
    EXPECT_TRUE(TessReadWindowPixels(view_, 0, 0, w, h, px.data()));
    return px;
  }
  // Client pixels against the picture at zoom z with the given scroll positions; `left` is
  // the column the picture starts at (1 at zoom 1).
  long Mismatches(int z, int left, int xs, int ys) {
    RECT c = Client();
    std::vector<DWORD> px = Pixels(c.right, c.bottom);
    long bad = 0;
    for (int Y = 0; Y < c.bottom; ++Y) {
      for (int X = left; X < c.right; ++X) {
        int x = xs + (X - left) / z, y = ys + Y / z;
        if (x >= kW || y >= kH) continue;
        bad += px[size_t(Y) * c.right + X] != Packed(Colour(x, y));
      }
    }
    return bad;
  }
  void ScrollInfo(int bar, int* max, int* pos) {
    int min;
    BOOL visible;
    TessGetScrollBar(view_, bar, &min, max, pos, &visible);
  }
  int BoxCount(const char* text) {
    int n = 0;
    for (int i = 0; i < TessGetMessageBoxCount(); ++i) {
      TessMessageBoxRecord r;
      TessGetMessageBox(i, &r);
      if (std::string(r.text) == text) {
        EXPECT_STREQ(r.caption, "Error");
        EXPECT_EQ(r.style, UINT(MB_ICONSTOP));
        EXPECT_EQ(r.owner, view_);
        EXPECT_EQ(r.source, TESS_BOX_MESSAGEBOX);
        ++n;
      }
    }
    return n;
  }

  static std::string truecolour_, eightbit_;
  std::unique_ptr<testhost::TestHost> host_;
  HWND view_ = nullptr;
};
std::string GraphWindow::truecolour_, GraphWindow::eightbit_;

TEST_F(GraphWindow, OpensByExtensionIgnoringCase) {
  EXPECT_EQ(Open(truecolour_), 1);  // ".BMP"
  EXPECT_EQ(Open(eightbit_), 1);    // ".bmp"
  // Refusals say why.
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {"/tmp/a.b/FILE", TESS_REFUSE_NO_VIEWER},
      {"/tmp/nosuchfile.gif", TESS_REFUSE_CANT_OPEN},
      {std::string(TESS_MAX_PATH, 'x') + ".bmp", TESS_REFUSE_PATH_TOO_LONG},  // never cut
  };
  for (const Case& c : cases) {
    TessClearRefusal();
    EXPECT_EQ(Open(c.path), 0) << c.code;
    EXPECT_EQ(TessGetRefusal(nullptr, 0), c.code);
  }
  EXPECT_EQ(TessGetMessageBoxCount(), 0);
}

TEST_F(GraphWindow, PaintsAtEveryZoomWithScrollOffsets) {
  ASSERT_EQ(Open(truecolour_), 1);
  UpdateWindow(view_);
  EXPECT_EQ(Mismatches(1, 1, 0, 0), 0);  // one pixel in from the left edge
  for (int z = 2; z <= 5; ++z) {
    SendMessage(view_, HM_ZOOM, ZOOM_1 + z - 1, 0);
    UpdateWindow(view_);
    EXPECT_EQ(Mismatches(z, 0, 0, 0), 0) << "zoom " << z;
  }
  // Scrolled, at zoom 2 and at zoom 1.
  SendMessage(view_, HM_ZOOM, ZOOM_1 + 1, 0);
  SendMessage(view_, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessage(view_, WM_HSCROLL, SB_LINEDOWN, 0);
  UpdateWindow(view_);
  EXPECT_EQ(Mismatches(2, 0, 10, 40), 0);
  SendMessage(view_, HM_ZOOM, ZOOM_1, 0);
  UpdateWindow(view_);
  EXPECT_EQ(Mismatches(1, 1, 10, 40), 0);
}

TEST_F(GraphWindow, ScrollRangesFollowZoomAndClientSize) {
  ASSERT_EQ(Open(truecolour_), 1);
  RECT c = Client();
  int max, pos;
  ScrollInfo(SB_VERT, &max, &pos);
  EXPECT_EQ(max, kH - c.bottom);
  ScrollInfo(SB_HORZ, &max, &pos);
  EXPECT_EQ(max, kW - c.right);
  SendMessage(view_, HM_ZOOM, ZOOM_1 + 2, 0);
  c = Client();
  ScrollInfo(SB_VERT, &max, &pos);
  EXPECT_EQ(max, kH - c.bottom / 3);

  // A picture that fits gets ranges 0 and hidden bars.
  ASSERT_EQ(Open(eightbit_), 1);
  int min;
  BOOL visible;
  TessGetScrollBar(view_, SB_VERT, &min, &max, &pos, &visible);
  EXPECT_EQ(max, 0);
  EXPECT_FALSE(visible);
  SendMessage(view_, WM_KEYDOWN, VK_END, 0);
  TessGetScrollBar(view_, SB_HORZ, &min, &max, &pos, &visible);
  EXPECT_EQ(pos, 0);
}

TEST_F(GraphWindow, KeysScrollByLinesPagesAndToTheEnds) {
  ASSERT_EQ(Open(truecolour_), 1);
  int vmax, hmax, pos;
  ScrollInfo(SB_VERT, &vmax, &pos);
  ScrollInfo(SB_HORZ, &hmax, &pos);
  struct Step {
    WPARAM key;
    int bar, expect;
  } steps[] = {
      {VK_NEXT, SB_VERT, 40}, {VK_DOWN, SB_VERT, 50},  {VK_UP, SB_VERT, 40},
      {VK_PRIOR, SB_VERT, 0}, {VK_PRIOR, SB_VERT, 0},  {VK_RIGHT, SB_HORZ, 10},
      {VK_LEFT, SB_HORZ, 0},  {VK_END, SB_VERT, vmax}, {VK_END, SB_HORZ, hmax},
      {VK_HOME, SB_VERT, 0},  {VK_HOME, SB_HORZ, 0},
  };
  for (const Step& s : steps) {
    SendMessage(view_, WM_KEYDOWN, s.key, 0);
    int max, p;
    ScrollInfo(s.bar, &max, &p);
    EXPECT_EQ(p, s.expect) << "key " << s.key;
  }
  // The thumb follows a drag without moving the picture; the position moves it.
  SendMessage(view_, WM_VSCROLL, SB_THUMBTRACK, MAKELPARAM(7, 0));
  UpdateWindow(view_);
  EXPECT_EQ(Mismatches(1, 1, 0, 0), 0);
  SendMessage(view_, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(7, 0));
  UpdateWindow(view_);
  EXPECT_EQ(Mismatches(1, 1, 0, 7), 0);
  SendMessage(view_, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessage(view_, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(5000, 0));
  ScrollInfo(SB_VERT, &vmax, &pos);
  EXPECT_EQ(pos, vmax);  // clamped to the range
}

// Select all and copy give the picture itself, one bitmap pixel per picture pixel at every zoom:
// every column and row, also of a picture larger than the window or scrolled, and of a picture
// one pixel wide.
TEST_F(GraphWindow, SelectAllAndCopyGiveExactlyThePictureAtEveryZoom) {
  BmpSpec one;
  one.width = 1, one.height = 3, one.bits = 24;
  one.rowsTopDown = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const std::string narrow = WriteFile("tess_graph_narrow.bmp", MakeBmp(one));
  struct Case {
    std::string path;
    int w, h;
    Rgb (*colour)(int x, int y);
  } cases[] = {
      {truecolour_, kW, kH, Colour},  // larger than the 220 x 120 window
      {eightbit_, 64, 32,
       [](int x, int) {
         return Rgb{uint8_t(x * 4), uint8_t(255 - x * 4), 128};
       }},
      {narrow, 1, 3,
       [](int, int y) {
         return Rgb{uint8_t(3 * y + 3), uint8_t(3 * y + 2), uint8_t(3 * y + 1)};
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(c.path), 1) << c.path;
    SendMessage(view_, WM_VSCROLL, SB_PAGEDOWN, 0);  // scrolled where it can be
    for (int z = 1; z <= 5; ++z) {
      SendMessage(view_, HM_ZOOM, ZOOM_1 + z - 1, 0);
      UpdateWindow(view_);
      host_->ClearSent();
      SendMessage(view_, HM_SELECTALL, 0, 0);
      EXPECT_EQ(SelChanged(), std::vector<WPARAM>{1});
      SendMessage(view_, HM_COPY, 0, 0);
      EXPECT_EQ(TessGetMessageBoxCount(), 0);
      ASSERT_TRUE(OpenClipboard(view_));
      HBITMAP bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
      CloseClipboard();
      ASSERT_NE(bm, nullptr);
      BITMAP info{};
      GetObject(bm, sizeof info, &info);
      ASSERT_EQ(info.bmWidth, c.w) << c.path << " zoom " << z;
      ASSERT_EQ(info.bmHeight, c.h) << c.path << " zoom " << z;
      std::vector<DWORD> px(size_t(c.w) * c.h);
      ASSERT_TRUE(TessReadBitmapPixels(bm, 0, 0, c.w, c.h, px.data()));
      long bad = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) bad += px[size_t(y) * c.w + x] != Packed(c.colour(x, y));
      EXPECT_EQ(bad, 0) << c.path << " zoom " << z;
    }
  }
  std::remove(narrow.c_str());
}

TEST_F(GraphWindow, DragSelectsStopsAtThePictureEdgeAndClickSelectsNothing) {
  ASSERT_EQ(Open(eightbit_), 1);
  POINT origin{0, 0};
  ClientToScreen(view_, &origin);
  host_->ClearSent();
  TessMouseEvent(WM_LBUTTONDOWN, origin.x + 10, origin.y + 5);
  TessMouseEvent(WM_LBUTTONUP, origin.x + 150, origin.y + 20);  // past the right edge (64)
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(SelChanged(), std::vector<WPARAM>{1});
  SendMessage(view_, HM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(view_));
  HBITMAP bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  CloseClipboard();
  BITMAP info{};
  ASSERT_NE(bm, nullptr);
  GetObject(bm, sizeof info, &info);
  // Client column 10 shows picture column 9 (the picture is drawn one pixel in); the drag stops
  // after the last column, 63.
  EXPECT_EQ(info.bmWidth, 55);
  EXPECT_EQ(info.bmHeight, 15);
  std::vector<DWORD> px(55 * 15);
  ASSERT_TRUE(TessReadBitmapPixels(bm, 0, 0, 55, 15, px.data()));
  EXPECT_EQ(px[0], Packed(Rgb{36, 255 - 36, 128}));
  EXPECT_EQ(px[54], Packed(Rgb{252, 3, 128}));

  host_->ClearSent();
  TessMouseEvent(WM_LBUTTONDOWN, origin.x + 30, origin.y + 8);
  TessMouseEvent(WM_LBUTTONUP, origin.x + 30, origin.y + 8);
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(SelChanged(), std::vector<WPARAM>{0});
}

// The window goes away in the middle of a drag (the drag's own message loop delivers the close):
// the drag ends, nothing of the window is touched again, and the record and picture are freed.
TEST_F(GraphWindow, AWindowClosedDuringADragEndsItCleanly) {
  DWORD blocksBefore = 0;
  TessMemoryStats(&blocksBefore, nullptr, nullptr);
  ASSERT_EQ(Open(eightbit_), 1);
  POINT origin{0, 0};
  ClientToScreen(view_, &origin);
  TessMouseEvent(WM_LBUTTONDOWN, origin.x + 10, origin.y + 5);
  PostMessage(view_, WM_CLOSE, 0, 0);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_FALSE(IsWindow(view_));
  EXPECT_EQ(GetCapture(), nullptr);
  DWORD blocksAfter = 0;
  TessMemoryStats(&blocksAfter, nullptr, nullptr);
  EXPECT_EQ(blocksAfter + 1, blocksBefore);  // the record was the one block before the open
}

TEST_F(GraphWindow, ClipboardFailuresShowTheirMessages) {
  ASSERT_EQ(Open(eightbit_), 1);
  SendMessage(view_, HM_SELECTALL, 0, 0);
  TessSetClipboardBusy(TRUE);
  SendMessage(view_, HM_COPY, 0, 0);
  TessSetClipboardBusy(FALSE);
  EXPECT_EQ(BoxCount("Unable to open the clipboard"), 1);
  TessSetClipboardRefuses(TRUE);
  SendMessage(view_, HM_COPY, 0, 0);
  TessSetClipboardRefuses(FALSE);
  EXPECT_EQ(BoxCount("Unable to copy picture to the clipboard"), 1);
}

// The allocation that fails is found by counting: the nth global allocation of an open, for
// n = 1, 2, ..., until the conversion's own block is the one refused.
TEST_F(GraphWindow, DitherAndQuantizeFailuresShowTheirMessages) {
  TessSetScreen(800, 600, 4);
  int n = 0;
  for (n = 1; n <= 12; ++n) {
    TessClearMessageBoxes();
    TessFailAllocation(n, 1);
    LRESULT r = Open(eightbit_);
    TessFailAllocation(0, 0);
    if (BoxCount("Error dithering image") == 1) {
      EXPECT_EQ(r, 0);
      break;
    }
  }
  EXPECT_LE(n, 12) << "no allocation made the dithering fail";
  EXPECT_EQ(Open(eightbit_), 1);

  TessSetScreen(800, 600, 24);
  for (n = 1; n <= 12; ++n) {
    TessClearMessageBoxes();
    TessFailAllocation(n, 1);
    LRESULT r = Open(truecolour_);
    TessFailAllocation(0, 0);
    if (BoxCount("Error quantizing image") == 1) {
      EXPECT_EQ(r, 0);
      break;
    }
  }
  EXPECT_LE(n, 12) << "no allocation made the quantizing fail";
}

TEST_F(GraphWindow, DepthDecidesBetweenDitheringAndQuantizing) {
  // Shown at depths 24, 8 and 4: the PNGs land beside the test binary for a look.
  struct Case {
    int depth;
    const char* png;
  } cases[] = {{24, "graph_depth24.png"}, {8, "graph_depth8.png"}, {4, "graph_depth4.png"}};
  for (const Case& c : cases) {
    TessSetScreen(800, 600, c.depth);
    ASSERT_EQ(Open(truecolour_), 1);
    UpdateWindow(view_);
    std::string out = (std::filesystem::path(TESS_LIBDIR).parent_path() / c.png).string();
    EXPECT_TRUE(TessSaveWindowPNG(view_, out.c_str())) << out;
  }
  // A photograph from the sample corpus at the same three depths.
  const std::string photo = testenv::Corpus() + "/tiff/hopper.tif";
  if (std::filesystem::exists(photo)) {
    MoveWindow(view_, 20, 20, 140, 140, TRUE);
    for (const Case& c : cases) {
      TessSetScreen(800, 600, c.depth);
      ASSERT_EQ(Open(photo), 1);
      UpdateWindow(view_);
      std::string out =
          (std::filesystem::path(TESS_LIBDIR).parent_path() / ("hopper_" + std::string(c.png + 6)))
              .string();
      EXPECT_TRUE(TessSaveWindowPNG(view_, out.c_str())) << out;
    }
    MoveWindow(view_, 20, 20, 220, 120, TRUE);
  }
  // At 24 bits the picture keeps its own colours; at 4 bits every pixel is one of the eight.
  TessSetScreen(800, 600, 24);
  ASSERT_EQ(Open(truecolour_), 1);
  UpdateWindow(view_);
  EXPECT_EQ(Mismatches(1, 1, 0, 0), 0);
  TessSetScreen(800, 600, 4);
  ASSERT_EQ(Open(truecolour_), 1);
  UpdateWindow(view_);
  RECT c = Client();
  std::vector<DWORD> px = Pixels(c.right, c.bottom);
  for (int x = 1; x < 100; ++x) {
    DWORD v = px[size_t(10) * c.right + x];
    for (int k = 0; k < 3; ++k) {
      DWORD b = (v >> (8 * k)) & 255;
      EXPECT_TRUE(b == 0 || b == 255) << std::hex << v;
    }
  }
}

}  // namespace

// ---- Printing --------------------------------------------------------------------------------

namespace {

std::string SmallPicture(int w, int h) {
  BmpSpec s;
  s.width = w, s.height = h, s.bits = 24;
  for (int y = 0; y < h; ++y) s.rowsTopDown.push_back(Bytes(size_t(w) * 3, uint8_t(y * 10)));
  return WriteFile("tess_graph_print_" + std::to_string(w) + "x" + std::to_string(h) + ".bmp",
                   MakeBmp(s));
}

std::vector<TessPrintedBlit> Blits(int job) {
  std::vector<TessPrintedBlit> out;
  for (int i = 0; i < TessGetPrintedBlitCount(job, 0); ++i) {
    TessPrintedBlit b;
    TessGetPrintedBlit(job, 0, i, &b);
    out.push_back(b);
  }
  return out;
}

std::vector<int> Escapes(int job) {
  std::vector<int> out;
  int e, r;
  for (int i = 0; TessGetPrintEscape(job, i, &e, &r); ++i) out.push_back(e);
  return out;
}

}  // namespace

class GraphPrint : public GraphWindow {
 protected:
  int Print(const TessPrinterSetup& setup, WPARAM what) {
    PRINTDLG pd{};
    pd.hDC = TessCreatePrinterDC(&setup);
    EXPECT_NE(pd.hDC, nullptr);
    int job = TessGetPrintJobId(pd.hDC);
    EXPECT_EQ(SendMessage(view_, HM_PRINT, what, reinterpret_cast<LPARAM>(&pd)), 1);
    TessPrintJobInfo info{};
    EXPECT_TRUE(TessGetPrintJob(job, &info));
    EXPECT_TRUE(info.dcDeleted);
    EXPECT_EQ(info.dcDeleteCount, 1);
    EXPECT_TRUE(IsWindowEnabled(view_));
    return job;
  }
};

TEST_F(GraphPrint, StripsOfSixteenRowsScaledByFiveAndTheZoom) {
  ASSERT_EQ(Open(SmallPicture(100, 40)), 1);
  SendMessage(view_, HM_ZOOM, ZOOM_1 + 1, 0);
  TessPrinterSetup setup{};
  int job = Print(setup, PRINT_ALL);
  std::vector<TessPrintedBlit> b = Blits(job);
  ASSERT_EQ(b.size(), 3u);
  const int top[3] = {30, 190, 350}, rows[3] = {16, 16, 8};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i].call, 1);
    EXPECT_EQ(b[i].dest.left, 10);
    EXPECT_EQ(b[i].dest.top, top[i]);
    EXPECT_EQ(b[i].dest.right - b[i].dest.left, 1000);
    EXPECT_EQ(b[i].dest.bottom - b[i].dest.top, rows[i] * 10);
    EXPECT_EQ(b[i].header.biHeight, rows[i]);
  }
  EXPECT_EQ(Escapes(job), (std::vector<int>{SETABORTPROC, STARTDOC, NEWFRAME, ENDDOC}));
  TessPrintJobInfo info{};
  TessGetPrintJob(job, &info);
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);

  // The selection, select all at zoom 2, prints the same rows.
  SendMessage(view_, HM_SELECTALL, 0, 0);
  EXPECT_EQ(Blits(Print(setup, 0)).size(), 3u);
}

// A picture that would pass the printable area (an A4 page at 300 dpi: 2480 x 3508) is scaled
// down to fit it, keeping its aspect, in both printing paths.
TEST_F(GraphPrint, LargePicturesAreScaledToThePrintableArea) {
  struct Case {
    int w, h;
    BOOL banding;
    int left, top, width, height;  // the printed picture, in printer pixels
  } cases[] = {
      {1000, 100, FALSE, 10, 30, 2460, 246},  // width bound: 2480 less the margins
      {100, 1000, FALSE, 10, 30, 344, 3448},  // height bound: 3508 less the margins
      {1000, 10, TRUE, 0, 0, 2480, 24},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(SmallPicture(c.w, c.h)), 1);
    TessPrinterSetup setup{};
    setup.banding = c.banding;
    std::vector<TessPrintedBlit> b = Blits(Print(setup, PRINT_ALL));
    ASSERT_FALSE(b.empty()) << c.w;
    EXPECT_EQ(b.front().dest.left, c.left) << c.w;
    EXPECT_EQ(b.front().dest.top, c.top) << c.w;
    EXPECT_EQ(b.front().dest.right - b.front().dest.left, c.width) << c.w;
    EXPECT_EQ(b.back().dest.bottom, c.top + c.height) << c.w;
    for (size_t i = 1; i < b.size(); ++i) EXPECT_EQ(b[i].dest.top, b[i - 1].dest.bottom) << c.w;
    EXPECT_EQ(b.front().source.right - b.front().source.left, c.w) << c.w;
  }
}

TEST_F(GraphPrint, BandsRepeatEachRowOnFivePrinterRowsWhateverTheZoom) {
  ASSERT_EQ(Open(SmallPicture(100, 10)), 1);
  for (WPARAM zoom : {ZOOM_1, ZOOM_1 + 3}) {
    SendMessage(view_, HM_ZOOM, zoom, 0);
    TessPrinterSetup setup{};
    setup.banding = TRUE;
    int job = Print(setup, PRINT_ALL);
    std::vector<TessPrintedBlit> b = Blits(job);
    ASSERT_EQ(b.size(), 1u) << zoom;
    EXPECT_EQ(b[0].dest.left, 0);
    EXPECT_EQ(b[0].dest.top, 0);
    EXPECT_EQ(b[0].dest.right, 500);
    EXPECT_EQ(b[0].dest.bottom, 50);  // 10 rows fill 50 printer rows
    EXPECT_EQ(b[0].source.right - b[0].source.left, 100);
    EXPECT_EQ(b[0].header.biHeight, 50);
    // The printer ends the page at its last (empty) band: no NEWFRAME adds a blank page.
    EXPECT_EQ(Escapes(job),
              (std::vector<int>{SETABORTPROC, STARTDOC, QUERYESCSUPPORT, QUERYESCSUPPORT, NEXTBAND,
                                BANDINFO, NEXTBAND, ENDDOC}))
        << zoom;
    TessPrintJobInfo info{};
    TessGetPrintJob(job, &info);
    EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
    EXPECT_EQ(info.pageCount, 1);
  }
}

TEST_F(GraphPrint, TextOnlyBandsArePassedOverAndAFailedStartSendsNothingElse) {
  ASSERT_EQ(Open(SmallPicture(100, 10)), 1);
  TessPrinterSetup setup{};
  setup.banding = TRUE;
  const RECT bands[2] = {{0, 0, 2000, 3000}, {0, 0, 2000, 3000}};
  const BOOL graphics[2] = {FALSE, TRUE};
  setup.bands = bands, setup.bandCount = 2, setup.bandGraphics = graphics;
  std::vector<TessPrintedBlit> b = Blits(Print(setup, PRINT_ALL));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].dest.bottom, 50);

  TessPrinterSetup failing{};
  failing.failStartDoc = TRUE;
  int job = Print(failing, PRINT_ALL);
  EXPECT_EQ(Escapes(job), (std::vector<int>{SETABORTPROC, STARTDOC}));
  EXPECT_TRUE(Blits(job).empty());
}

// What the host sends while a print runs reaches the window between strips and at every band:
// a cancel aborts the document (no PDF is left), closing the window stops the print, and a
// new picture opened meanwhile stops it rather than print rows of another size.
TEST_F(GraphPrint, CancelCloseAndANewPictureStopThePrint) {
  const std::string tall = SmallPicture(100, 40), other = SmallPicture(333, 7);
  struct Case {
    const char* name;
    UINT msg;
    BOOL banding;
  } cases[] = {
      {"cancel, strips", HM_CANCELPRINT, FALSE}, {"cancel, bands", HM_CANCELPRINT, TRUE},
      {"close, strips", WM_CLOSE, FALSE},        {"close, bands", WM_CLOSE, TRUE},
      {"open, strips", HM_OPEN, FALSE},          {"open, bands", HM_OPEN, TRUE},
  };
  const RECT bands[3] = {{0, 0, 2480, 60}, {0, 60, 2480, 120}, {0, 120, 2480, 3508}};
  const std::string pdf = TempPath("tess_graph_cancel.pdf");
  for (const Case& c : cases) {
    if (!IsWindow(view_)) view_ = host_->Create("ZOKGRAPH", 220, 120);
    ASSERT_EQ(Open(tall), 1) << c.name;
    std::remove(pdf.c_str());
    TessPrinterSetup setup{};
    setup.pdfPath = pdf.c_str();
    setup.banding = c.banding;
    setup.bands = bands, setup.bandCount = 3;
    PRINTDLG pd{};
    pd.hDC = TessCreatePrinterDC(&setup);
    int job = TessGetPrintJobId(pd.hDC);
    PostMessage(view_, c.msg, FT_PICTURE, c.msg == HM_OPEN ? LPARAM(other.c_str()) : 0);
    EXPECT_EQ(SendMessage(view_, HM_PRINT, PRINT_ALL, reinterpret_cast<LPARAM>(&pd)), 1);
    TessPrintJobInfo info{};
    ASSERT_TRUE(TessGetPrintJob(job, &info));
    EXPECT_EQ(info.state, TESS_JOB_ABORTED) << c.name;
    EXPECT_EQ(info.dcDeleteCount, 1) << c.name;
    EXPECT_FALSE(std::filesystem::exists(pdf)) << c.name;
    // No more than the first strip or band was drawn.
    EXPECT_LE(Blits(job).size(), 1u) << c.name;
    if (c.msg == WM_CLOSE) {
      EXPECT_FALSE(IsWindow(view_)) << c.name;
      continue;
    }
    EXPECT_TRUE(IsWindowEnabled(view_)) << c.name;
    // The next print runs to its end, of the picture now open.
    TessPrinterSetup plain{};
    std::vector<TessPrintedBlit> b = Blits(Print(plain, PRINT_ALL));
    ASSERT_FALSE(b.empty()) << c.name;
    EXPECT_EQ(b.front().source.right - b.front().source.left, c.msg == HM_OPEN ? 333 : 100)
        << c.name;
  }
  std::remove(tall.c_str());
  std::remove(other.c_str());
}

// The printed PDF, rendered back at 4 pixels per picture pixel (300 dpi / 5 x 4), holds the
// picture itself where the print put it, in both printing paths. (At 4 times or more the
// renderer does not smooth a picture; the middle of each block is sampled all the same.)
TEST_F(GraphPrint, ThePdfShowsThePicture) {
  TESS_REQUIRE_TOOL("pdftoppm", "poppler-utils");
  ASSERT_EQ(Open(truecolour_), 1);
  const std::string pdf = TempPath("tess_graph_print.pdf");
  for (BOOL banding : {FALSE, TRUE}) {
    TessPrinterSetup setup{};
    setup.pdfPath = pdf.c_str();
    setup.banding = banding;
    Print(setup, PRINT_ALL);
    const std::string cmd =
        "pdftoppm -r 240 -x 0 -y 0 -W 1240 -H 840 -singlefile '" + pdf + "' '" + pdf + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(pdf + ".ppm", std::ios::binary);
    Ppm page;
    ASSERT_TRUE(ParsePpm(Bytes(std::istreambuf_iterator<char>(in), {}), &page));
    const int left = banding ? 0 : 8, top = banding ? 0 : 24;  // (10, 30) printer pixels
    ASSERT_GE(page.width, left + 4 * kW + 4);
    ASSERT_GE(page.height, top + 4 * kH);
    long bad = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Rgb want = Colour(x, y), got = page.at(left + 4 * x + 2, top + 4 * y + 2);
        for (int k = 0; k < 3; ++k) bad += std::abs(int(want[k]) - int(got[k])) > 2;
      }
    }
    EXPECT_EQ(bad, 0) << (banding ? "bands" : "strips");
    // White paper beside it.
    EXPECT_EQ(page.at(left + 4 * kW + 2, top + 2), (Rgb{255, 255, 255}));
    std::remove((pdf + ".ppm").c_str());
  }
  std::remove(pdf.c_str());
}
