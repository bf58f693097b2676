// Window manager: classes, creation and destruction, window memory, the message queue, the
// painting cycle and message boxes.
#include <cstring>
#include <string>

#include "wm_fixture.h"

// Drives a Win32-style window API from a test window procedure and checks which messages arrive,
// in what order and with what results. Each WmTest case sets up NextBehaviour before creating a
// window, or edits Behaviours() for an existing one, then acts and reads back what the procedure
// received through Log and Of. Creation leaves traffic of its own, so cases that count messages
// call Drain or Pump and clear the log before the step they measure. Tess calls expose state the
// API itself doesn't show, such as update regions, pixels, recorded boxes and the trace. The hooks
// capture nothing, so whatever they share with a test body is a static local.
extern "C" int MsgBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

namespace {

// ---- Classes --------------------------------------------------------------------------------

TEST_F(WmTest, ClassKeepsItsAttributesAndNamesCompareIgnoringCase) {
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = TestProc;
  // Six extra bytes, the same amount that a word at offset 0 followed by a long at offset 2 takes
  // up.
  wc.cbWndExtra = 6;
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = "ZKGraph";  // names no resource: not an error
  wc.lpszClassName = "ZokClassTest";
  ASSERT_TRUE(RegisterClass(&wc));
  EXPECT_FALSE(RegisterClass(&wc)) << "a second class of the same name";
  // Only the name pointer changes, so the refusal can come from nothing but the name. From here on
  // wc holds the upper-case spelling.
  wc.lpszClassName = "ZOKCLASSTEST";
  EXPECT_FALSE(RegisterClass(&wc)) << "names compare ignoring case";

  WNDCLASS got{};
  // Looked up in a third spelling, so the lookup must ignore case just as registration does.
  ASSERT_TRUE(GetClassInfo(nullptr, "zokclasstest", &got));
  EXPECT_EQ(got.style, static_cast<UINT>(CS_GLOBALCLASS | CS_BYTEALIGNWINDOW));
  EXPECT_EQ(got.cbWndExtra, 6);
  EXPECT_EQ(got.hIcon, wc.hIcon);
  EXPECT_EQ(got.hCursor, wc.hCursor);
  EXPECT_EQ(got.hbrBackground, wc.hbrBackground);
  EXPECT_STREQ(got.lpszMenuName, "ZKGraph");
  // 32512 is the documented number of both IDC_ARROW and IDI_APPLICATION, so the handles still
  // lead back to the stock resources they were loaded from.
  EXPECT_EQ(TessGetCursorId(got.hCursor), 32512);
  EXPECT_EQ(TessGetIconId(got.hIcon), 32512);

  HWND w = CreateWindow("zOkClAsStEsT", "", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                        nullptr);
  ASSERT_TRUE(w);
  // The order matters: unregistering has to fail while w exists and succeed once it is destroyed.
  // After that neither the lookup nor CreateWindow may find the name.
  EXPECT_FALSE(UnregisterClass("ZokClassTest", nullptr)) << "a window still uses it";
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClass("ZokClassTest", nullptr));
  EXPECT_FALSE(GetClassInfo(nullptr, "ZokClassTest", &got));
  EXPECT_FALSE(CreateWindow("ZokClassTest", "", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr));
}

// ---- Creation and destruction ---------------------------------------------------------------

