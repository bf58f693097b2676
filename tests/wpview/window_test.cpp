// The viewer as a host sees it: ZKWPPAR.so loaded by name, a ZOKWPRO child window of a small
// host window that answers the viewer's questions, driven by messages, scroll codes, keys and
// a scripted mouse.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <string>
#include <vector>

#include "testenv.h"
#include "wp_stream.h"
#include "wpview.h"

using wptest::WriteFixture;

namespace {

constexpr UINT kDestroyView = WM_USER + 50;  // the host destroys the viewer (lParam)

// What the host answers with, and what it has heard. SetUp replaces it whole, so a test may change
// a field without carrying it into the next one.
struct Host {
  // HM_GETFONT hands out this field's address, so a change made here is what the viewer reads at
  // its next question.
  LOGFONT font = {};
  // The wParam of each HM_SELCHANGED in order of arrival: 1 when a selection stands, 0 when it is
  // gone. Tests look at the last entry, since one drag may report more than once.
  std::vector<WPARAM> selChanged;
  COLORREF text = RGB(0, 0, 0), back = RGB(255, 255, 255);
} gHost;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case HM_GETFONT: return reinterpret_cast<LRESULT>(&gHost.font);
    case HM_GETTEXTCOLOR: return gHost.text;
    case HM_GETBKCOLOR: return gHost.back;
    case HM_ALLOWHSCROLL:
    case HM_ALLOWVSCROLL:
    case HM_ALLOWSELECT: return 1;
    case HM_SELCHANGED: gHost.selChanged.push_back(wParam); return 0;
    case kDestroyView: DestroyWindow(reinterpret_cast<HWND>(lParam)); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The cursor and the left button, call by call, for the drag loop.
struct Script {
  std::vector<POINT> path;  // successive cursor positions; the last one repeats
  int cursorCalls = 0;
  int downFor = 0;  // GetAsyncKeyState(VK_LBUTTON) answers down this many times
  int keyCalls = 0;
} gScript;

// With three points, calls 0, 1 and 2 give them in turn and call 3 onwards repeats the third. The
// check for an empty path must come first, because size() - 1 would wrap round to a huge index.
BOOL CursorScript(void*, POINT* pt) {
  if (gScript.path.empty()) return FALSE;
  size_t i = std::min<size_t>(gScript.cursorCalls++, gScript.path.size() - 1);
  *pt = gScript.path[i];
  return TRUE;
}
// With downFor at 4, calls 0 to 3 answer down and call 4 answers up, which ends the drag. The
// counter goes on past downFor, so a test can read from it how long the loop ran.
int KeyScript(void*, int key) {
  if (key != VK_LBUTTON) return -1;
  return gScript.keyCalls++ < gScript.downFor ? 1 : 0;
}

// One message box as the viewer asked for it. The strings are copies, so they can be compared
// after the viewer's own buffers have changed.
struct Box {
  std::string text, caption;
  UINT style;
  HWND owner;
};
std::vector<Box> gBoxes;
// Answering IDOK at once keeps the test from waiting on a modal box that nobody would close.
int BoxHook(void*, HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  gBoxes.push_back(Box{text, caption, style, owner});
  return IDOK;
}

// Each test gets a new host window with one empty viewer in it. The viewer's record is read
// directly through r, which is valid just as long as that first view exists: a test that destroys
// the view must not touch r afterwards.
struct WPWindow : ::testing::Test {
  HINSTANCE lib = nullptr;
  HWND host = nullptr, view = nullptr;
  WPDataStruct* r = nullptr;

