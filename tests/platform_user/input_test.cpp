// Window manager: scroll bars, input routing (capture, disabled windows, bar presses), the
// cursor and key state, and ScrollWindow.
#include <algorithm>
#include <vector>

#include "wm_fixture.h"

namespace {

// ---- Scroll bars ----------------------------------------------------------------------------

TEST_F(WmTest, EqualLimitsHideTheBarAndTheClientGrowsBack) {
  // With no border, the client is the window less its two bars. Hiding the vertical bar below must
  // therefore restore the full 200 width, while the horizontal bar keeps its height.
  HWND w = Make(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, nullptr, 0, 0, 200, 150);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL)) << "shown bars take their width";
  EXPECT_EQ(c.bottom, 150 - GetSystemMetrics(SM_CYHSCROLL));
  Log().clear();
  SetScrollRange(w, SB_VERT, 0, 0, TRUE);
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 200);
  BOOL visible = TRUE;
  TessGetScrollBar(w, SB_VERT, nullptr, nullptr, nullptr, &visible);
  EXPECT_FALSE(visible);
  // No Pump runs before this, so the WM_SIZE has to be delivered inside SetScrollRange itself, and
  // only once for the one bar that changed.
  auto sizes = Of(w, WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(LOWORD(sizes[0].lParam), 200);
  // The strip the bar gave back needs painting, with erasing.
  RECT rects[8];
  BOOL erase = FALSE;
  int n = TessGetUpdateRegion(w, rects, 8, &erase);
  ASSERT_GE(n, 1);
  EXPECT_TRUE(erase);

  Log().clear();
  SetScrollRange(w, SB_VERT, 0, 0, TRUE);
  EXPECT_TRUE(Of(w, WM_SIZE).empty()) << "no change, no WM_SIZE";
  // Passing FALSE for redraw does not hold back the layout change: unequal limits bring the bar
  // back and send WM_SIZE at once. The count of one below belongs to this call, because the
  // repeated 0..0 range logged nothing.
  SetScrollRange(w, SB_VERT, 0, 10, FALSE);
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(Of(w, WM_SIZE).size(), 1u);
  ShowScrollBar(w, SB_VERT, FALSE);
  GetClientRect(w, &c);
  EXPECT_EQ(c.right, 200) << "ShowScrollBar hides without touching the range";
  int mn = -1, mx = -1;
  GetScrollRange(w, SB_VERT, &mn, &mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 10);
}

TEST_F(WmTest, PositionsClampIntoWideRanges) {
  HWND w = Make(WS_VISIBLE);
  struct Case {
    int min, max, pos, want;
  } cases[] = {
      {0, 1000, 500, 500},       {0, 1000, 1001, 1000},          {0, 1000, -5, 0},
      {0, 100000, 70000, 70000}, {0, 3000000, 4000000, 3000000}, {10, 20, 0, 10},
  };
  // One window serves all the cases, so each range replaces the previous one before its position
  // is set. In the last case, position 0 lies below the minimum of 10 and must come back as 10.
  for (const Case& c : cases) {
    SetScrollRange(w, SB_HORZ, c.min, c.max, FALSE);
    SetScrollPos(w, SB_HORZ, c.pos, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), c.want) << c.min << ".." << c.max << " pos " << c.pos;
    int mn, mx;
    GetScrollRange(w, SB_HORZ, &mn, &mx);
    EXPECT_EQ(mx, c.max) << "ranges are not limited to 32,767";
  }
  // Lowering the range pulls the thumb in.
  SetScrollRange(w, SB_HORZ, 0, 1000, FALSE);
  // 900 is valid in 0..1000, but the next range ends at 300. The position must drop to 300 with no
  // further SetScrollPos.
  SetScrollPos(w, SB_HORZ, 900, FALSE);
  SetScrollRange(w, SB_HORZ, 0, 300, FALSE);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 300);
}