TEST_F(WmTest, CreationDeliversCreateStructThenSize) {
  // Static because the hook captures nothing. The structure is copied during WM_CREATE and
  // examined after CreateWindow has returned.
  static CREATESTRUCT seen;
  NextBehaviour().hook = [](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
    if (msg == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCT*>(l);
    // -2 is what the hooks in these tests return for a message they don't answer themselves.
    return -2;
  };
  int param = 7;
  HWND w = CreateWindow(TestClass(), "name", WS_VISIBLE | WS_BORDER, 5, 6, 100, 80, nullptr,
                        nullptr, nullptr, &param);
  ASSERT_TRUE(w);
  // This window wasn't created through Make, so it is entered in made by hand.
  made.push_back(w);
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.x, 5);
  EXPECT_EQ(seen.y, 6);
  EXPECT_EQ(seen.cx, 100);
  EXPECT_EQ(seen.cy, 80);
  EXPECT_STREQ(seen.lpszName, "name");

  // Guards the Log()[0] access below, and requires at least one message besides WM_CREATE.
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_CREATE));
  auto sizes = Of(w, WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  // The border takes one pixel from each side: 100 - 2 = 98 wide and 80 - 2 = 78 high. WM_SIZE
  // carries the client size, while CREATESTRUCT carried the full 100 by 80.
  EXPECT_EQ(LOWORD(sizes[0].lParam), 98) << "the 1-pixel border is outside the client";
  EXPECT_EQ(HIWORD(sizes[0].lParam), 78);

  RECT wr, cr;
  GetWindowRect(w, &wr);
  GetClientRect(w, &cr);
  EXPECT_EQ(wr.left, 5);
  EXPECT_EQ(wr.top, 6);
  // Window rectangles are in screen coordinates with an exclusive right edge: 5 + 100 = 105. The
  // client rectangle starts at 0, so its right edge equals its width.
  EXPECT_EQ(wr.right, 105);
  EXPECT_EQ(cr.right, 98);
  EXPECT_EQ(cr.bottom, 78);
  POINT p{0, 0};
  ClientToScreen(w, &p);
  EXPECT_EQ(p.x, 6) << "window origin + 1 (border)";
  EXPECT_EQ(p.y, 7);
  // Converts the point just produced, so both directions have to agree on the border offset: 5 + 1
  // = 6, and back to 0.
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(WmTest, CreateAnsweringMinusOneFailsWithoutDestroy) {
  NextBehaviour().createResult = -1;
  HWND w = Make();
  EXPECT_EQ(w, nullptr);
  ASSERT_FALSE(Log().empty());
  // CreateWindow answered NULL, so the log is the one place where the handle of the half-made
  // window can still be found.
  HWND half = Log()[0].hwnd;
  EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_CREATE));
  EXPECT_TRUE(Of(half, WM_DESTROY).empty()) << "the half-made window gets no WM_DESTROY";
  EXPECT_FALSE(IsWindow(half));
  // Measured right before the send, because a result of 0 alone wouldn't tell a dead handle from a
  // procedure that ran and answered 0.
  size_t before = Log().size();
  EXPECT_EQ(SendMessage(half, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(Log().size(), before) << "no procedure runs for a freed handle";
}

// Creation that fails after the window made a child, or that destroys the window itself:
// CreateWindow answers NULL and nothing is left behind.
TEST_F(WmTest, FailedCreationLeavesNothingBehind) {
  struct Case {
    const char* name;
    bool destroySelf;  // else: make a child, then answer -1
  } cases[] = {{"child then -1", false}, {"DestroyWindow inside WM_CREATE", true}};
  for (const Case& c : cases) {
    static bool destroySelf;
    static HWND child;
    // The statics are set again in each pass, since they keep their values from the pass before.
    destroySelf = c.destroySelf;
    child = nullptr;
    NextBehaviour().hook = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg != WM_CREATE) return -2;
      if (destroySelf) {
        // The window dies inside its own WM_CREATE. The hook then returns 0, which would normally
        // mean success, so CreateWindow has to notice the dead handle by itself.
        DestroyWindow(hwnd);
        return 0;
      }
      // Both hooks are cleared before the child is made. Otherwise the child's WM_CREATE could
      // come back into this hook, make another child and answer -1 as well.
      Behaviours()[hwnd].hook = nullptr;
      NextBehaviour().hook = nullptr;
      child = CreateWindow(TestClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, hwnd, nullptr,
                           nullptr, nullptr);
      return -1;
    };
    // Emptied so that entry 0 belongs to the window of this pass, whose handle is read from there.
    Log().clear();
    EXPECT_EQ(Make(), nullptr) << c.name;
    HWND self = Log().at(0).hwnd;
    EXPECT_FALSE(IsWindow(self)) << c.name;
    // A window that destroys itself gets its one WM_DESTROY; a window refused with -1 gets none.
    EXPECT_EQ(Of(self, WM_DESTROY).size(), c.destroySelf ? 1u : 0u) << c.name;
    if (!c.destroySelf) {
      ASSERT_TRUE(child) << c.name;
      EXPECT_FALSE(IsWindow(child)) << c.name;
      // The child was fully created, so it gets a regular WM_DESTROY even though its half-made
      // parent does not.
      EXPECT_EQ(Of(child, WM_DESTROY).size(), 1u) << c.name;
    }
    // Reset so that this pass's hook doesn't carry over to windows made later.
    NextBehaviour() = Behaviour{};
  }
}