  void SetUp() override {
    TessSetScreen(800, 600, 24);
    // The host's answers and the message box hook are in place before a window exists, as the
    // viewer may ask its parent or complain while it is being created.
    gHost = Host{};
    gHost.font.lfHeight = 16;
    gHost.font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::snprintf(gHost.font.lfFaceName, sizeof gHost.font.lfFaceName, "Courier New");
    gBoxes.clear();
    TessSetMessageBoxHook(BoxHook, nullptr);
    // Loading comes before the view is created, because the ZOKWPRO class is not registered here
    // and has to come from the library.
    lib = LoadLibrary(TESS_LIBDIR "/ZKWPPAR.DLL");
    // LoadLibrary reports failure as an error code below 32, so a check for null alone would let
    // most failures pass.
    ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
    // A static initializer runs once per process. Registering the same class name again for the
    // next test would fail.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = HostProc;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      wc.lpszClassName = "WPTestHost";
      return RegisterClass(&wc) != FALSE;
    }();
    ASSERT_TRUE(registered);
    host = CreateWindow("WPTestHost", "", WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                        nullptr);
    view = CreateWindow("ZOKWPRO", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 10, 20, 640,
                        400, host, nullptr, nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    // The viewer keeps the pointer to its record in the window's extra bytes at offset 2.
    r = reinterpret_cast<WPDataStruct*>(GetWindowLong(view, 2));
    ASSERT_NE(r, nullptr);
  }
  // The hooks and the clipboard switches are reset here as well, since a failed ASSERT leaves a
  // test before its own reset. The host takes its child view down with it, and the library is
  // freed last because the view's window procedure lies in it.
  void TearDown() override {
    TessSetInputScript(nullptr, nullptr, nullptr);
    TessSetMessageBoxHook(nullptr, nullptr);
    TessSetClipboardBusy(FALSE);
    TessSetClipboardRefuses(FALSE);
    if (host) DestroyWindow(host);
    if (lib) FreeLibrary(lib);
  }
  // Dispatches until the queue is empty, which includes the paints due. Scrolling and invalidating
  // show in the drawn text after this has run.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Writes the bytes to a fixture file and opens it in the view, then pumps so that the first page
  // is painted on return. The filter type goes in the low byte of wParam and the wrap flag in the
  // high byte. SendMessage is synchronous, so the path string outlives its use.
  LRESULT OpenText(const std::string& name, const std::string& bytes, int type = FT_TEXT,
                   int wrap = 0) {
    std::string path = WriteFixture(name, bytes);
    LRESULT res =
        SendMessage(view, HM_OPEN, MAKEWORD(type, wrap), reinterpret_cast<LPARAM>(path.c_str()));
    Pump();
    return res;
  }
  // Answers "<busy>" when the clipboard cannot be opened and an empty string when it holds no
  // text, so the two can be told apart. The handle belongs to the clipboard: it is unlocked but
  // not freed.
  std::string Clipboard() {
    std::string out;
    if (!OpenClipboard(host)) return "<busy>";
    HANDLE h = GetClipboardData(CF_TEXT);
    if (h) out = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(h)));
    if (h) GlobalUnlock(static_cast<HGLOBAL>(h));
    CloseClipboard();
    return out;
  }
  // The runs the viewer drew since the last clear: text and whether it was inverse.
  std::vector<std::pair<std::string, bool>> Runs(int maxY) {
    std::vector<std::pair<std::string, bool>> runs;
    TessTextRun run;
    for (int i = 0; i < TessGetTextRunCount(view); i++)
      if (TessGetTextRun(view, i, &run) && run.y < maxY)
        runs.emplace_back(std::string(run.bytes, run.length), run.textColour == gHost.back);
    return runs;
  }
  // The cursor hook speaks in screen coordinates while mouse messages carry client ones, and the
  // view stands at an offset inside the host.
  POINT Screen(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(view, &p);
    return p;
  }
};

}  // namespace

// A file that cannot be opened still answers 1, with one box from the filter; a refused type or an
// overlong path answers 0 without a box and leaves its reason in the refusal record.
TEST_F(WPWindow, OpenAnswersAndMessages) {
  std::string ok = WriteFixture("ok.txt", "text\n");
  std::string missing = "/nonexistent/wp/missing.txt";
  std::string tooLong = "/tmp/" + std::string(5000, 'q');
  constexpr int kAny = -1;  // the filter's own reason, not asserted here
  struct Case {
    int type;
    std::string path;
    LRESULT answer;
    size_t boxes;
    int reason;
  } cases[] = {
      {FT_TEXT, ok, 1, 0, TESS_REFUSE_NONE},
      {FT_OEMTEXT, ok, 1, 0, TESS_REFUSE_NONE},
      {FT_HEX, ok, 0, 0, TESS_REFUSE_NO_VIEWER},
      {FT_FILTER, ok, 0, 0, TESS_REFUSE_NO_VIEWER},
      {FT_TEXT, tooLong, 0, 0, TESS_REFUSE_PATH_TOO_LONG},
      {FT_TEXT, missing, 1, 1, kAny},
  };
  for (const Case& c : cases) {
    gBoxes.clear();
    // Zoom and one block start are given stale values before each open. The zoom must be back at 1
    // even when the open is refused, while the block table is checked for zeros just after an
    // accepted one.
    r->Zoom = 3;
    r->BlockStart[7] = 1234;
    TessClearRefusal();
    LRESULT res = SendMessage(view, HM_OPEN, c.type, reinterpret_cast<LPARAM>(c.path.c_str()));
    EXPECT_EQ(res, c.answer) << c.type << " " << c.path;
    EXPECT_EQ(gBoxes.size(), c.boxes) << c.path;
    if (c.reason != kAny) {
      EXPECT_EQ(TessGetRefusal(nullptr, 0), c.reason) << c.type;
    }
    EXPECT_EQ(r->Zoom, 1);
    if (c.answer == 1) {
      EXPECT_EQ(r->BlockStart[7], 0u);
    }
  }
  // The loop clears the boxes before each case, so what is left here comes from the last one, the
  // path that does not exist.
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "Unable to open " + missing + ".");
  EXPECT_EQ(gBoxes[0].caption, "Error");
  EXPECT_EQ(gBoxes[0].style, 16u);
  EXPECT_EQ(gBoxes[0].owner, view);
  // The wrap option of the open: forced on for Word, off for WordPerfect, as asked for text.
  OpenText("wrap.txt", "x", FT_TEXT, 1);
  EXPECT_EQ(r->bWordWrap, 1);
  OpenText("wrap.txt", "x", FT_TEXT, 0);
  EXPECT_EQ(r->bWordWrap, 0);
}