TEST_F(WmTest, ScrollCallsAreRecordedWithTheirRedrawFlags) {
  HWND w = Make(WS_VISIBLE);
  // SetUp does not call this, so the exact count and the indexes 0 to 2 below depend on starting
  // from an empty record here.
  TessClearScrollCalls();
  SetScrollRange(w, SB_VERT, 0, 1000, FALSE);
  SetScrollPos(w, SB_VERT, 2000, TRUE);
  ShowScrollBar(w, SB_HORZ, TRUE);
  ASSERT_EQ(TessGetScrollCallCount(), 3);
  TessScrollCall c{};
  TessGetScrollCall(0, &c);
  EXPECT_EQ(c.call, TESS_SCROLL_RANGE);
  EXPECT_EQ(c.bar, SB_VERT);
  EXPECT_EQ(c.max, 1000);
  EXPECT_FALSE(c.redraw);
  TessGetScrollCall(1, &c);
  EXPECT_EQ(c.call, TESS_SCROLL_POS);
  // The record keeps both the requested position and the one that took effect: 2000 was asked for,
  // and the range 0..1000 cut it to 1000.
  EXPECT_EQ(c.pos, 2000);
  EXPECT_EQ(c.clamped, 1000);
  EXPECT_TRUE(c.redraw);
  TessGetScrollCall(2, &c);
  EXPECT_EQ(c.call, TESS_SCROLL_SHOW);
  EXPECT_EQ(c.bar, SB_HORZ);
}

// A WM_SIZE handler that sets its ranges from the client size (as the picture viewers do) can
// show a bar, which changes the size again: the exchange must settle, never loop, even for a
// handler that flips a bar on and off for ever.
TEST_F(WmTest, SizeFeedbackSettles) {
  // The window starts 200 wide, and a vertical bar narrows the client to 184. Content 190 could
  // settle either way: 190 - 200 is negative and hides both bars, while 190 - 184 = 6 would show
  // them. Since it starts without bars, hidden is expected.
  struct Case {
    int content;  // horizontal range = content - client width (hidden when not positive);
                  // 0: a handler that shows the vertical bar only while the client is wide
    bool hShown;
  } cases[] = {{100, false}, {300, true}, {190, false}, {0, false}};
  for (const Case& c : cases) {
    // Static, so the hook can read it without a capture. TestProc copies NextBehaviour on
    // WM_CREATE, so both the value and the hook must be set before Make.
    static int content;
    content = c.content;
    NextBehaviour().hook = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg != WM_SIZE) return -2;
      RECT r;
      GetClientRect(hwnd, &r);
      if (content == 0) {
        // This never agrees with itself: at 200 wide it shows the bar, at 184 it hides it, and the
        // client is 200 again. Only a bound in the window manager ends the exchange, which the
        // limit of ten WM_SIZE messages checks.
        SetScrollRange(hwnd, SB_VERT, 0, r.right >= 190 ? 5 : 0, FALSE);
        return 0;
      }
      int max = content - r.right;
      // Either call can change the client size and re-enter this hook before it returns, so max
      // may be out of date by the time the next line uses it.
      SetScrollRange(hwnd, SB_HORZ, 0, max > 0 ? max : 0, FALSE);
      SetScrollRange(hwnd, SB_VERT, 0, max > 0 ? 5 : 0, FALSE);
      return 0;
    };
    HWND w = Make(WS_VISIBLE, nullptr, 0, 0, 200, 100);
    ASSERT_TRUE(w);
    BOOL shown = FALSE;
    TessGetScrollBar(w, SB_HORZ, nullptr, nullptr, nullptr, &shown);
    EXPECT_EQ(shown != FALSE, c.hShown) << c.content;
    EXPECT_LT(Of(w, WM_SIZE).size(), 10u) << c.content;
    if (c.content == 300) {
      int mn, mx;
      GetScrollRange(w, SB_HORZ, &mn, &mx);
      // At first max is 300 - 200 = 100. Once the vertical bar takes 16 pixels the client is 184
      // wide, and the range must end at 116 rather than at the stale 100.
      EXPECT_EQ(mx, 300 - (200 - GetSystemMetrics(SM_CXVSCROLL))) << "the last pass wins";
    }
    DestroyWindow(w);
    // The window is already destroyed, so its handle must leave the list or TearDown would destroy
    // it a second time.
    made.clear();
    Log().clear();
  }
}