TEST_F(WmTest, DestroySendsDestroyToChildrenFirstAndInvalidatesHandles) {
  HWND parent = Make();
  HWND a = Make(WS_CHILD | WS_VISIBLE, parent, 0, 0, 50, 50);
  HWND b = Make(WS_CHILD | WS_VISIBLE, parent, 60, 0, 50, 50);
  HWND grand = Make(WS_CHILD | WS_VISIBLE, a, 0, 0, 10, 10);
  ASSERT_TRUE(parent && a && b && grand);
  EXPECT_EQ(GetParent(a), parent);
  // Creation messages are dropped so that the log holds the teardown alone.
  Log().clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<HWND> order;
  for (const Received& r : Log())
    if (r.msg == WM_DESTROY) order.push_back(r.hwnd);
  // Children go before their parent and siblings in creation order. Destroying parent visits a,
  // whose own child grand goes first, then a itself, then b, and parent last.
  EXPECT_EQ(order, (std::vector<HWND>{grand, a, b, parent}));
  // Every handle of the tree must be dead, not just the one passed to DestroyWindow: sending
  // answers 0 and posting is refused.
  for (HWND h : {parent, a, b, grand}) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  }
  EXPECT_FALSE(DestroyWindow(parent));
}

// A modal loop inside the window procedure dispatches the host's request to destroy that very
// window: the procedure must be able to finish, with the handle dead, and no object freed
// under it.
TEST_F(WmTest, DestroyWhileTheProcedureIsOnTheStack) {
  static HWND viewer;
  // The starting values, true and -1, are the opposite of what the test expects, so a hook that
  // never reaches the lines after the loop makes the test fail.
  static bool afterLoopIsWindow = true;
  static LONG_PTR afterLoopSlot = -1;
  HWND host = Make();
  // The host destroys the viewer on request. The request arrives through the queue, so it is
  // served by the loop running inside the viewer's own procedure.
  Behaviours()[host].hook = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 2) return DestroyWindow(viewer);
    return -2;
  };
  NextBehaviour().hook = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_USER + 1) return -2;
    // A nonzero value goes in first, so that reading 0 after the loop shows the slot is out of
    // reach and not merely unset.
    SetWindowLong(hwnd, 2, 1234);
    PostMessage(GetParent(hwnd), WM_USER + 2, 0, 0);
    // Dispatches the posted request to the host, which destroys hwnd while this call is still
    // running. Everything below works with a dead handle.
    Pump();
    afterLoopIsWindow = IsWindow(hwnd);
    afterLoopSlot = GetWindowLong(hwnd, 2);
    InvalidateRect(hwnd, nullptr, TRUE);  // harmless on a dead handle
    return 5;
  };
  viewer = Make(WS_CHILD | WS_VISIBLE, host, 0, 0, 50, 50);
  ASSERT_TRUE(viewer);
  // The 5 has to reach the sender even though the window died before its procedure returned.
  EXPECT_EQ(SendMessage(viewer, WM_USER + 1, 0, 0), 5);
  EXPECT_FALSE(afterLoopIsWindow);
  EXPECT_EQ(afterLoopSlot, 0);
  EXPECT_EQ(Of(viewer, WM_DESTROY).size(), 1u);
  EXPECT_FALSE(IsWindow(viewer));
  // Destroying the child must not take the parent that asked for it.
  EXPECT_TRUE(IsWindow(host));
}

// ---- Window memory --------------------------------------------------------------------------