// A view without a file must still validate its paint region, or WM_PAINT would keep coming back.
TEST_F(WPWindow, PaintDrawsTheRowsAndAnEmptyWindowIsValidated) {
  TessResetPaintCounts(view);
  InvalidateRect(view, nullptr, TRUE);
  Pump();
  int forced = 0;
  EXPECT_EQ(TessGetUnvalidatedPaintCount(view, &forced), 0);
  EXPECT_EQ(forced, 0);

  TessClearTextRuns(view);
  ASSERT_EQ(OpenText("rows.txt", "one\ntwo\nthree\n"), 1);
  const int h = r->CharHeight;
  ASSERT_GT(h, 0);
  RECT rc;
  GetClientRect(view, &rc);
  // LastLine is the zero-based index of the last whole row: a client area 384 high with rows of 16
  // holds 24 of them and gives 23.
  EXPECT_EQ(r->LastLine, rc.bottom / h - 1);
  std::vector<std::pair<int, std::string>> rows;
  TessTextRun run;
  // The runs were cleared before the open, so the first three recorded are the first three rows of
  // the first paint, each without its line end.
  for (int i = 0; i < TessGetTextRunCount(view); i++)
    if (TessGetTextRun(view, i, &run)) rows.emplace_back(run.y, std::string(run.bytes, run.length));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::make_pair(0, std::string("one")));
  EXPECT_EQ(rows[1], std::make_pair(h, std::string("two")));
  EXPECT_EQ(rows[2], std::make_pair(2 * h, std::string("three")));
  EXPECT_EQ(TessGetUnvalidatedPaintCount(view, &forced), 0);
}

TEST_F(WPWindow, RendersAPageOfText) {
  // A corpus text, wrapped at the window's width, and a found word inverted on it.
  const std::string path = testenv::Corpus() + "/text/lorem-ipsum.txt";
  ASSERT_EQ(
      SendMessage(view, HM_OPEN, MAKEWORD(FT_TEXT, 1), reinterpret_cast<LPARAM>(path.c_str())), 1);
  Pump();
  ASSERT_EQ(SendMessage(view, HM_FIND, 0, reinterpret_cast<LPARAM>("dolor")), FIND_FOUND);
  SendMessage(view, WM_KEYDOWN, VK_UP, 0);
  Pump();
  const std::string png = std::string(TESS_LIBDIR) + "/../wpview-page.png";
  ASSERT_TRUE(TessSaveWindowPNG(view, png.c_str()));
  // Dark text on the white page; no row is wider than the window; one highlighted rectangle.
  RECT rc;
  GetClientRect(view, &rc);
  std::vector<DWORD> px(rc.right * rc.bottom);
  ASSERT_TRUE(TessReadWindowPixels(view, 0, 0, rc.right, rc.bottom, px.data()));
  int dark = 0;
  // Looking at one colour channel is enough for black on white; the paler greys of smoothed edges
  // are not counted.
  for (DWORD c : px) dark += (c & 0xFF) < 0x40;
  EXPECT_GT(dark, 2000);
  TessTextRun run;
  for (int i = 0; i < TessGetTextRunCount(view); i++)
    if (TessGetTextRun(view, i, &run)) {
      // Wrapping leaves a margin of 10 pixels, and a row may go over that by one character's width
      // at most.
      EXPECT_LE(run.width, rc.right - 10 + r->CharWidth);
    }
  int inverts = 0;
  TessFillRecord f;
  for (int i = 0; i < TessGetFillCount(view); i++)
    if (TessGetFill(view, i, &f) && f.kind == TESS_FILL_HIGHLIGHT) inverts++;
  EXPECT_GE(inverts, 1);
}