TEST_F(WmTest, BarsAreDrawnOnTheScreen) {
  HWND w = Make(WS_VISIBLE | WS_BORDER, nullptr, 0, 0, 200, 150);
  Pump();
  SetScrollRange(w, SB_VERT, 0, 100, TRUE);
  RECT wr;
  GetWindowRect(w, &wr);
  // The track between the arrows, right of the client area.
  DWORD track = 0, client = 0;
  // One pixel for the border and eight more reach the middle of the bar; 60 down is past the arrow
  // and the thumb at position 0. It is read before the next Pump, so the bar may not depend on a
  // dispatched paint.
  ASSERT_TRUE(TessReadScreenPixels(wr.right - 1 - 8, wr.top + 1 + 60, 1, 1, &track));
  Pump();
  ASSERT_TRUE(TessReadWindowPixels(w, 100, 60, 1, 1, &client));
  EXPECT_EQ(client, 0xFFFFFFu);
  EXPECT_NE(track, 0xFFFFFFu);
  DWORD border = 0;
  ASSERT_TRUE(TessReadScreenPixels(wr.left, wr.top + 50, 1, 1, &border));
  EXPECT_EQ(border, 0x000000u) << "WS_BORDER: a 1-pixel black frame";
}

// Frames and bars are drawn when the screen is first made, for the windows shown before it:
// the pixels are the same as those of windows shown on a screen that already exists.
TEST_F(WmTest, FramesShownBeforeTheScreenExistsAreOnIt) {
  // Both pairs use the same sizes and offsets and differ only in x, so their pixel blocks can be
  // compared value by value. Make lists only the outer window in made, as the child goes with its
  // parent.
  auto makePair = [this](int x) {
    HWND outer = Make(WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, nullptr, x, 10, 180, 140);
    SetScrollRange(outer, SB_VERT, 0, 100, FALSE);
    SetScrollRange(outer, SB_HORZ, 0, 50, FALSE);
    Make(WS_CHILD | WS_VISIBLE | WS_BORDER, outer, 20, 20, 80, 60);
    return outer;
  };
  // Nothing is painted or read before the first read of the screen below.
  HWND early = makePair(10);
  auto pixels = [](HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    std::vector<DWORD> p(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top));
    EXPECT_TRUE(TessReadScreenPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, p.data()));
    return p;
  };
  // This read must come before the second pair is made; otherwise both pairs would exist before
  // the screen does and the comparison would prove nothing.
  std::vector<DWORD> first = pixels(early);
  HWND late = makePair(210);  // beside it on the 400 x 300 screen
  std::vector<DWORD> second = pixels(late);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second) << "the frames drawn when the screen was made differ";
  EXPECT_EQ(first[0], 0x000000u) << "WS_BORDER: the frame's corner";
  // Guards against a hollow match: two blocks that were entirely white would also be equal.
  EXPECT_NE(std::count(first.begin(), first.end(), 0xFFFFFFu), static_cast<long>(first.size()));
}

// ---- Bar presses ----------------------------------------------------------------------------

struct BarClick {
  const char* name;
  int bar;
  int along;  // offset along the bar from its start, in pixels
  // The complete sequence in order, so a repeated step or a missing SB_ENDSCROLL fails the case.
  std::vector<WPARAM> codes;
};