TEST_F(WmTest, WindowSlotsHoldNativeValuesAndCheckOffsets) {
  HWND w = Make();
  int object = 0;
  // This value needs 57 bits, so it survives only if a word slot is as wide as a native pointer
  // and not 16 bits.
  const UINT_PTR big = static_cast<UINT_PTR>(0x123456789abcdefULL);
  EXPECT_EQ(SetWindowWord(w, 0, big), 0u);
  EXPECT_EQ(GetWindowWord(w, 0), big);
  // The setters answer the previous value: 0 for a slot never written, and the pointer when 9
  // replaces it.
  EXPECT_EQ(SetWindowLong(w, 2, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLong(w, 2), reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(SetWindowLong(w, 2, 9), reinterpret_cast<LONG_PTR>(&object)) << "answers the old";
  // Offsets still follow the 16-bit layout, with a word at 0 and a long at 2. The table tries an
  // odd offset, negative ones, ones past the slots, and each valid offset with the wrong kind of
  // access.
  struct Bad {
    int offset;
    bool word;
  } bad[] = {{1, true}, {2, true}, {-1, true}, {0, false}, {4, false}, {6, false}, {-2, false}};
  for (const Bad& b : bad) {
    if (b.word) {
      EXPECT_EQ(SetWindowWord(w, b.offset, 5), 0u) << b.offset;
      EXPECT_EQ(GetWindowWord(w, b.offset), 0u) << b.offset;
    } else {
      EXPECT_EQ(SetWindowLong(w, b.offset, 5), 0) << b.offset;
      EXPECT_EQ(GetWindowLong(w, b.offset), 0) << b.offset;
    }
  }
  EXPECT_EQ(GetWindowWord(w, 0), big) << "refused offsets changed nothing";

  // A class that reserved only 2 bytes has word 0 but no long 2.
  WNDCLASS wc{};
  wc.lpfnWndProc = TestProc;
  // A long at offset 2 would cover bytes 2 to 5 and so needs six extra bytes. With two, the write
  // is refused and the read answers 0.
  wc.cbWndExtra = 2;
  wc.lpszClassName = "TessSlotsTwo";
  RegisterClass(&wc);
  HWND small =
      CreateWindow("TessSlotsTwo", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(small);
  made.push_back(small);
  SetWindowWord(small, 0, 3);
  EXPECT_EQ(GetWindowWord(small, 0), 3u);
  EXPECT_EQ(SetWindowLong(small, 2, 4), 0);
  EXPECT_EQ(GetWindowLong(small, 2), 0);
}

// ---- The queue ------------------------------------------------------------------------------

TEST_F(WmTest, PostedMessagesComeInOrderAndPeekDrainsThem) {
  HWND w = Make();
  // Clears what creation left pending, so the queue length below counts just the five posts.
  Drain();
  // wParam and lParam get different values, i and i * 100, so a swap or a lost parameter would
  // show up as well as a wrong order.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PostMessage(w, WM_USER + 10, i, i * 100));
  EXPECT_EQ(TessGetQueueLength(), 5);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_EQ(TessGetQueueLength(), 5) << "PM_NOREMOVE leaves it";
  Log().clear();
  // Pump answers the number of messages it dispatched. Exactly 5 also shows that the earlier peek
  // neither removed nor duplicated the first one.
  EXPECT_EQ(Pump(), 5);
  auto got = Of(w, WM_USER + 10);
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(got[static_cast<size_t>(i)].lParam, i * 100);
  }
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WmTest, GetMessageEndsWithQuitOrWhenNothingCanCome) {
  HWND w = Make();
  Drain();
  PostMessage(w, WM_USER, 1, 0);
  // Quit is requested while a message is still queued. The queued message comes first, and only
  // then does GetMessage answer FALSE with the exit code in wParam.
  PostQuitMessage(3);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // No host hook and nothing queued: the loop ends instead of waiting forever.
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 0u);

  // A host hook brings an event in while GetMessage waits, then has nothing more.
  static HWND target;
  static int waits;
  target = w;
  // Reset explicitly because a static keeps its value if the test is repeated in the same process.
  waits = 0;
  TessSetEventHook(
      [](void*, BOOL wait) -> BOOL {
        // With wait FALSE the caller is merely polling. Answering FALSE there leaves waits
        // unchanged, so it counts blocking calls alone.
        if (!wait) return FALSE;
        if (++waits == 1) {
          // The first wait posts a message and answers TRUE, so GetMessage looks at the queue
          // again and finds it.
          PostMessage(target, WM_USER + 3, 0, 0);
          return TRUE;
        }
        return FALSE;
      },
      nullptr);
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  // One wait brought the event and the next brought nothing, which ended the second GetMessage. A
  // higher count would mean it kept asking after a FALSE.
  EXPECT_EQ(waits, 2);
}

// ---- Painting -------------------------------------------------------------------------------

TEST_F(WmTest, PaintIsSynthesisedLastAndStaysUntilValidated) {
  HWND w = Make();
  Drain();
  // Invalidated before the post on purpose: the posted message still has to come out first,
  // because a paint is made from the update region once the queue is empty.
  InvalidateRect(w, nullptr, TRUE);
  PostMessage(w, WM_USER + 5, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5)) << "a paint waits for an empty queue";
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(m.hwnd, w);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT)) << "PM_REMOVE does not remove a paint";
  // A message that arrives while a paint is still pending goes ahead of it too.
  PostMessage(w, WM_USER + 6, 0, 0);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 6));
  Log().clear();
  // One dispatched message, though two are logged: WM_ERASEBKGND is sent from within BeginPaint
  // and never passes through the queue.
  EXPECT_EQ(Pump(), 1);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(Log()[1].msg, static_cast<UINT>(WM_ERASEBKGND)) << "erased inside BeginPaint";
  EXPECT_NE(Log()[1].wParam, 0u) << "with the paint DC";
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "validated: the paint is gone";
  EXPECT_EQ(TessGetUnvalidatedPaintCount(w, nullptr), 0);
}

