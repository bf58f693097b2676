// The hex viewer's window, loaded from ZKH.so under a parent window that answers the host's
// queries: the drawn text runs against an independent dump, open errors, go to, find with its
// highlight, every key and scroll code, Home, and the scroll bars of a 100 MB file.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hexfixture.h"
#include "testenv.h"

namespace {

using hextest::DumpLines;
using hextest::MakeSparse;
using hextest::TempPath;
using hextest::WriteBytes;

constexpr COLORREF kText = RGB(0, 0, 128);
constexpr COLORREF kBack = RGB(255, 255, 224);

struct Box {
  HWND owner;
  std::string text, caption;
  UINT style;
};
std::vector<Box> gBoxes;
int RecordBox(void*, HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  gBoxes.push_back({owner, text ? text : "", caption ? caption : "", style});
  return IDOK;
}

BOOL gAllowH = TRUE, gAllowV = TRUE;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case 1041: return kText;
    case 1042: return kBack;
    case 1055: return gAllowH;
    case 1056: return gAllowV;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// One drawn text run.
struct DrawnRun {
  int x, y;
  std::string bytes;
  COLORREF text, back;
  int mode;
};

class HexWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TessSetScreen(1280, 1024, 24);
    library_ = LoadLibrary((std::string(TESS_LIBDIR) + "/ZKH.DLL").c_str());
    ASSERT_GE(reinterpret_cast<uintptr_t>(library_), 32u);
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "HexTestHost";
    RegisterClass(&wc);
    host_ = CreateWindow("HexTestHost", "host", WS_VISIBLE, 0, 0, 1000, 800, nullptr, nullptr,
                         nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  static void TearDownTestSuite() {
    DestroyWindow(host_);
    FreeLibrary(library_);
  }
  void SetUp() override {
    TessSetMessageBoxHook(RecordBox, nullptr);
    gBoxes.clear();
    gAllowH = gAllowV = TRUE;
  }
  void TearDown() override {
    if (view_ != nullptr) DestroyWindow(view_);
    view_ = nullptr;
  }

  HWND Create(int width = 700, int height = 400) {
    view_ = CreateWindow("ZOKHEX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, width,
                         height, host_, nullptr, nullptr, nullptr);
    return view_;
  }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    UpdateWindow(view_);
  }
  LRESULT Open(const std::string& path) {
    LRESULT r = SendMessage(view_, 1028, 1, reinterpret_cast<LPARAM>(path.c_str()));
    Pump();
    return r;
  }
  void Key(WPARAM vk) { SendMessage(view_, WM_KEYDOWN, vk, 0); }
  // The character cell of the OEM font, as the viewer measures it.
  void Cell(int* width, int* height) {
    HDC dc = GetDC(view_);
    HGDIOBJ old = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(view_, dc);
    *width = tm.tmAveCharWidth;
    *height = tm.tmHeight + 1;
  }
  // Lines in the window, as the viewer counts them.
  int LinesShown() {
    int cw, ch;
    Cell(&cw, &ch);
    RECT rc;
    GetClientRect(view_, &rc);
    return rc.bottom / ch;
  }
  std::vector<DrawnRun> Runs() {
    std::vector<DrawnRun> runs;
    int n = TessGetTextRunCount(view_);
    for (int i = 0; i < n; ++i) {
      TessTextRun r{};
      if (!TessGetTextRun(view_, i, &r)) continue;
      runs.push_back({r.x, r.y, std::string(r.bytes, static_cast<size_t>(r.length)), r.textColour,
                      r.bkColour, r.bkMode});
    }
    return runs;
  }
  // The first line's offset of the last drawing (the runs since the last clear).
  int64_t TopDrawn() {
    auto runs = Runs();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
      if (it->y == 0) return std::stoll(it->bytes.substr(0, 8), nullptr, 16);
    return -1;
  }
  std::vector<RECT> Inverted() {
    std::vector<RECT> rects;
    int n = TessGetFillCount(view_);
    for (int i = 0; i < n; ++i) {
      TessFillRecord f{};
      // On the screen the match is marked in the highlight colours (inverted elsewhere).
      if (TessGetFill(view_, i, &f) && f.kind == TESS_FILL_HIGHLIGHT) rects.push_back(f.rect);
    }
    return rects;
  }
  void Clear() {
    TessClearTextRuns(view_);
    TessClearFills(view_);
  }
  int ScrollPos(int bar) {
    int min = 0, max = 0, pos = 0;
    BOOL visible = FALSE;
    TessGetScrollBar(view_, bar, &min, &max, &pos, &visible);
    return pos;
  }
  int ScrollMax(int bar) {
    int min = 0, max = 0, pos = 0;
    BOOL visible = FALSE;
    TessGetScrollBar(view_, bar, &min, &max, &pos, &visible);
    return max;
  }