TEST_F(WmTest, BarPressesBecomeScrollCodes) {
  // A 200 x 216 window with a vertical bar 0..100 at 0: arrows 0-15 and 200-215 (bar height
  // 216 - 16 for the horizontal bar = 200), thumb 16-31.
  const BarClick cases[] = {
      {"up arrow", SB_VERT, 5, {SB_LINEUP, SB_ENDSCROLL}},
      {"down arrow", SB_VERT, 190, {SB_LINEDOWN, SB_ENDSCROLL}},
      {"track below the thumb", SB_VERT, 100, {SB_PAGEDOWN, SB_ENDSCROLL}},
      {"left arrow", SB_HORZ, 3, {SB_LINELEFT, SB_ENDSCROLL}},
      {"track right of the thumb", SB_HORZ, 120, {SB_PAGERIGHT, SB_ENDSCROLL}},
  };
  for (const BarClick& c : cases) {
    // Each bar gives up 16 pixels to the other and is 200 long. An offset of 190 therefore falls
    // in the last arrow, 184 to 199, and 100 or 120 falls on the track beyond the thumb.
    HWND w = Make(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, nullptr, 0, 0, 216, 216);
    Pump();
    Log().clear();
    RECT wr;
    GetWindowRect(w, &wr);
    // The coordinate across the bar stays 8 pixels in from the window's outer edge, the middle of
    // the bar; only the offset along it selects the part pressed.
    int x = c.bar == SB_VERT ? wr.right - 8 : wr.left + c.along;
    int y = c.bar == SB_VERT ? wr.top + c.along : wr.bottom - 8;
    EXPECT_EQ(TessMouseEvent(WM_LBUTTONDOWN, x, y), w) << c.name;
    EXPECT_EQ(TessMouseEvent(WM_LBUTTONUP, x, y), w) << c.name;
    Pump();
    UINT msg = c.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    auto got = Of(w, msg);
    std::vector<WPARAM> codes;
    for (const Received& r : got) {
      codes.push_back(r.wParam);
      EXPECT_EQ(HIWORD(r.lParam), 0) << "the window's own bar";
    }
    EXPECT_EQ(codes, c.codes) << c.name;
    // A press on a bar is turned into scroll messages and must not also arrive as a client click.
    EXPECT_TRUE(Of(w, WM_LBUTTONDOWN).empty()) << c.name;
    DestroyWindow(w);
    made.clear();
  }
}

TEST_F(WmTest, DraggingTheThumbTracksThenReportsThePosition) {
  HWND w = Make(WS_VISIBLE | WS_VSCROLL, nullptr, 0, 0, 100, 216);
  SetScrollRange(w, SB_VERT, 0, 40000, FALSE);  // above 32,767
  SetScrollPos(w, SB_VERT, 0, TRUE);
  Pump();
  Log().clear();
  RECT wr;
  GetWindowRect(w, &wr);
  int x = wr.right - 8;
  // Track 16..200, thumb 16 high: 168 pixels of travel for 0..40000.
  TessMouseEvent(WM_LBUTTONDOWN, x, wr.top + 20);
  // The press grabbed the thumb 4 pixels below its top, and that offset is kept. Moving 84 of the
  // 168 pixels gives 84 / 168 * 40000 = 20000.
  TessMouseEvent(WM_MOUSEMOVE, x, wr.top + 20 + 84);
  TessMouseEvent(WM_MOUSEMOVE, x, wr.top + 20 + 500);  // beyond the end: the maximum
  TessMouseEvent(WM_LBUTTONUP, x, wr.top + 20 + 500);
  Pump();
  auto got = Of(w, WM_VSCROLL);
  // Two moves, the final position and the end. The press alone reports nothing, and the two moves
  // must not be merged into one.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(SB_THUMBTRACK));
  EXPECT_EQ(LOWORD(got[0].lParam), 20000);
  EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(SB_THUMBTRACK));
  // LOWORD is unsigned, so 40000 survives the 16-bit field; read as a signed value it would be
  // negative.
  EXPECT_EQ(LOWORD(got[1].lParam), 40000);
  EXPECT_EQ(got[2].wParam, static_cast<WPARAM>(SB_THUMBPOSITION));
  EXPECT_EQ(LOWORD(got[2].lParam), 40000);
  EXPECT_EQ(HIWORD(got[2].lParam), 0);
  EXPECT_EQ(got[3].wParam, static_cast<WPARAM>(SB_ENDSCROLL));
  // TestProc does not answer WM_VSCROLL with SetScrollPos, so the stored position must still be
  // the one set before the drag.
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0) << "the viewer moves the thumb, not the press";
}

// ---- Routing --------------------------------------------------------------------------------