// Hidden windows keep their region but get no paint until they are shown; parents paint
// before their children.
TEST_F(WmTest, PaintsGoToShownWindowsParentsFirst) {
  HWND host = Make(WS_VISIBLE, nullptr, 0, 0, 200, 200);
  // Created without WS_VISIBLE and before its sibling, so its absence from the paint order comes
  // from being hidden and not from its place.
  HWND hidden = Make(WS_CHILD, host, 0, 0, 50, 50);
  HWND shown = Make(WS_CHILD | WS_VISIBLE, host, 60, 0, 50, 50);
  ASSERT_TRUE(hidden && shown);
  Log().clear();
  Pump();
  std::vector<HWND> order;
  for (const Received& r : Log())
    if (r.msg == WM_PAINT) order.push_back(r.hwnd);
  EXPECT_EQ(order, (std::vector<HWND>{host, shown}));
  InvalidateRect(hidden, nullptr, FALSE);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "a hidden window is not painted";
  // The region is kept as one rectangle although no paint is produced for it.
  EXPECT_EQ(TessGetUpdateRegion(hidden, nullptr, 0, nullptr), 1);
  // The region was invalidated with erase FALSE, so the WM_ERASEBKGND counted below must come from
  // showing the window.
  ShowWindow(hidden, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(hidden));
  Log().clear();
  Pump();
  EXPECT_EQ(Of(hidden, WM_PAINT).size(), 1u);
  EXPECT_EQ(Of(hidden, WM_ERASEBKGND).size(), 1u) << "showing erases";
  ShowWindow(host, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(shown)) << "hidden with its parent";
}

TEST_F(WmTest, ClipChildrenKeepsTheParentsEraseOffItsChildren) {
  // childPixel is the colour expected in the child after the host alone is invalidated: white
  // where the host's erase covers it, black where WS_CLIPCHILDREN keeps the erase out.
  struct Case {
    DWORD hostStyle;
    DWORD childPixel;
  } cases[] = {{WS_VISIBLE, 0xFFFFFF}, {WS_VISIBLE | WS_CLIPCHILDREN, 0x000000}};
  for (const Case& c : cases) {
    HWND host = Make(c.hostStyle, nullptr, 0, 0, 200, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, host, 50, 50, 50, 50);
    Pump();
    HDC dc = GetDC(child);
    RECT all{0, 0, 50, 50};
    // Blackens the whole 50 by 50 child, so a white pixel later can only come from an erase after
    // this point.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, dc);
    InvalidateRect(host, nullptr, TRUE);
    Pump();
    // Starts as neither black nor white, so a read that stored nothing couldn't pass for a result.
    DWORD px = 1;
    ASSERT_TRUE(TessReadWindowPixels(child, 10, 10, 1, 1, &px));
    EXPECT_EQ(px, c.childPixel) << std::hex << c.hostStyle;
    // Showing the parent again repaints the child as well.
    ShowWindow(host, SW_HIDE);
    ShowWindow(host, SW_SHOW);
    EXPECT_EQ(TessGetUpdateRegion(child, nullptr, 0, nullptr), 1);
    Pump();
    ASSERT_TRUE(TessReadWindowPixels(child, 10, 10, 1, 1, &px));
    EXPECT_EQ(px, 0xFFFFFFu);
    // Destroying the host takes the child with it, so made is emptied rather than left holding
    // dead handles into the next pass.
    DestroyWindow(host);
    made.clear();
  }
}