TEST_F(WPWindow, ScrollCodesKeysAndThumb) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += "row " + std::to_string(i) + "\n";
  ASSERT_EQ(OpenText("scroll.txt", text), 1);
  // A page is LastLine rows, one fewer than are visible. With LastLine at 23, rows 0 to 23 show,
  // and a page down brings the old bottom row to the top.
  const int page = r->LastLine;
  // Each step starts where the one before ended, so the order matters. Tracking the thumb moves
  // nothing until it is let go, and a line up at the top stays at 0. The block stays 0 because 1 +
  // page is below 50, the number of lines in a block.
  struct Step {
    UINT msg;
    WPARAM code;
    LPARAM pos;
    int block, line;
  } steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, 0, 1},
      {WM_VSCROLL, SB_PAGEDOWN, 0, 0, 1 + page},
      {WM_VSCROLL, SB_THUMBTRACK, 700, 0, 1 + page},
      {WM_VSCROLL, SB_PAGEUP, 0, 0, 1},
      {WM_VSCROLL, SB_LINEUP, 0, 0, 0},
      {WM_VSCROLL, SB_LINEUP, 0, 0, 0},
      {WM_KEYDOWN, VK_NEXT, 0, 0, page},
      {WM_KEYDOWN, VK_HOME, 0, 0, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessage(view, s.msg, s.code, s.pos), s.msg == WM_VSCROLL ? 1 : 0);
    Pump();
    EXPECT_EQ(r->TopBlock, s.block) << s.code;
    EXPECT_EQ(r->TopLine, s.line) << s.code;
  }
  // The thumb position travels in the low word of lParam, on a scale from 0 to 1000. The view
  // starts on a line's beginning, so it may come to rest a little beside the place asked for.
  SendMessage(view, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(500, 0));
  Pump();
  EXPECT_NEAR(r->VScrollPos, 500, 3);
  int mn, mx, pos;
  BOOL visible;
  ASSERT_TRUE(TessGetScrollBar(view, SB_VERT, &mn, &mx, &pos, &visible));
  EXPECT_EQ(mx, 1000);
  EXPECT_EQ(pos, r->VScrollPos);
  SendMessage(view, WM_KEYDOWN, VK_END, 0);
  Pump();  // End posts the thumb move to 1000
  EXPECT_GT(r->VScrollPos, 980);
  // The test for an offset above 0 comes first, so that text is not indexed at -1. Offsets in the
  // file and in the string agree, as the fixture is written byte for byte.
  EXPECT_EQ(r->LineStart[0] > 0 && text[r->LineStart[0] - 1] == '\n', true);

  // Horizontally: lines, pages and the thumb, limited to 200 characters.
  const int cw = r->CharWidth;
  SendMessage(view, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(r->XOffset, -cw);
  SendMessage(view, WM_HSCROLL, SB_LINELEFT, 0);
  EXPECT_EQ(r->XOffset, 0);
  // A page is the client width less ten characters, so a hundred of them run well past the limit
  // and must stop at -200 * cw.
  for (int i = 0; i < 100; i++) SendMessage(view, WM_HSCROLL, SB_PAGERIGHT, 0);
  EXPECT_EQ(r->XOffset, -200 * cw);
  SendMessage(view, WM_HSCROLL, SB_PAGELEFT, 0);
  RECT rc;
  GetClientRect(view, &rc);
  EXPECT_EQ(r->XOffset, -200 * cw + (rc.right - 10 * cw));
  SendMessage(view, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(24, 0));
  EXPECT_EQ(r->XOffset, -24);
  ASSERT_TRUE(TessGetScrollBar(view, SB_HORZ, &mn, &mx, &pos, &visible));
  EXPECT_EQ(pos, 24);
  // A size message puts the view back at the left edge, even though the window has kept its size.
  SendMessage(view, WM_SIZE, 0, 0);
  EXPECT_EQ(r->XOffset, 0);
}