TEST_F(WmTest, MouseGoesToTheWindowUnderThePointOrToTheCapture) {
  HWND host = Make(WS_VISIBLE, nullptr, 0, 0, 300, 200);
  HWND child = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, host, 50, 40, 100, 80);
  Pump();
  Log().clear();
  EXPECT_EQ(TessMouseEvent(WM_LBUTTONDOWN, 60, 50), child);
  // The button went down over the child, yet the release goes to the host: a press does not
  // capture the mouse by itself.
  EXPECT_EQ(TessMouseEvent(WM_LBUTTONUP, 10, 10), host);
  Pump();
  auto down = Of(child, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // The child's client area starts at (51,41), its position plus the 1-pixel border, so (60,50)
  // becomes (9,9).
  EXPECT_EQ(LOWORD(down[0].lParam), 9) << "client coordinates inside the border";
  EXPECT_EQ(HIWORD(down[0].lParam), 9);
  EXPECT_EQ(Of(host, WM_LBUTTONUP).size(), 1u);

  // Captured: everything goes to the child, outside points as negative client coordinates.
  SetCapture(child);
  EXPECT_EQ(GetCapture(), child);
  EXPECT_EQ(TessMouseEvent(WM_MOUSEMOVE, 10, 20), child);
  EXPECT_EQ(TessMouseEvent(WM_LBUTTONUP, 280, 190), child);
  Pump();
  auto moves = Of(child, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  // The cast restores the sign: 10 - 51 = -41 is stored in the low word as 65495.
  EXPECT_EQ(static_cast<int16_t>(LOWORD(moves[0].lParam)), 10 - 51);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(moves[0].lParam)), 20 - 41);
  EXPECT_EQ(Of(child, WM_LBUTTONUP).size(), 1u);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // The same point went to the child a moment ago, so only the release of the capture explains the
  // change. The message is left queued, and TearDown drains it.
  EXPECT_EQ(TessMouseEvent(WM_LBUTTONUP, 280, 190), host);
}

// The drag loops of the viewers: capture, then poll PeekMessage until the button-up arrives;
// the host brings the release in through its event hook while the loop runs.
TEST_F(WmTest, ReleaseReachesACapturingDragLoop) {
  // Static because the event hook below is a plain function and cannot capture. Statics outlive
  // the test body, hence the explicit resets.
  static int passes;
  static bool sawUp;
  passes = 0;
  sawUp = false;
  NextBehaviour().hook = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_LBUTTONDOWN) return -2;
    SetCapture(hwnd);
    MSG m;
    // The limit turns a release that never arrives into a failed expectation instead of a hang.
    while (!sawUp && passes < 1000) {
      ++passes;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // The handle matters as much as the message: the release happens outside this window, so
        // only the capture can address it here.
        if (m.message == WM_LBUTTONUP && m.hwnd == hwnd) sawUp = true;
        DispatchMessage(&m);
      }
    }
    ReleaseCapture();
    return 0;
  };
  HWND w = Make(WS_VISIBLE, nullptr, 0, 0, 100, 100);
  Pump();
  TessSetEventHook(
      [](void*, BOOL) -> BOOL {
        static int injectedAt = -1;
        // The hook can run more than once in the same pass, and remembering the pass keeps it from
        // injecting a second release.
        if (passes == 5 && injectedAt != passes) {
          injectedAt = passes;
          TessMouseEvent(WM_LBUTTONUP, 350, 250);  // far outside the window
        }
        return FALSE;
      },
      nullptr);
  TessTraceClear();
  TessTraceEnable(TRUE);
  TessMouseEvent(WM_LBUTTONDOWN, 20, 20);
  Pump();
  TessTraceEnable(FALSE);
  EXPECT_TRUE(sawUp);
  // The release is injected while PeekMessage runs in pass 5 and must be returned by that same
  // pass. A sixth pass would mean it was noticed late.
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(GetCapture(), nullptr);
  std::vector<HWND> captures;
  for (int i = 0; i < TessTraceCount(); ++i) {
    TessTraceEvent e;
    TessTraceGet(i, &e);
    if (e.kind == TESS_TRACE_CAPTURE) captures.push_back(e.hwnd);
  }
  // One capture by the window and one release, in that order, with no extra changes while the loop
  // was dispatching.
  EXPECT_EQ(captures, (std::vector<HWND>{w, nullptr}));
}