  static HINSTANCE library_;
  static HWND host_;
  HWND view_ = nullptr;
};
HINSTANCE HexWindow::library_ = nullptr;
HWND HexWindow::host_ = nullptr;

// Every run is one whole line at its row, in the host's colours, equal to the dump's line.
void ExpectRunsMatchDump(const std::vector<DrawnRun>& runs, int cw, int ch,
                         const std::map<uint64_t, std::string>& dump) {
  ASSERT_FALSE(runs.empty());
  uint64_t first = std::stoull(runs[0].bytes.substr(0, 8), nullptr, 16);
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& r = runs[i];
    EXPECT_EQ(r.x, cw / 2);
    EXPECT_EQ(r.y, static_cast<int>(i) * ch);
    EXPECT_EQ(r.text, kText);
    EXPECT_EQ(r.back, kBack);
    EXPECT_EQ(r.mode, OPAQUE);
    auto it = dump.find(first + 16 * i);
    ASSERT_NE(it, dump.end());
    ASSERT_EQ(r.bytes, it->second) << "row " << i;
  }
}

TEST_F(HexWindow, DrawnLinesMatchIndependentDump) {
  const std::string corpus = testenv::Corpus();
  const std::string empty = TempPath("w_empty.bin");
  const std::string odd = TempPath("w_8193.bin");
  WriteBytes(empty, "");
  std::string bytes;
  for (int i = 0; i < 8193; ++i) bytes += static_cast<char>((i * 13) & 0xFF);
  WriteBytes(odd, bytes);
  ASSERT_NE(Create(), nullptr);
  int cw, ch;
  Cell(&cw, &ch);
  const int lines = 400 / ch;  // the client area may be smaller by a scroll bar
  for (const std::string& path : {odd, corpus + "/text/invalid__unknown_encoding_cp437.txt",
                                  corpus + "/lzh/lharc_atari_313a_h1_lz5.lzh",
                                  corpus + "/wk3_wk4/CRLFR9.WK3", corpus + "/text/level.txt"}) {
    SCOPED_TRACE(path);
    const auto dump = DumpLines(path);
    Clear();
    ASSERT_EQ(Open(path), 1);
    auto runs = Runs();
    ExpectRunsMatchDump(runs, cw, ch, dump);
    EXPECT_LE(static_cast<int>(runs.size()), lines);
    EXPECT_EQ(SendMessage(view_, 1031, 0, 0),
              static_cast<LRESULT>(std::filesystem::file_size(path)));
    // Down a page and to the end: drawn at once, each line right (a file that fits in the
    // window does not move, and draws nothing more).
    const bool scrolls = static_cast<int>(dump.size()) > lines;
    Clear();
    Key(VK_NEXT);
    EXPECT_EQ(Runs().empty(), !scrolls);
    if (scrolls) ExpectRunsMatchDump(Runs(), cw, ch, dump);
    Clear();
    Key(VK_END);
    EXPECT_EQ(Runs().empty(), !scrolls);
    if (scrolls) {
      ExpectRunsMatchDump(Runs(), cw, ch, dump);
      EXPECT_EQ(Runs().back().bytes, dump.rbegin()->second);
    }
  }
  // An empty file draws no line.
  Clear();
  ASSERT_EQ(Open(empty), 1);
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(SendMessage(view_, 1031, 0, 0), 0);
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(HexWindow, CreationFailsWithoutMemory) {
  DWORD blocks0 = 0;
  TessMemoryStats(&blocks0, nullptr, nullptr);
  for (int nth : {1, 2}) {  // the record, then the buffer
    gBoxes.clear();
    TessFailAllocation(nth, 1);
    HWND w = CreateWindow("ZOKHEX", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host_, nullptr,
                          nullptr, nullptr);
    TessFailAllocation(0, 0);
    EXPECT_EQ(w, nullptr) << nth;
    ASSERT_EQ(gBoxes.size(), 1u) << nth;
    EXPECT_EQ(gBoxes[0].text, "Not enough memory to run file viewer.");
    EXPECT_EQ(gBoxes[0].caption, "Error");
    EXPECT_EQ(gBoxes[0].style, UINT{MB_ICONSTOP});
  }
  DWORD blocks1 = 0;
  TessMemoryStats(&blocks1, nullptr, nullptr);
  EXPECT_EQ(blocks1, blocks0);  // nothing left behind
}

TEST_F(HexWindow, OpenErrors) {
  ASSERT_NE(Create(), nullptr);
  const std::string missing = TempPath("no_such_file.bin");
  EXPECT_EQ(Open(missing), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "Unable to open " + missing + ".");
  EXPECT_EQ(gBoxes[0].caption, "Error");
  EXPECT_EQ(gBoxes[0].style, UINT{MB_ICONSTOP});
  EXPECT_EQ(gBoxes[0].owner, view_);
  // A path the record cannot hold is refused whole, and shown whole.
  const std::string longPath = "/tmp/" + std::string(5000, 'x') + ".bin";
  gBoxes.clear();
  TessClearRefusal();
  EXPECT_EQ(Open(longPath), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "Unable to open " + longPath + ".");
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_PATH_TOO_LONG);
  Clear();
  Key(VK_HOME);
  Key(VK_END);
  Pump();
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST_F(HexWindow, GotoBoundaryBeepsAndReports) {
  const std::string path = TempPath("w_goto.bin");
  WriteBytes(path, std::string(5000, 'g'));
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Open(path), 1);
  EXPECT_EQ(SendMessage(view_, 1031, 0, 0), 5000);
  Clear();
  EXPECT_EQ(SendMessage(view_, 1032, 0, 5000), 1);
  EXPECT_TRUE(gBoxes.empty());
  auto runs = Runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().bytes.substr(0, 8), "00001380");  // the last line at the bottom

  TessTraceClear();
  TessTraceEnable(TRUE);
  EXPECT_EQ(SendMessage(view_, 1032, 0, 5001), 1);
  TessTraceEnable(FALSE);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "File offset must be less than or\n\requal to the file length.");
  EXPECT_EQ(gBoxes[0].caption, "Error");
  EXPECT_EQ(gBoxes[0].style, UINT{MB_ICONSTOP});
  int beep = -1, box = -1;
  for (int i = 0; i < TessTraceCount(); ++i) {
    TessTraceEvent e{};
    TessTraceGet(i, &e);
    if (e.kind == TESS_TRACE_BEEP && beep < 0 && e.wParam == MB_ICONEXCLAMATION) beep = i;
    if (e.kind == TESS_TRACE_BOX && box < 0) box = i;
  }
  EXPECT_GE(beep, 0);
  EXPECT_GT(box, beep);  // the beep comes first
}