TEST_F(WPWindow, GoToTakesALineNumberThroughTheFiltersOwnPass) {
  std::string text;
  for (int i = 1; i <= 3000; i++) text += "row " + std::to_string(i) + "\n";
  ASSERT_EQ(OpenText("goto.txt", text), 1);
  EXPECT_NE(r->PassLines, nullptr);  // the plain-text filter exports it
  const struct {
    LPARAM line;
    int block, topLine;
    const char* first;
  } cases[] = {
      {1234, 24, 33, "row 1234"}, {1, 0, 0, "row 1"}, {0, 0, 0, "row 1"}, {51, 1, 0, "row 51"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SendMessage(view, HM_GOTO, 0, c.line), 1);
    // Cleared after the message and before the pump, so the runs read below come from the paint at
    // the new position.
    TessClearTextRuns(view);
    Pump();
    EXPECT_EQ(r->TopBlock, c.block) << c.line;
    EXPECT_EQ(r->TopLine, c.topLine) << c.line;
    auto runs = Runs(r->CharHeight);
    ASSERT_FALSE(runs.empty()) << c.line;
    EXPECT_EQ(runs[0].first, c.first);
  }
  // Past the end: the last half window, the text's last line on it.
  SendMessage(view, HM_GOTO, 0, 999999);
  Pump();
  // With LastLine at 23 this is row 10. The expected offset is the text's size less the 9 bytes of
  // "row 3000\n", where the last line begins.
  EXPECT_EQ(r->LineStart[r->LastLine / 2 - 1], text.size() - std::string("row 3000\n").size());
}

// The drag goes from column 2 of "alpha" to column 3 of "gamma". The points lie one pixel inside
// their cells, clear of the border between two characters.
TEST_F(WPWindow, MouseDragSelectsDrawsInverseAndCopies) {
  ASSERT_EQ(OpenText("drag.txt", "alpha\nbeta\ngamma\n"), 1);
  const int cw = r->CharWidth, h = r->CharHeight;
  gScript = Script{};
  gScript.path = {Screen(2 * cw + 1, 1), Screen(2 * cw + 1, 1), Screen(3 * cw + 1, 2 * h + 1)};
  gScript.downFor = 4;
  TessSetInputScript(CursorScript, KeyScript, nullptr);
  TessClearTextRuns(view);
  // This call does not return until the viewer's own drag loop has seen the button go up, so the
  // script must be installed before it and can be removed right after.
  SendMessage(view, WM_LBUTTONDOWN, 0, MAKELPARAM(2 * cw + 1, 1));
  TessSetInputScript(nullptr, nullptr, nullptr);
  ASSERT_FALSE(gHost.selChanged.empty());
  EXPECT_EQ(gHost.selChanged.back(), 1u);
  EXPECT_EQ(r->bMarked, 1);
  EXPECT_EQ(r->MarkBegin.Col, 2);
  EXPECT_EQ(r->MarkEnd.Col, 3);
  EXPECT_EQ(GetCapture(), nullptr);
  // The last paint shows the selection inverse.
  auto runs = Runs(3 * h);
  ASSERT_GE(runs.size(), 5u);
  // The drag repaints as it goes, and those runs are recorded too. The final paint gives five: two
  // for the first row, one for the second and two for the third.
  std::vector<std::pair<std::string, bool>> last(runs.end() - 5, runs.end());
  std::vector<std::pair<std::string, bool>> want = {
      {"al", false}, {"pha", true}, {"beta", true}, {"gam", true}, {"ma", false}};
  EXPECT_EQ(last, want);
  SendMessage(view, HM_COPY, 0, 0);
  // Copied lines are joined by CR LF though the file has bare LF, and nothing follows the last one
  // because the selection ends inside it.
  EXPECT_EQ(Clipboard(), "pha\r\nbeta\r\ngam");

  // A click without moving selects nothing.
  gScript = Script{};
  gScript.path = {Screen(cw, 1)};
  gScript.downFor = 2;
  TessSetInputScript(CursorScript, KeyScript, nullptr);
  SendMessage(view, WM_LBUTTONDOWN, 0, MAKELPARAM(cw, 1));
  TessSetInputScript(nullptr, nullptr, nullptr);
  // With begin and end at the same place the earlier selection is dropped as well, and the host is
  // told so.
  EXPECT_EQ(gHost.selChanged.back(), 0u);
  EXPECT_EQ(r->bMarked, 0);
}

// The cursor stays far below the view while the button is held, so the loop scrolls by itself. Six
// answers of button down give five lines scrolled, and 200 lines of text are enough not to run
// out.
TEST_F(WPWindow, DraggingBelowTheWindowScrollsALinePerPass) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + "\n";
  ASSERT_EQ(OpenText("below.txt", text), 1);
  gScript = Script{};
  gScript.path = {Screen(5, 5), Screen(5, 5), Screen(5, 1000)};
  gScript.downFor = 6;
  TessSetInputScript(CursorScript, KeyScript, nullptr);
  SendMessage(view, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  TessSetInputScript(nullptr, nullptr, nullptr);
  EXPECT_EQ(r->TopLine, 5);
  // The end point is on the last row as it stood before the final line moved up.
  EXPECT_EQ(r->MarkEnd.dwLineStart, r->LineStart[r->LastLine - 1]);
  EXPECT_EQ(r->bMarked, 1);
}