TEST_F(WmTest, EraseFlagAccumulatesAndDecidesTheErase) {
  // Two invalidations share one erase flag. A later TRUE sets it, and a later FALSE doesn't take
  // it back, as the third case shows.
  struct Case {
    BOOL first, second;
    bool erased;
  } cases[] = {{FALSE, FALSE, false}, {FALSE, TRUE, true}, {TRUE, FALSE, true}};
  HWND w = Make();
  for (const Case& c : cases) {
    // Each pass starts without a pending region, or the two rectangles and the flag of the
    // previous pass would be mixed in.
    Drain();
    // The rectangles don't touch, so the region reports two of them, while GetUpdateRect answers
    // one bounding box from 0,0 to 60,60.
    RECT a{0, 0, 10, 10}, b{50, 50, 60, 60};
    InvalidateRect(w, &a, c.first);
    InvalidateRect(w, &b, c.second);
    BOOL erase = FALSE;
    RECT rects[8];
    EXPECT_EQ(TessGetUpdateRegion(w, rects, 8, &erase), 2);
    EXPECT_EQ(erase != FALSE, c.erased);
    RECT bounds;
    EXPECT_TRUE(GetUpdateRect(w, &bounds, FALSE));
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.bottom, 60);
    Log().clear();
    Pump();
    EXPECT_EQ(Of(w, WM_ERASEBKGND).size(), c.erased ? 1u : 0u) << c.first << c.second;
  }
}

TEST_F(WmTest, DefaultEraseFillsWithTheClassBrush) {
  HWND w = Make();
  // Lets the first paint and its erase happen now; left pending, they would wipe out the black
  // drawn next.
  Pump();
  HDC dc = GetDC(w);
  RECT r{0, 0, 30, 30};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(w, dc);
  DWORD px = 0;
  ASSERT_TRUE(TessReadWindowPixels(w, 5, 5, 1, 1, &px));
  // Without black confirmed here, the white read further down would prove nothing.
  ASSERT_EQ(px, 0x000000u);
  InvalidateRect(w, &r, TRUE);
  Pump();
  ASSERT_TRUE(TessReadWindowPixels(w, 5, 5, 1, 1, &px));
  EXPECT_EQ(px, 0xFFFFFFu) << "COLOR_WINDOW + 1 is white";
}