TEST_F(WmTest, DisabledWindowsGetNoInputButSendMessageReachesThem) {
  HWND w = Make(WS_VISIBLE, nullptr, 0, 0, 100, 100);
  SetFocus(w);
  EXPECT_EQ(GetFocus(), w);
  Pump();
  EXPECT_FALSE(EnableWindow(w, FALSE)) << "answers whether it was disabled";
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_EQ(TessMouseEvent(WM_LBUTTONDOWN, 10, 10), nullptr);
  EXPECT_EQ(TessKeyEvent(VK_DOWN, TRUE), nullptr);
  // Clears what focusing and disabling logged. If the refused click or key had been queued anyway,
  // the Pump below would deliver it and break the count of one.
  Log().clear();
  EXPECT_EQ(SendMessage(w, WM_USER + 24, 0, 0), 0);
  Pump();
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_USER + 24));
  // The answer is the state before the call, so enabling a disabled window gives TRUE, just as
  // disabling an enabled one gave FALSE.
  EXPECT_TRUE(EnableWindow(w, TRUE));
  SetFocus(w);
  EXPECT_EQ(TessKeyEvent(VK_NEXT, TRUE), w);
  TessKeyEvent(VK_NEXT, FALSE);
  Pump();
  auto keys = Of(w, WM_KEYDOWN);
  // Only VK_NEXT may appear: the VK_DOWN pressed while the window was disabled is lost, not held
  // back until it is enabled.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_NEXT));
}

// ---- Cursor and keys ------------------------------------------------------------------------

TEST_F(WmTest, CursorAndButtonCanBeScriptedPerCall) {
  static int calls;
  calls = 0;
  struct Script {
    static BOOL Cursor(void*, POINT* pt) {
      ++calls;
      *pt = POINT{calls * 10, calls * 20};
      return TRUE;
    }
    // The button follows the number of cursor reads: down after the first and second, up from the
    // third. That lets a polling loop see a drag finish without any real input.
    static int Key(void*, int vk) { return vk == VK_LBUTTON ? (calls < 3 ? 1 : 0) : -1; }
  };
  TessSetInputScript(Script::Cursor, Script::Key, nullptr);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 10);
  // The result is a signed 16-bit value, so a set high bit makes it negative.
  EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0) << "high bit while down";
  GetCursorPos(&p);
  EXPECT_EQ(p.y, 40);
  GetCursorPos(&p);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  TessSetInputScript(nullptr, nullptr, nullptr);
  GetCursorPos(&p);
  // The third scripted read gave (30,60). Removing the script does not bring back an earlier
  // position.
  EXPECT_EQ(p.x, 30) << "the scripted position stays";
  SetCursorPos(7, 8);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 7);
  TessSetKeyState(VK_LBUTTON, TRUE);
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  TessSetKeyState(VK_LBUTTON, FALSE);
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
}

TEST_F(WmTest, CursorShapesAndDisplayCount) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  ASSERT_TRUE(arrow && wait);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(TessGetCursorId(wait), 32514);
  // An unknown system cursor number gives null rather than falling back to the arrow.
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  // Sets a known previous cursor before tracing starts, so the first traced change is exactly
  // arrow to wait.
  SetCursor(arrow);
  TessTraceClear();
  TessTraceEnable(TRUE);
  EXPECT_EQ(SetCursor(wait), arrow) << "answers the previous cursor";
  EXPECT_EQ(GetCursor(), wait);
  SetCursor(arrow);
  TessTraceEnable(FALSE);
  ASSERT_EQ(TessTraceCount(), 2);
  TessTraceEvent e;
  TessTraceGet(0, &e);
  EXPECT_EQ(e.kind, TESS_TRACE_CURSOR);
  // A cursor event carries the new cursor's number in wParam and the replaced one's in lParam.
  EXPECT_EQ(e.wParam, 32514u);
  EXPECT_EQ(e.lParam, 32512);
  // The count is compared with its current value, since nothing here sets it to a known start.
  int base = TessGetShowCursorCount();
  EXPECT_EQ(ShowCursor(TRUE), base + 1);
  EXPECT_EQ(ShowCursor(FALSE), base);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 400);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 300);
}