TEST_F(WPWindow, SelectAllCopyAndClipboardFailures) {
  ASSERT_EQ(OpenText("all.txt", "first\nlast"), 1);
  SendMessage(view, HM_SELECTALL, 0, 0);
  ASSERT_FALSE(gHost.selChanged.empty());
  EXPECT_EQ(gHost.selChanged.back(), 1u);
  SendMessage(view, HM_COPY, 0, 0);
  EXPECT_EQ(Clipboard(), "first\r\nlast");
  EXPECT_TRUE(gBoxes.empty());
  // Each failure is switched on alone. With both on, the busy clipboard would stop the copy first
  // and the second message would not be reached.
  TessSetClipboardBusy(TRUE);
  SendMessage(view, HM_COPY, 0, 0);
  TessSetClipboardBusy(FALSE);
  TessSetClipboardRefuses(TRUE);
  SendMessage(view, HM_COPY, 0, 0);
  TessSetClipboardRefuses(FALSE);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(gBoxes[0].text, "Clipboard in use, try again later.");
  EXPECT_EQ(gBoxes[0].caption, "Error");
  EXPECT_EQ(gBoxes[1].text, "Can't copy to clipboard.");
  EXPECT_EQ(gBoxes[1].caption, "Error");
  EXPECT_EQ(gBoxes[1].style, 16u);
}

// "ab" stands at offsets 0 and 2. With 1 as wParam the capital "AB" at offset 5 is no match, so
// the third search finds nothing further, while with 0 the search succeeds again. FIND_NOFURTHER
// follows earlier matches; FIND_NOTFOUND is for a string with none.
TEST_F(WPWindow, FindThroughTheHostMessages) {
  ASSERT_EQ(OpenText("find.txt", "abab\nAB\n"), 1);
  auto find = [&](const char* t, int m) {
    return SendMessage(view, HM_FIND, m, reinterpret_cast<LPARAM>(t));
  };
  EXPECT_EQ(find("ab", 1), FIND_FOUND);
  EXPECT_EQ(find("ab", 1), FIND_FOUND);
  EXPECT_EQ(r->dwFindStart, 2u);
  EXPECT_EQ(find("ab", 1), FIND_NOFURTHER);
  EXPECT_EQ(find("ab", 0), FIND_FOUND);
  SendMessage(view, HM_FORGETFIND, 0, 0);
  EXPECT_STREQ(r->szFindStr, "");
  EXPECT_EQ(find("", 0), FIND_EMPTY);
  EXPECT_EQ(find("nothere", 0), FIND_NOTFOUND);
}

TEST_F(WPWindow, ZoomFontAndWrapMessages) {
  ASSERT_EQ(OpenText("zoom.txt", "zoom me\n"), 1);
  const int h1 = r->CharHeight;
  // The font the rows are drawn with (the library's copy of the host's font).
  auto drawnHeight = [&] {
    TessClearTextRuns(view);
    InvalidateRect(view, nullptr, FALSE);
    Pump();
    TessTextRun run;
    return TessGetTextRunCount(view) > 0 && TessGetTextRun(view, 0, &run)
               ? std::make_pair(int{run.font.lfHeight}, int{run.font.lfWidth})
               : std::make_pair(0, -1);
  };
  EXPECT_EQ(SendMessage(view, HM_ZOOM, 302, 0), 0);
  EXPECT_EQ(r->Zoom, 2);
  // The host's font is 16 high and the factor 2, hence 32. The measured row height is held to a
  // looser bound, since font metrics need not double exactly.
  EXPECT_EQ(drawnHeight().first, 32);
  EXPECT_GT(r->CharHeight, h1 + h1 / 2);
  SendMessage(view, HM_ZOOM, 999, 0);  // another value keeps the factor, fetches the font again
  EXPECT_EQ(r->Zoom, 2);
  EXPECT_EQ(drawnHeight().first, 32);
  LOGFONT lf = gHost.font;
  lf.lfHeight = 20;
  lf.lfWidth = 9;
  SendMessage(view, HM_SETFONT, 0, reinterpret_cast<LPARAM>(&lf));
  // The factor also applies to a font set later, 20 * 2 = 40, and the width of 9 given with it is
  // dropped to 0.
  EXPECT_EQ(drawnHeight(), std::make_pair(40, 0));
  EXPECT_EQ(SendMessage(view, HM_SETWRAP, 1, 0), 1);
  EXPECT_EQ(r->bWordWrap, 1);
  int mn, mx, pos;
  BOOL visible = TRUE;
  TessGetScrollBar(view, SB_HORZ, &mn, &mx, &pos, &visible);
  EXPECT_FALSE(visible);
  SendMessage(view, HM_SETWRAP, 0, 0);
  TessGetScrollBar(view, SB_HORZ, &mn, &mx, &pos, &visible);
  EXPECT_TRUE(visible);
}