TEST_F(HexWindow, FindAnswersAndHighlight) {
  const std::string path = TempPath("w_find.bin");
  std::string bytes(300, '.');
  bytes.replace(12, 10, "0123456789");  // 10 bytes from byte 12: across a line
  bytes.replace(100, 4, "ABAB");
  WriteBytes(path, bytes);
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Open(path), 1);
  int cw, ch;
  Cell(&cw, &ch);
  auto find = [&](const char* text) {
    return SendMessage(view_, 1027, 0, reinterpret_cast<LPARAM>(text));
  };
  Clear();
  EXPECT_EQ(find("30313233343536373839"), 101);
  auto inv = Inverted();
  ASSERT_EQ(inv.size(), 4u);
  EXPECT_EQ(inv[0].left, 36 * cw + (21 * cw) / 2);  // hexadecimal of bytes 12..15
  EXPECT_EQ(inv[0].right, 57 * cw + cw / 2);
  EXPECT_EQ(inv[1].left, 71 * cw + cw / 2);  // characters of bytes 12..15
  EXPECT_EQ(inv[1].right, 75 * cw + cw / 2);
  EXPECT_EQ(inv[2].top, ch);  // the next line: 6 bytes from byte 0
  EXPECT_EQ(inv[2].bottom, 2 * ch - 1);
  EXPECT_EQ(inv[2].right - inv[2].left, 18 * cw - cw);
  EXPECT_EQ(inv[3].right - inv[3].left, 6 * cw);
  EXPECT_EQ(find("30313233343536373839"), 102);
  EXPECT_EQ(find("41424142"), 101);
  EXPECT_EQ(find("4142"), 101);
  EXPECT_EQ(find("4142"), 101);
  EXPECT_EQ(find("4142"), 102);
  EXPECT_EQ(find("FFFF"), 100);
  EXPECT_EQ(find(""), 99);
  SendMessage(view_, 1030, 0, 0);
  EXPECT_EQ(find("4142"), 101);  // forgotten: a new search from the start
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(HexWindow, KeysScrollCodesAndHome) {
  const std::string path = TempPath("w_keys.bin");
  WriteBytes(path, std::string(100000, 'k'));
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Open(path), 1);
  const int page = 16 * LinesShown();
  EXPECT_EQ(ScrollMax(SB_VERT), 1000);
  Clear();
  Key(VK_DOWN);
  EXPECT_EQ(TopDrawn(), 16);
  Key(VK_NEXT);
  EXPECT_EQ(TopDrawn(), 16 + page);
  Key(VK_PRIOR);
  EXPECT_EQ(TopDrawn(), 16);
  Key(VK_UP);
  EXPECT_EQ(TopDrawn(), 0);
  // The scroll bar's codes are the keys.
  SendMessage(view_, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(TopDrawn(), 16);
  SendMessage(view_, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(TopDrawn(), 16 + page);
  SendMessage(view_, WM_VSCROLL, SB_PAGEUP, 0);
  SendMessage(view_, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(TopDrawn(), 0);
  Clear();
  SendMessage(view_, WM_VSCROLL, SB_THUMBTRACK, MAKELPARAM(500, 0));
  EXPECT_TRUE(Runs().empty());  // tracking is ignored
  SendMessage(view_, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(500, 0));
  const int64_t span = 100000 - page;
  EXPECT_EQ(TopDrawn(), (span * 500 / 1000 + 15) / 16 * 16);
  EXPECT_EQ(ScrollPos(SB_VERT), 500);
  Key(VK_END);
  EXPECT_EQ(TopDrawn(), (100000 - page + 15) / 16 * 16);
  EXPECT_EQ(ScrollPos(SB_VERT), 1000);
  // Left and right move by a column, within the horizontal range.
  const int hmax = ScrollMax(SB_HORZ);
  Clear();
  Key(VK_LEFT);
  EXPECT_TRUE(Runs().empty());
  if (hmax > 0) {
    Key(VK_RIGHT);
    auto runs = Runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].bytes.size(), 98u);  // from column 1
    EXPECT_EQ(ScrollPos(SB_HORZ), 1);
    SendMessage(view_, WM_HSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(ScrollPos(SB_HORZ), std::min(11, hmax));
    SendMessage(view_, WM_HSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(ScrollPos(SB_HORZ), std::max(0, std::min(11, hmax) - 10));
    SendMessage(view_, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(hmax, 0));
    EXPECT_EQ(ScrollPos(SB_HORZ), hmax);
    SendMessage(view_, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(ScrollPos(SB_HORZ), hmax);
    SendMessage(view_, WM_HSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(ScrollPos(SB_HORZ), hmax - 1);
  }
  // Home reads the file again from its start: a longer file now shows its new length.
  WriteBytes(path, std::string(200000, 'h'));
  Clear();
  Key(VK_HOME);
  Pump();
  EXPECT_EQ(TopDrawn(), 0);
  EXPECT_EQ(SendMessage(view_, 1031, 0, 0), 200000);
  EXPECT_EQ(ScrollPos(SB_VERT), 0);
  EXPECT_EQ(ScrollPos(SB_HORZ), 0);
}

TEST_F(HexWindow, ScrollBarsOfHundredMegabytes) {
  const std::string path = TempPath("w_100mb.bin");
  const int64_t len = 100 << 20;
  MakeSparse(path, static_cast<uint64_t>(len));
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Open(path), 1);
  const int64_t page = 16 * LinesShown();
  EXPECT_EQ(ScrollMax(SB_VERT), 1000);
  for (int p : {1, 250, 500, 999, 1000}) {
    Clear();
    SendMessage(view_, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(p, 0));
    const int64_t target = std::min((len - page) * p / 1000, len - page);
    EXPECT_EQ(TopDrawn(), (target + 15) / 16 * 16) << p;
    EXPECT_EQ(ScrollPos(SB_VERT), p);
    // A line move sets the thumb from the top by the moves' rule.
    Key(VK_UP);
    const int64_t top = TopDrawn();
    EXPECT_EQ(ScrollPos(SB_VERT), static_cast<int>(top * 1000 / (len - page))) << p;
  }
  // Go to uses the length as the divisor.
  SendMessage(view_, 1032, 0, static_cast<LPARAM>(len / 4));
  EXPECT_EQ(ScrollPos(SB_VERT), 250);
}

TEST_F(HexWindow, HostWithoutScrollBars) {
  gAllowH = gAllowV = FALSE;
  const std::string path = TempPath("w_nobars.bin");
  WriteBytes(path, std::string(100000, 'n'));
  TessClearScrollCalls();
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Open(path), 1);
  Clear();
  SendMessage(view_, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessage(view_, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_TRUE(Runs().empty());  // both bars' messages are ignored
  Key(VK_DOWN);
  EXPECT_EQ(TopDrawn(), 16);  // keys still move
  int calls = 0;
  for (int i = 0; i < TessGetScrollCallCount(); ++i) {
    TessScrollCall c{};
    if (TessGetScrollCall(i, &c) && c.hwnd == view_) ++calls;
  }
  EXPECT_EQ(calls, 0);  // the bars are left alone
}

TEST_F(HexWindow, SizeErasesWithHostBackground) {
  const std::string path = TempPath("w_size.bin");
  WriteBytes(path, std::string(64, 's'));
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(Open(path), 1);
  Clear();
  MoveWindow(view_, 0, 0, 650, 380, TRUE);
  BOOL erase = FALSE;
  RECT r[4];
  EXPECT_GT(TessGetUpdateRegion(view_, r, 4, &erase), 0);
  EXPECT_TRUE(erase);
  Pump();
  bool filled = false;
  for (int i = 0; i < TessGetFillCount(view_); ++i) {
    TessFillRecord f{};
    if (TessGetFill(view_, i, &f) && f.kind == TESS_FILL_FILLRECT && f.colour == kBack)
      filled = true;
  }
  EXPECT_TRUE(filled);  // WM_ERASEBKGND filled with the host's background
  EXPECT_EQ(Runs().size(), 4u);
  EXPECT_EQ(TessGetUpdateRegion(view_, r, 4, &erase), 0);  // and the paint validated
}

}  // namespace