TEST_F(WmTest, NonValidatingPaintIsCountedAndDoesNotHang) {
  // Makes the procedure handle WM_PAINT without validating, so the region stays and the paint
  // keeps coming back.
  NextBehaviour().validatePaint = false;
  HWND w = Make();
  Drain();
  // Paints from creation may already have been counted, so the counters restart before the
  // measured invalidation.
  TessResetPaintCounts(w);
  InvalidateRect(w, nullptr, FALSE);
  Log().clear();
  int delivered = Pump(100);
  EXPECT_EQ(delivered, TESS_PAINT_REPEAT_LIMIT);
  EXPECT_EQ(Of(w, WM_PAINT).size(), static_cast<size_t>(TESS_PAINT_REPEAT_LIMIT));
  // After TESS_PAINT_REPEAT_LIMIT fruitless paints the region is given up once, which forced
  // reports as 1. That lets the loop end, and the final peek finds no paint.
  int forced = 0;
  EXPECT_EQ(TessGetUnvalidatedPaintCount(w, &forced), TESS_PAINT_REPEAT_LIMIT);
  EXPECT_EQ(forced, 1);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WmTest, ValidationAndUpdateWindow) {
  HWND w = Make();
  Drain();
  // mid spans the full height, so validating it cuts the region into strips 0 to 20 and 80 to 100.
  // Each is 20 by 100, together 40 * 100.
  RECT all{0, 0, 100, 100}, mid{20, 0, 80, 100};
  InvalidateRect(w, &all, FALSE);
  ValidateRect(w, &mid);
  RECT rects[8];
  int n = TessGetUpdateRegion(w, rects, 8, nullptr);
  ASSERT_EQ(n, 2) << "the two sides remain";
  int area = 0;
  for (int i = 0; i < n; ++i)
    area += (rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
  EXPECT_EQ(area, 40 * 100);
  // Overlapping invalidations keep disjoint rectangles.
  RECT over{10, 10, 30, 30};
  InvalidateRect(w, &over, FALSE);
  // Columns 10 to 20 of the new rectangle already lie in the left strip, so just 10 by 20 is
  // added. The sum would come out larger if rectangles overlapped, since the shared part would
  // count twice.
  n = TessGetUpdateRegion(w, rects, 8, nullptr);
  area = 0;
  for (int i = 0; i < n; ++i)
    area += (rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
  EXPECT_EQ(area, 40 * 100 + 10 * 20);

  Log().clear();
  // No message loop runs here, so the logged paint must have been sent directly to the procedure.
  UpdateWindow(w);
  EXPECT_EQ(Of(w, WM_PAINT).size(), 1u) << "sent at once";
  EXPECT_EQ(TessGetUpdateRegion(w, nullptr, 0, nullptr), 0);
  UpdateWindow(w);
  EXPECT_EQ(Of(w, WM_PAINT).size(), 1u) << "nothing to paint: nothing sent";

  InvalidateRect(w, nullptr, TRUE);
  // A null rectangle validates the whole window, so the paint that was due never appears.
  ValidateRect(w, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WmTest, BeginPaintHandsTheRegionOverAndValidates) {
  static PAINTSTRUCT ps;
  static int eraseCalls;
  eraseCalls = 0;
  NextBehaviour().hook = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_ERASEBKGND) {
      ++eraseCalls;
      return 0;  // not erased: BeginPaint tells the painter to erase
    }
    if (msg != WM_PAINT) return -2;
    // The hook answers WM_PAINT itself, so the BeginPaint and EndPaint pair here is the one that
    // validates the region and releases the DC.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  };
  HWND w = Make();
  Drain();
  RECT r{10, 20, 30, 40};
  InvalidateRect(w, &r, TRUE);
  Pump();
  // The erase was asked for once. Because the hook answered 0, fErase stays set and leaves the
  // erasing to the painter.
  EXPECT_EQ(eraseCalls, 1);
  EXPECT_TRUE(ps.fErase);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.top, 20);
  EXPECT_EQ(ps.rcPaint.right, 30);
  EXPECT_EQ(ps.rcPaint.bottom, 40);
  EXPECT_EQ(TessGetUpdateRegion(w, nullptr, 0, nullptr), 0);
  EXPECT_EQ(TessGetGdiObjectCount(OBJ_DC), 0) << "EndPaint released the DC";
}

// ---- Message boxes --------------------------------------------------------------------------

TEST_F(WmTest, MessageBoxWithoutHookPrintsAndAnswersOk) {
  // Drops earlier records, so the count of 1 and index 0 refer to the box opened below.
  TessClearMessageBoxes();
  HWND w = Make();
  // Without a hook the box is written to stderr. The capture has to be ended by GetCapturedStderr
  // before another one can start.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(w, "Error dithering image", "Error", MB_ICONSTOP), IDOK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error"), std::string::npos);
  EXPECT_NE(err.find("Error dithering image"), std::string::npos);
  ASSERT_EQ(TessGetMessageBoxCount(), 1);
  TessMessageBoxRecord b{};
  ASSERT_TRUE(TessGetMessageBox(0, &b));
  EXPECT_EQ(b.owner, w);
  EXPECT_STREQ(b.text, "Error dithering image");
  EXPECT_STREQ(b.caption, "Error");
  EXPECT_EQ(b.style, static_cast<UINT>(MB_ICONSTOP));
  // Tells this entry point apart from MsgBox, which is recorded with its own source value.
  EXPECT_EQ(b.source, TESS_BOX_MESSAGEBOX);
  EXPECT_EQ(b.result, IDOK);
}

// The box is modal for its caller, but messages keep flowing while it is open: the hook pumps
// the queue (a paint is delivered) before it answers.
TEST_F(WmTest, MsgBoxIsRecordedAndMessagesFlowWhileItIsOpen) {
  TessClearMessageBoxes();
  HWND w = Make();
  Drain();
  static HWND seenOwner;
  static int paintsDuringBox;
  paintsDuringBox = 0;
  TessSetMessageBoxHook(
      [](void* ctx, HWND owner, LPCSTR text, LPCSTR caption, UINT style) -> int {
        seenOwner = owner;
        HWND win = static_cast<HWND>(ctx);
        InvalidateRect(win, nullptr, FALSE);
        // The log isn't cleared here, so the paints delivered while the box is open are found as a
        // difference.
        size_t before = Of(win, WM_PAINT).size();
        Pump();
        paintsDuringBox = static_cast<int>(Of(win, WM_PAINT).size() - before);
        // Not the IDOK given when there is no hook, so the caller's result must have come from
        // here.
        return IDCANCEL;
      },
      w);
  const char text[] = "File offset must be less than or\n\requal to the file length.";
  EXPECT_EQ(MsgBox(w, text, "Error", 16), IDCANCEL);
  EXPECT_EQ(seenOwner, w);
  EXPECT_EQ(paintsDuringBox, 1);
  TessMessageBoxRecord b{};
  ASSERT_TRUE(TessGetMessageBox(TessGetMessageBoxCount() - 1, &b));
  // sizeof includes the terminating zero, so the comparison also catches a recorded text that runs
  // on past the end.
  EXPECT_EQ(std::memcmp(b.text, text, sizeof text), 0) << "bytes exact, LF then CR";
  EXPECT_EQ(b.source, TESS_BOX_MSGBOX);
  EXPECT_EQ(b.style, 16u);
  EXPECT_EQ(b.result, IDCANCEL);
}

TEST_F(WmTest, BeepsAreLogged) {
  TessClearBeeps();
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBeep(0);
  // An assertion rather than an expectation, because the two reads below need both entries to
  // exist.
  ASSERT_EQ(TessGetBeepCount(), 2);
  EXPECT_EQ(TessGetBeep(0), static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(TessGetBeep(1), 0u);
}

// ---- Trace ----------------------------------------------------------------------------------

TEST_F(WmTest, TraceRecordsSendsWithResultsInOrder) {
  NextBehaviour().hook = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
    // Sends a second message from inside the first, giving a nested pair with known results: 41
    // from the inner one and 41 + 1 = 42 from the outer.
    if (msg == WM_USER + 1) return SendMessage(hwnd, WM_USER + 2, 0, 0) + 1;
    if (msg == WM_USER + 2) return 41;
    return -2;
  };
  HWND w = Make();
  // Cleared and enabled after Make, so creation messages stay out of the trace.
  TessTraceClear();
  TessTraceEnable(TRUE);
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 7, 8), 42);
  // Never pumped: the trace records the act of posting, not the delivery.
  PostMessage(w, WM_USER + 3, 0, 0);
  EnableWindow(w, FALSE);
  EnableWindow(w, TRUE);
  TessTraceEnable(FALSE);
  std::vector<TessTraceEvent> ev;
  for (int i = 0; i < TessTraceCount(); ++i) {
    TessTraceEvent e;
    TessTraceGet(i, &e);
    // Leaves out the WM_ENABLE sends that accompany EnableWindow. What remains is two sends, one
    // post and two enable events.
    if (e.kind != TESS_TRACE_SEND || e.message != WM_ENABLE) ev.push_back(e);
  }
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].kind, TESS_TRACE_SEND);
  EXPECT_EQ(ev[0].message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(ev[0].wParam, 7u);
  EXPECT_EQ(ev[0].result, 42);
  // The outer send is listed first although the inner one finishes earlier, so its entry is made
  // on entry and its result filled in later. done marks that this has happened.
  EXPECT_TRUE(ev[0].done);
  EXPECT_EQ(ev[1].message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(ev[1].depth, 1) << "sent from inside the first";
  EXPECT_EQ(ev[1].result, 41);
  EXPECT_EQ(ev[2].kind, TESS_TRACE_POST);
  EXPECT_EQ(ev[3].kind, TESS_TRACE_ENABLE);
  // For enable events wParam holds the new state: 0 for the disabling call, 1 for the enabling
  // one.
  EXPECT_EQ(ev[3].wParam, 0u);
  EXPECT_EQ(ev[4].wParam, 1u);
}

// ---- Rectangles -----------------------------------------------------------------------------

TEST(Rects, ExclusiveEdges) {
  RECT a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{5, 5, 15, 15}, out;
  EXPECT_FALSE(IntersectRect(&out, &a, &b)) << "touching rectangles do not overlap";
  EXPECT_TRUE(IsRectEmpty(&out));
  EXPECT_TRUE(IntersectRect(&out, &a, &c));
  RECT want{5, 5, 10, 10};
  EXPECT_TRUE(EqualRect(&out, &want));
  // The right edge is excluded, so x = 10 is already outside while 9,9 is the last point inside.
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
  EXPECT_TRUE(PtInRect(&a, POINT{9, 9}));
  // Zero width makes it empty despite its height of 5. Were it counted, the union would still
  // equal a here, because it lies within a.
  RECT empty{3, 3, 3, 8};
  UnionRect(&out, &a, &empty);
  EXPECT_TRUE(EqualRect(&out, &a)) << "an empty operand does not count";
  UnionRect(&out, &a, &b);
  RECT both{0, 0, 20, 10};
  EXPECT_TRUE(EqualRect(&out, &both));
  // From {0,0,20,10} the offset gives {1,2,21,12}, and growing by 1 on each side gives
  // {0,1,22,13}.
  OffsetRect(&out, 1, 2);
  InflateRect(&out, 1, 1);
  RECT moved{0, 1, 22, 13};
  EXPECT_TRUE(EqualRect(&out, &moved));
}

}  // namespace