// The count is first taken after one window has come and gone, so blocks the library may keep for
// good are in both sides of the comparison. A new view without a file must add two blocks and give
// both back.
TEST_F(WPWindow, DestroyGivesBackMemoryAndFiles) {
  DWORD before = 0, after = 0;
  uint64_t bytes, allocs;
  ASSERT_EQ(OpenText("free.txt", "some text\n"), 1);
  DestroyWindow(view);
  view = nullptr;
  TessMemoryStats(&after, &bytes, &allocs);
  HWND again = CreateWindow("ZOKWPRO", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host, nullptr,
                            nullptr, nullptr);
  TessMemoryStats(&before, &bytes, &allocs);
  EXPECT_EQ(before, after + 2);  // the record and its text buffer
  DestroyWindow(again);
  TessMemoryStats(&before, &bytes, &allocs);
  EXPECT_EQ(before, after);
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST_F(WPWindow, PrintThroughTheHostAndCancel) {
  std::string text;
  for (int i = 0; i < 400; i++) text += "printed line " + std::to_string(i) + "\n";
  ASSERT_EQ(OpenText("print.txt", text), 1);
  // Prints through the host's message and answers the job's final state with the number of text
  // runs on its first page. The job number is fetched beforehand, because the viewer deletes the
  // printer DC and the handle is no use afterwards.
  auto print = [&](WPARAM what, bool cancel) {
    TessPrinterSetup setup = {};
    setup.abortOnOutput = TRUE;
    HDC dc = TessCreatePrinterDC(&setup);
    PRINTDLG pd = {};
    pd.hDC = dc;
    int job = TessGetPrintJobId(dc);
    // Posted, not sent: the message waits in the queue until the running print pumps it. Sent
    // directly, it would arrive before there was a print to cancel.
    if (cancel) PostMessage(view, HM_CANCELPRINT, 0, 0);  // arrives through the abort procedure
    SendMessage(view, HM_PRINT, what, reinterpret_cast<LPARAM>(&pd));
    TessPrintJobInfo info = {};
    TessGetPrintJob(job, &info);
    return std::make_pair(info, TessGetPrintedTextCount(job, 0));
  };
  auto [all, allLines] = print(PRINT_ALL, false);
  EXPECT_EQ(all.state, TESS_JOB_COMPLETED);
  EXPECT_GT(all.pageCount, 1);
  EXPECT_GT(allLines, 20);
  EXPECT_TRUE(IsWindowEnabled(view));
  EXPECT_EQ(r->printflag, 0);
  auto [cancelled, cancelledLines] = print(PRINT_ALL, true);
  EXPECT_EQ(cancelled.state, TESS_JOB_ABORTED);
  EXPECT_TRUE(cancelled.dcDeleted);
  EXPECT_LE(cancelledLines, 1);
  EXPECT_TRUE(IsWindowEnabled(view));
  // Even when no job is started the viewer deletes the DC it was given, so the caller must not
  // delete it again.
  auto [none, noneLines] = print(0, false);  // no selection: nothing printed
  EXPECT_EQ(none.state, TESS_JOB_NOT_STARTED);
  EXPECT_TRUE(none.dcDeleted);
  EXPECT_EQ(noneLines, 0);
}

// The host destroys the viewer while the viewer's own code is still on the stack. The record has
// to last until that loop returns and be freed then, which the return to the baseline count shows.
TEST_F(WPWindow, DestroyedInsideADragOrAPrintIsFreedAfterwards) {
  DWORD baseline, now;
  uint64_t bytes, allocs;
  std::string text;
  for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
  ASSERT_EQ(OpenText("gone.txt", text), 1);
  // The fixture's own view goes first, so the baseline holds no viewer; r points to freed memory
  // from here on.
  DestroyWindow(view);
  TessMemoryStats(&baseline, &bytes, &allocs);

  // Inside the drag loop: the host's message is dispatched by the loop's own pumping.
  view = CreateWindow("ZOKWPRO", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host, nullptr, nullptr,
                      nullptr);
  ASSERT_EQ(OpenText("gone.txt", text), 1);
  gScript = Script{};
  gScript.path = {Screen(5, 5), Screen(5, 5), Screen(40, 60)};
  gScript.downFor = 1000;
  TessSetInputScript(CursorScript, KeyScript, nullptr);
  // Posted after OpenText, whose pump would otherwise dispatch it and destroy the view before the
  // drag began.
  PostMessage(host, kDestroyView, 0, reinterpret_cast<LPARAM>(view));
  SendMessage(view, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  TessSetInputScript(nullptr, nullptr, nullptr);
  EXPECT_FALSE(IsWindow(view));
  // The script would hold the button down for 1000 calls, so a lower count shows that the
  // destruction ended the loop and not the release.
  EXPECT_LT(gScript.keyCalls, 1000);
  TessMemoryStats(&now, &bytes, &allocs);
  EXPECT_EQ(now, baseline);

  // Inside a print: the abort procedure dispatches it.
  view = CreateWindow("ZOKWPRO", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host, nullptr, nullptr,
                      nullptr);
  ASSERT_EQ(OpenText("gone.txt", text), 1);
  TessPrinterSetup setup = {};
  setup.abortOnOutput = TRUE;
  HDC dc = TessCreatePrinterDC(&setup);
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd = {};
  pd.hDC = dc;
  PostMessage(host, kDestroyView, 0, reinterpret_cast<LPARAM>(view));
  SendMessage(view, HM_PRINT, PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  EXPECT_FALSE(IsWindow(view));
  TessPrintJobInfo info = {};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  // The destruction aborts the job, and the printer DC is still deleted although its window is
  // gone.
  EXPECT_EQ(info.state, TESS_JOB_ABORTED);
  EXPECT_TRUE(info.dcDeleted);
  TessMemoryStats(&now, &bytes, &allocs);
  EXPECT_EQ(now, baseline);
  EXPECT_EQ(TessOpenFileCount(), 0);
  view = nullptr;
}

TEST_F(WPWindow, CreationFailsWhenTheTextBufferCannotBeHad) {
  gBoxes.clear();
  // The number 2 relies on the record being the first allocation of the creation and the text
  // buffer the second. The failure is switched off again before the checks.
  TessFailAllocation(2, 1);  // the record is had, its text buffer is not
  HWND w = CreateWindow("ZOKWPRO", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host, nullptr,
                        nullptr, nullptr);
  TessFailAllocation(0, 0);
  EXPECT_EQ(w, nullptr);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text, "Not enough memory to run file viewer.");
  EXPECT_EQ(gBoxes[0].caption, "Error");
}

TEST_F(WPWindow, AWindowTallerThan199LinesShowsTheFirst199) {
  // Changed in the host's own font and then sent, so both ways the viewer can get a font agree.
  gHost.font.lfHeight = 2;  // tiny lines: 600 pixels hold about 300 of them
  SendMessage(view, HM_SETFONT, 0, reinterpret_cast<LPARAM>(&gHost.font));
  MoveWindow(view, 0, 0, 700, 600, TRUE);
  std::string text;
  for (int i = 0; i < 400; i++) text += std::to_string(i) + "\n";
  ASSERT_EQ(OpenText("tall.txt", text), 1);
  ASSERT_LE(r->CharHeight, 3);
  // Rows 0 to 198 make 199 lines. The entry after them stays 0, as no line is laid out there.
  EXPECT_EQ(r->LastLine, 198);
  EXPECT_NE(r->LineStart[198], 0u);
  EXPECT_EQ(r->LineStart[199], 0u);
  SendMessage(view, WM_KEYDOWN, VK_NEXT, 0);
  Pump();
  EXPECT_EQ(r->TopBlock * 50 + r->TopLine, 198);
}

// The font belongs to the library and not to one window: setting it through the first view changes
// what the second draws at its next paint, which the test asks for itself.
TEST_F(WPWindow, ASecondWindowDrawsWithTheFontSetThroughTheFirst) {
  HWND other = CreateWindow("ZOKWPRO", "", WS_CHILD | WS_VISIBLE, 0, 420, 300, 150, host, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  std::string path = WriteFixture("two.txt", "shared font\n");
  ASSERT_EQ(SendMessage(other, HM_OPEN, FT_TEXT, reinterpret_cast<LPARAM>(path.c_str())), 1);
  LOGFONT lf = gHost.font;
  lf.lfHeight = 23;
  SendMessage(view, HM_SETFONT, 0, reinterpret_cast<LPARAM>(&lf));
  TessClearTextRuns(other);
  InvalidateRect(other, nullptr, TRUE);
  Pump();
  TessTextRun run;
  ASSERT_GT(TessGetTextRunCount(other), 0);
  ASSERT_TRUE(TessGetTextRun(other, 0, &run));
  EXPECT_EQ(run.font.lfHeight, 23);
  DestroyWindow(other);
}