// ---- ScrollWindow ---------------------------------------------------------------------------

TEST_F(WmTest, ScrollWindowMovesPixelsAndTheUpdateRegion) {
  struct Case {
    const char* name;
    int dx, dy;
    bool useRects;           // scroll and clip below y = 20, else the whole client
    POINT markNow, markWas;  // the black mark at (10,50)-(20,60) moves to markNow
    RECT uncovered, pendingMoved;
  } cases[] = {
      {"up inside a rectangle",
       0,
       -10,
       true,
       {15, 45},
       {15, 55},
       {0, 90, 100, 100},
       {0, 70, 10, 80}},
      {"right, whole client", 30, 0, false, {45, 55}, {15, 55}, {0, 0, 30, 100}, {30, 80, 40, 90}},
  };
  for (const Case& c : cases) {
    HWND w = Make(WS_VISIBLE, nullptr, 0, 0, 100, 100);
    // Empties the update region left by creation. Otherwise the whole client would still be
    // pending and the exact comparison below could not hold.
    Pump();
    HDC dc = GetDC(w);
    RECT mark{10, 50, 20, 60};
    // Drawn directly, outside WM_PAINT, so nothing can redraw the mark. If a later repaint touched
    // its new place, it would turn white.
    FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);
    RECT pending{0, 80, 10, 90};
    // Invalidated without erasing, so the erase flag read after the scroll can only come from the
    // uncovered strip.
    InvalidateRect(w, &pending, FALSE);
    RECT area{0, 20, 100, 100};
    ScrollWindow(w, c.dx, c.dy, c.useRects ? &area : nullptr, c.useRects ? &area : nullptr);
    RECT rects[16];
    BOOL erase = FALSE;
    int n = TessGetUpdateRegion(w, rects, 16, &erase);
    // The loop below reads n entries from an array of 16, so a larger count has to stop the test
    // here.
    ASSERT_LE(n, 16);
    EXPECT_TRUE(erase) << c.name << ": the uncovered strip is erased";
    // The region is exactly the uncovered strip plus the pending rectangle, moved.
    int wrong = 0;
    // The region may be split into rectangles in more than one way, so membership is compared
    // pixel by pixel. In the first case this also proves that the pending rectangle left its old
    // place, y 80 to 89.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        POINT p{x, y};
        bool in = false;
        for (int i = 0; i < n; ++i) in |= PtInRect(&rects[i], p) != FALSE;
        bool want = PtInRect(&c.uncovered, p) || PtInRect(&c.pendingMoved, p);
        wrong += in != want;
      }
    EXPECT_EQ(wrong, 0) << c.name;
    DWORD px = 0;
    // Read before Pump, so the black pixel must have been moved by ScrollWindow itself, not by a
    // repaint.
    TessReadWindowPixels(w, c.markNow.x, c.markNow.y, 1, 1, &px);
    EXPECT_EQ(px, 0x000000u) << c.name << ": the mark moved";
    // The repaint erases what was uncovered and leaves the moved pixels alone.
    Pump();
    TessReadWindowPixels(w, c.markNow.x, c.markNow.y, 1, 1, &px);
    EXPECT_EQ(px, 0x000000u) << c.name;
    TessReadWindowPixels(w, c.markWas.x, c.markWas.y, 1, 1, &px);
    // In the first case white pixels from 10 lines below were moved over the old mark; in the
    // second it lies in the uncovered strip, and only the erase in Pump makes it white.
    EXPECT_EQ(px, 0xFFFFFFu) << c.name;
    DestroyWindow(w);
    made.clear();
  }
}

}  // namespace
