// The viewers' shared plumbing, driven through a real window of a test class whose window
// procedure is frame::ViewerWindowProc.
#include "frame/view.h"

#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- A test viewer ------------------------------------------------------------------------

constexpr UINT kDestroyMe = WM_USER + 100;      // the handler destroys its own window
constexpr UINT kLoopUntilGone = WM_USER + 101;  // a drag-like loop; a posted kDestroyMe ends it
constexpr UINT kThrow = WM_USER + 102;
constexpr UINT kPing = WM_USER + 103;        // answers 7
constexpr UINT kPrint = WM_USER + 104;       // runs a print job of three pages on the DC in lParam
constexpr UINT kPrintBands = WM_USER + 105;  // draws every band of one page on the DC in lParam

// The per-window state handed to the callbacks below as an untyped pointer. kOps gives its size,
// and TestRelease frees what it owns but not the record itself.
struct TestRecord {
  HWND hWndView;
  // PrintJob gets the address of this flag. HM_CANCELPRINT clears it while the job is running, and
  // it must read 0 once the job is over.
  int16_t printflag;
  HGLOBAL hBuffer;  // owned: freed by release
  int handled;
};

// The ways TestCreate can end. FailHalfDone publishes the record first and then fails, so the
// clean-up must also cope with a record that the window already knows.
enum class CreateDoes { Succeed, Fail, Throw, FailHalfDone };
CreateDoes gCreate = CreateDoes::Succeed;
int gReleases = 0;
bool gEndAfterCancel = false;
// What the print loop saw and did.
int gPagesPrinted = 0;
// The host's side of printing: a message posted at every page from the abort procedure's drain.
UINT gPostAtPage = 0;

LRESULT TestCreate(HWND hwnd, void* record) {
  auto* r = static_cast<TestRecord*>(record);
  r->hWndView = hwnd;
  // Allocated before the outcome is chosen, so each failing case leaves a block behind that
  // TestRelease has to free. A missed release then shows up in the leak check of TearDown.
  r->hBuffer = GlobalAlloc(GMEM_FIXED, 64);
  switch (gCreate) {
    case CreateDoes::Succeed: return 0;
    case CreateDoes::Fail: return -1;
    case CreateDoes::Throw: throw std::bad_alloc();
    case CreateDoes::FailHalfDone: frame::Publish(hwnd, record); return -1;
  }
  return 0;
}

LRESULT TestHandle(HWND hwnd, void* record, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<TestRecord*>(record);
  r->handled++;
  switch (msg) {
    case kDestroyMe:
      DestroyWindow(hwnd);
      // The record is detached but still ours until this call returns.
      EXPECT_TRUE(frame::Gone(r));
      EXPECT_EQ(frame::RecordOf(hwnd), nullptr);
      // Writes to the record after the window is gone, on purpose: the record has to stay
      // allocated until this handler returns. The answer 5 also shows that the result still
      // reaches the sender.
      r->handled++;
      EXPECT_EQ(gReleases, 0);
      return 5;
    // The destroy message is posted, so it is dispatched from inside the drain and TestHandle runs
    // nested in itself. When the drain reports the window gone, the && skips the increment and the
    // answer is 0. If the window never went, the loop would give up and answer 100 instead of
    // hanging.
    case kLoopUntilGone: {
      PostMessage(hwnd, kDestroyMe, 0, 0);
      int rounds = 0;
      while (frame::DrainWhileAlive(r) && ++rounds < 100) {
      }
      return rounds;
    }
    case kThrow: throw std::runtime_error("escapes the handler");
    case kPing: return 7;
    case HM_CANCELPRINT: r->printflag = 0; return 0;
    case kPrint: {
      // The job is a local object with no explicit end call, so leaving this block ends it, on an
      // early break as well. The tests then expect the device context to be deleted exactly once,
      // even when the document could not be started.
      frame::PrintJob job(hwnd, r, &r->printflag, reinterpret_cast<HDC>(lParam), "Doc",
                          gEndAfterCancel);
      EXPECT_EQ(IsWindowEnabled(hwnd), FALSE);
      for (int page = 0; page < 3 && job.Going(); page++) {
        TextOut(job.Dc(), 0, 0, "page", 4);
        gPagesPrinted++;
        // Posted, not sent, so the message waits until the job drains the queue. A cancel posted
        // on page 0 is therefore seen before page 1 is drawn, and the count stays at 1.
        if (gPostAtPage != 0) PostMessage(hwnd, gPostAtPage, 0, 0);
        // NewPage is called between pages only: three pages take two calls, and the end of the
        // last page is left to the job.
        if (page < 2 && !job.NewPage()) break;
      }
      return 0;
    }
    case kPrintBands: {
      frame::PrintJob job(hwnd, r, &r->printflag, reinterpret_cast<HDC>(lParam), "Doc");
      RECT band;
      // NextBand both fills in the rectangle and decides whether to go on, so the loop needs no
      // band count and also ends when the job is cancelled.
      while (job.NextBand(&band)) {
        TextOut(job.Dc(), band.left, band.top, "band", 4);
        gPagesPrinted++;  // counts bands here
        if (gPostAtPage != 0) PostMessage(hwnd, gPostAtPage, 0, 0);
      }
      return 0;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Counts its calls, so tests can tell a missed release from a double one. The null check covers a
// buffer that could not be allocated in TestCreate.
void TestRelease(void* record) {
  auto* r = static_cast<TestRecord*>(record);
  if (r->hBuffer != nullptr) GlobalFree(r->hBuffer);
  gReleases++;
}

const frame::ViewerOps kOps = {sizeof(TestRecord), TestCreate, TestHandle, TestRelease, nullptr};

// Being noexcept, this procedure would end the program if an exception got through it. The tests
// that throw from create and from the handler therefore rely on ViewerWindowProc catching it
// first.
LRESULT TestViewerProc(HWND h, UINT m, WPARAM w, LPARAM l) noexcept {
  return frame::ViewerWindowProc(kOps, h, m, w, l);
}

// The host window: answers 1039 with gHostFont (nullptr: no font).
const LOGFONT* gHostFont = nullptr;
LRESULT HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == HM_GETFONT) return reinterpret_cast<LRESULT>(gHostFont);
  return DefWindowProc(h, m, w, l);
}

// A class name can be registered only once per process, while SetUp runs for each test, hence the
// static flag. It is set last, so a failed registration is tried again by the next test.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = TestViewerProc;
  wc.cbWndExtra = kViewerExtraBytes;
  wc.lpszClassName = "FRAMETESTVIEW";
  ASSERT_NE(RegisterClass(&wc), 0);
  wc.lpfnWndProc = HostProc;
  // The structure is reused, so the extra bytes asked for by the viewer class are reset; the host
  // window keeps no record.
  wc.cbWndExtra = 0;
  wc.lpszClassName = "FRAMETESTHOST";
  ASSERT_NE(RegisterClass(&wc), 0);
  done = true;
}

// The number means something only as a difference between two calls, as other live blocks are
// counted too.
DWORD LiveBlocks() {
  DWORD blocks = 0;
  uint64_t bytes = 0, allocations = 0;
  TessMemoryStats(&blocks, &bytes, &allocations);
  return blocks;
}

std::vector<std::string> gBoxTexts;
int RecordBox(void*, HWND, LPCSTR text, LPCSTR caption, UINT) {
  // Caption and text are joined, so one comparison such as "Error: busy" checks both.
  gBoxTexts.push_back(std::string(caption) + ": " + text);
  return IDOK;
}

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the block count is taken: what registration allocates outlives the test and
    // would otherwise look like a leak.
    RegisterOnce();
    gCreate = CreateDoes::Succeed;
    gReleases = 0;
    gPagesPrinted = 0;
    gPostAtPage = 0;
    gEndAfterCancel = false;
    gHostFont = nullptr;
    gBoxTexts.clear();
    TessSetMessageBoxHook(RecordBox, nullptr);
    // Taken before the host window is created, so the host's own memory must be gone again by the
    // end of TearDown.
    blocksBefore_ = LiveBlocks();
    host_ = CreateWindow("FRAMETESTHOST", "", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    // Destroying the host also destroys viewers a test left open, since they are its children. The
    // drain that follows clears messages still queued, and only then are records and blocks
    // counted.
    DestroyWindow(host_);
    frame::DrainMessages();
    TessSetMessageBoxHook(nullptr, nullptr);
    EXPECT_EQ(frame::LiveRecords(), 0);
    EXPECT_EQ(LiveBlocks(), blocksBefore_) << "a block leaked";
  }
  // Gives null when creation fails. The viewer is a child of host_, whose procedure answers the
  // font request.
  HWND MakeViewer() {
    return CreateWindow("FRAMETESTVIEW", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, host_, nullptr,
                        nullptr, nullptr);
  }
  HWND host_ = nullptr;
  DWORD blocksBefore_ = 0;
};

// ---- The record's lifetime ----------------------------------------------------------------

TEST_F(View, CreationThatFailsOrThrowsLeavesNothingBehind) {
  struct Case {
    CreateDoes does;
    bool created;
  } cases[] = {{CreateDoes::Succeed, true},
               {CreateDoes::Fail, false},
               {CreateDoes::Throw, false},
               {CreateDoes::FailHalfDone, false}};
  for (const Case& c : cases) {
    gCreate = c.does;
    // Reset for each case, so the count of 1 below belongs to this window alone. For a created
    // window the release comes from DestroyWindow, and for the failing cases from the creation
    // itself.
    gReleases = 0;
    HWND v = MakeViewer();
    EXPECT_EQ(v != nullptr, c.created) << static_cast<int>(c.does);
    if (v != nullptr) {
      EXPECT_NE(frame::RecordOf(v), nullptr);
      DestroyWindow(v);
    }
    // Whatever create had begun is released once, and the record freed.
    EXPECT_EQ(gReleases, 1) << static_cast<int>(c.does);
    EXPECT_EQ(frame::LiveRecords(), 0);
  }
  // No memory for the record itself: no window, and nothing to release.
  gCreate = CreateDoes::Succeed;
  gReleases = 0;
  // Armed directly before the creation, so that the record's allocation is the one to fail, and
  // disarmed right after it, so that later allocations work again.
  TessFailAllocation(1, 1);
  HWND v = MakeViewer();
  TessFailAllocation(0, 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(gReleases, 0);
}

TEST_F(View, WindowDestroyedInsideItsOwnMessageKeepsTheRecordUntilTheCallReturns) {
  HWND v = MakeViewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(SendMessage(v, kDestroyMe, 0, 0), 5);
  EXPECT_FALSE(IsWindow(v));
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(frame::LiveRecords(), 0);
}

TEST_F(View, DragLoopStopsWhenTheDrainDestroysTheWindow) {
  HWND v = MakeViewer();
  ASSERT_NE(v, nullptr);
  // The first drain dispatches the posted destroy; the loop sees it and ends after one round.
  EXPECT_EQ(SendMessage(v, kLoopUntilGone, 0, 0), 0);
  EXPECT_FALSE(IsWindow(v));
  EXPECT_EQ(gReleases, 1);
}

// The ping after the exception shows that the record is still attached and usable. The single
// release must come from DestroyWindow and not from the failed message.
TEST_F(View, AnExceptionIsTheFailureAnswerAndTheWindowGoesOn) {
  HWND v = MakeViewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(SendMessage(v, kThrow, 0, 0), 0);
  EXPECT_EQ(SendMessage(v, kPing, 0, 0), 7);
  DestroyWindow(v);
  EXPECT_EQ(gReleases, 1);
}

// ---- Paths --------------------------------------------------------------------------------

TEST(ViewPaths, APathThatDoesNotFitIsRefusedWholeWithItsReason) {
  // The longest path taken is TESS_MAX_PATH - 1 characters, because the terminating zero needs the
  // last byte of the field. One character more is refused whole instead of being cut.
  struct Case {
    size_t length;  // 0: a null path
    bool taken;
    int reason;
  } cases[] = {{1, true, TESS_REFUSE_NONE},
               {TESS_MAX_PATH - 1, true, TESS_REFUSE_NONE},
               {TESS_MAX_PATH, false, TESS_REFUSE_PATH_TOO_LONG},
               {5000, false, TESS_REFUSE_PATH_TOO_LONG},
               {0, false, TESS_REFUSE_CANT_OPEN}};
  for (const Case& c : cases) {
    static char field[TESS_MAX_PATH];
    std::strcpy(field, "/before");
    std::string path(c.length, 'p');
    // Cleared for each case, so a reason left by the case before cannot pass for this one.
    TessClearRefusal();
    EXPECT_EQ(frame::TakePath(field, c.length == 0 ? nullptr : path.c_str()), c.taken) << c.length;
    char text[512];
    EXPECT_EQ(TessGetRefusal(text, sizeof text), c.reason) << c.length;
    if (c.taken) {
      EXPECT_EQ(std::string(field), path);
    } else {
      EXPECT_STREQ(field, "/before") << "a refused path changes nothing";
    }
    if (c.reason == TESS_REFUSE_PATH_TOO_LONG) {
      EXPECT_NE(std::strstr(text, "path too long"), nullptr);
    }
  }
}

// ---- Reader libraries ---------------------------------------------------------------------

TEST(ViewReaders, BindsEveryRowOrNothing) {
  using IntProc = int (*)(int);
  IntProc twice = nullptr, negate = nullptr, missing = nullptr;
  // Each row ties an entry point's name to the variable that receives its address. The names are
  // in mixed case while the library exports them in capitals, so the lookup must ignore case.
  const frame::EntryRow rows[] = {frame::Entry("Twice", &twice), frame::Entry("Negate", &negate)};
  TessClearRefusal();
  HINSTANCE lib = frame::LoadReader("FRAMEREADER.DLL", rows);
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  EXPECT_EQ(negate(3), -3);
  // Takes the address of the handle and the same rows that were bound, so it can clear the handle
  // and each pointer.
  frame::FreeReader(&lib, rows);
  EXPECT_EQ(lib, nullptr);
  EXPECT_EQ(twice, nullptr) << "nothing of a freed reader stays callable";

  // A reader that lacks one entry point binds none, and is let go again.
  const frame::EntryRow partial[] = {frame::Entry("Twice", &twice),
                                     frame::Entry("Missing", &missing)};
  // In the partial case Twice exists and Missing does not, so the pointer to Twice must still be
  // null afterwards. The words looked for tell the three reasons apart, as they share one refusal
  // code.
  struct Case {
    const char* file;
    std::span<const frame::EntryRow> rows;
    const char* words;
  } cases[] = {{"FRAMEREADER.DLL", partial, "lacks Missing"},
               {"NOSUCHREADER.DLL", rows, "not installed"},
               {nullptr, rows, "no reader"}};
  for (const Case& c : cases) {
    TessClearRefusal();
    EXPECT_EQ(frame::LoadReader(c.file, c.rows), nullptr);
    EXPECT_EQ(twice, nullptr);
    char text[512];
    EXPECT_EQ(TessGetRefusal(text, sizeof text), TESS_REFUSE_NO_VIEWER);
    EXPECT_NE(std::strstr(text, c.words), nullptr) << text;
  }
  // A module still found here would mean a load without its matching free, for instance after the
  // reader that lacked an entry point.
  EXPECT_EQ(GetModuleHandle("FRAMEREADER.DLL"), nullptr) << "every load was freed";
}

// ---- The host's font ----------------------------------------------------------------------

TEST_F(View, AHostWithoutAFontLeavesThePreviousFont) {
  HWND v = MakeViewer();
  ASSERT_NE(v, nullptr);
  LOGFONT host{};
  host.lfHeight = -12;
  host.lfWidth = 7;
  std::strcpy(host.lfFaceName, "Courier");
  LOGFONT mine{};

  gHostFont = &host;
  // The height is multiplied by the zoom and keeps its sign: -12 * 3 = -36. The last argument sets
  // the width to 0, which lets the font mapper choose one that suits the height.
  EXPECT_TRUE(frame::FetchZoomedHostFont(v, &mine, 3, true));
  EXPECT_EQ(mine.lfHeight, -36);
  EXPECT_EQ(mine.lfWidth, 0);
  EXPECT_STREQ(mine.lfFaceName, "Courier");

  // No font from the host: what the viewer had stays, not zoomed a second time.
  gHostFont = nullptr;
  // Zooming the kept font again would give -108, so the unchanged -36 shows that a failed fetch
  // leaves the font alone.
  EXPECT_FALSE(frame::FetchZoomedHostFont(v, &mine, 3, true));
  EXPECT_EQ(mine.lfHeight, -36);
  EXPECT_FALSE(frame::FetchHostFont(v, &mine));
  EXPECT_EQ(mine.lfHeight, -36);

  // Zoom keeps the height within 16 bits; the width stays when asked to.
  LOGFONT big = host;
  big.lfHeight = 20000;
  // 20000 * 5 = 100000 does not fit in 16 bits, so the height stops at 32767. With false the width
  // stays 7 and is not multiplied.
  frame::ZoomFont(&big, 5, false);
  EXPECT_EQ(big.lfHeight, 32767);
  EXPECT_EQ(big.lfWidth, 7);
  DestroyWindow(v);
}

// ---- The clipboard ------------------------------------------------------------------------

int Box(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  // Goes through the real MessageBox call, so the hook set in SetUp records what the clipboard
  // code says.
  return MessageBox(owner, text, caption, style);
}
const frame::ClipboardWords kWords = {
    Box, {0, "Error"}, {0, "busy"}, {0, "no memory"}, {0, "refused"}};

TEST_F(View, ClipboardFailuresSayTheFamilysWordsAndFreeTheData) {
  HWND v = MakeViewer();
  ASSERT_NE(v, nullptr);
  // Each failing row switches on one fault, and the expected box names that fault.
  struct Case {
    bool busy, refuses, failAllocation;
    bool taken;
    const char* box;  // nullptr: none
  } cases[] = {{false, false, false, true, nullptr},
               {true, false, false, false, "Error: busy"},
               {false, true, false, false, "Error: refused"},
               {false, false, true, false, "Error: no memory"}};
  for (const Case& c : cases) {
    gBoxTexts.clear();
    // Empties the clipboard before the blocks are counted; otherwise text left by an earlier row
    // could be freed during the call and upset the comparison.
    if (OpenClipboard(v)) {
      EmptyClipboard();
      CloseClipboard();
    }
    TessSetClipboardBusy(c.busy);
    TessSetClipboardRefuses(c.refuses);
    if (c.failAllocation) TessFailAllocation(1, 1);
    DWORD before = LiveBlocks();
    // 8 + 2 + 8 = 18 characters, without the terminating zero. The text is read back as a C string
    // below, so the copy must add one.
    EXPECT_EQ(frame::PutTextOnClipboard(v, "line one\r\nline two", 18, kWords), c.taken);
    // The faults are switched off before the checks, which open the clipboard themselves.
    TessFailAllocation(0, 0);
    TessSetClipboardBusy(FALSE);
    TessSetClipboardRefuses(FALSE);
    if (c.box == nullptr) {
      EXPECT_TRUE(gBoxTexts.empty());
      ASSERT_TRUE(OpenClipboard(v));
      auto h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
      ASSERT_NE(h, nullptr);
      // The handle belongs to the clipboard, so it is locked for reading and unlocked but not
      // freed here; EmptyClipboard does that.
      EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "line one\r\nline two");
      GlobalUnlock(h);
      EmptyClipboard();
      CloseClipboard();
    } else {
      ASSERT_EQ(gBoxTexts.size(), 1u);
      EXPECT_EQ(gBoxTexts[0], c.box);
      EXPECT_EQ(LiveBlocks(), before) << "the refused text was freed";
    }
  }

  // A second form of the text goes beside the first, and is freed with it when refused.
  auto block = [](const char* bytes, DWORD n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), bytes, n);
    GlobalUnlock(h);
    return h;
  };
  for (bool refuses : {false, true}) {
    // Counted before the two blocks are made in the call's arguments, so an equal count after a
    // refusal means that both were freed by PutOnClipboard.
    DWORD before = LiveBlocks();
    TessSetClipboardRefuses(refuses);
    EXPECT_EQ(frame::PutOnClipboard(v, CF_TEXT, block("?", 2), kWords, CF_UNICODETEXT,
                                    block("\xB2\x03\0\0", 4)),
              !refuses);
    TessSetClipboardRefuses(FALSE);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), !refuses);
    EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), !refuses);
    if (refuses) {
      EXPECT_EQ(LiveBlocks(), before) << "both forms were freed";
    }
    // Empties the clipboard for the next round, in which neither format may be found.
    ASSERT_TRUE(OpenClipboard(v));
    EmptyClipboard();
    CloseClipboard();
  }

  // A refused bitmap is deleted.
  int bitmaps = TessGetGdiObjectCount(OBJ_BITMAP);
  HDC screen = GetDC(nullptr);
  // Made after the bitmaps were counted, so the count returns to its old value only if the refused
  // bitmap is deleted.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  TessSetClipboardRefuses(TRUE);
  EXPECT_FALSE(frame::PutOnClipboard(v, CF_BITMAP, bmp, kWords));
  TessSetClipboardRefuses(FALSE);
  EXPECT_EQ(TessGetGdiObjectCount(OBJ_BITMAP), bitmaps);
  DestroyWindow(v);
}

// ---- The print job ------------------------------------------------------------------------

TEST_F(View, PrintJobEndsCancelsAndSurvivesItsWindow) {
  struct Case {
    const char* name;
    UINT postAtPage;  // what the host sends while the job runs
    bool endAfterCancel;
    bool failStart;
    int pages;  // pages the loop printed
    int state;  // TESS_JOB_x
  } cases[] = {
      {"to the end", 0, false, false, 3, TESS_JOB_COMPLETED},
      {"cancelled", HM_CANCELPRINT, false, false, 1, TESS_JOB_ABORTED},
      {"cancelled, ended all the same", HM_CANCELPRINT, true, false, 1, TESS_JOB_COMPLETED},
      {"window destroyed", kDestroyMe, false, false, 1, TESS_JOB_ABORTED},
      {"no document", 0, false, true, 0, TESS_JOB_START_FAILED},
  };
  for (const Case& c : cases) {
    HWND v = MakeViewer();
    ASSERT_NE(v, nullptr);
    // Fetched while the window lives and read again only in the cases where it survives. After
    // kDestroyMe the record is freed, which is why that case continues before reaching printflag.
    auto* r = frame::RecordOf<TestRecord>(v);
    gPagesPrinted = 0;
    gPostAtPage = c.postAtPage;
    gEndAfterCancel = c.endAfterCancel;
    TessPrinterSetup setup{};
    setup.failStartDoc = c.failStart;
    HDC dc = TessCreatePrinterDC(&setup);
    // Read before printing, because the job deletes the device context and the result can then be
    // found only by this number.
    int job = TessGetPrintJobId(dc);
    SendMessage(v, kPrint, 0, reinterpret_cast<LPARAM>(dc));
    EXPECT_EQ(gPagesPrinted, c.pages) << c.name;
    TessPrintJobInfo info{};
    ASSERT_TRUE(TessGetPrintJob(job, &info));
    EXPECT_EQ(info.state, c.state) << c.name;
    EXPECT_TRUE(info.dcDeleted) << c.name;
    EXPECT_EQ(info.dcDeleteCount, 1) << c.name;
    if (!c.failStart) {
      EXPECT_STREQ(info.docName, "Doc") << c.name;
    }
    if (c.postAtPage == kDestroyMe) {
      EXPECT_FALSE(IsWindow(v));
      EXPECT_EQ(gReleases, 1);
      // The kDestroyMe handler expects a count of 0 when it runs, so the count must not carry over
      // into a later case.
      gReleases = 0;
      continue;
    }
    EXPECT_EQ(IsWindowEnabled(v), TRUE) << c.name;
    EXPECT_EQ(r->printflag, 0) << c.name;
    DestroyWindow(v);
    gReleases = 0;
  }
}

// Banded: the printer ends the page at its empty band, so the job's end adds no NEWFRAME (no
// blank page); the abort procedure runs at every band, so a cancel stops before the next one.
TEST_F(View, BandedPrintJobLeavesThePageEndToThePrinter) {
  // Three strips of 10 units that together cover one page of 100 by 30.
  const RECT bands[3] = {{0, 0, 100, 10}, {0, 10, 100, 20}, {0, 20, 100, 30}};
  struct Case {
    UINT postAtBand;
    int bands;
    int state;
  } cases[] = {{0, 3, TESS_JOB_COMPLETED}, {HM_CANCELPRINT, 1, TESS_JOB_ABORTED}};
  for (const Case& c : cases) {
    HWND v = MakeViewer();
    ASSERT_NE(v, nullptr);
    gPagesPrinted = 0;
    gPostAtPage = c.postAtBand;
    TessPrinterSetup setup{};
    setup.banding = TRUE;
    setup.bands = bands, setup.bandCount = 3;
    HDC dc = TessCreatePrinterDC(&setup);
    int job = TessGetPrintJobId(dc);
    SendMessage(v, kPrintBands, 0, reinterpret_cast<LPARAM>(dc));
    EXPECT_EQ(gPagesPrinted, c.bands) << c.postAtBand;
    TessPrintJobInfo info{};
    ASSERT_TRUE(TessGetPrintJob(job, &info));
    EXPECT_EQ(info.state, c.state) << c.postAtBand;
    std::vector<int> escapes;
    int e, answer;
    // Reads the recorded escapes in order until there are no more. The last one shows how the job
    // ended: ENDDOC when completed, ABORTDOC when cancelled.
    for (int i = 0; TessGetPrintEscape(job, i, &e, &answer); ++i) escapes.push_back(e);
    EXPECT_EQ(std::count(escapes.begin(), escapes.end(), NEWFRAME), 0) << c.postAtBand;
    EXPECT_EQ(escapes.back(), c.state == TESS_JOB_COMPLETED ? ENDDOC : ABORTDOC);
    if (c.state == TESS_JOB_COMPLETED) {
      EXPECT_EQ(std::count(escapes.begin(), escapes.end(), NEXTBAND), 4);  // 3 bands, 1 empty
      EXPECT_EQ(info.pageCount, 1);
    }
    EXPECT_EQ(IsWindowEnabled(v), TRUE);
    DestroyWindow(v);
    gReleases = 0;
  }
}

}  // namespace

// ---- Selections ------------------------------------------------------------------------------

// A selection on the screen takes the highlight colours the host set (paper to the highlight,
// ink to its text); on a bitmap and a printer it stays the inversion, and so do the colours of
// selected text.
TEST_F(View, SelectionsOnTheScreenAreInTheHighlightColoursAndInvertedElsewhere) {
  // Parallel arrays, as SetSysColors takes them: which[i] gets theme[i]. The colours found at the
  // start are kept in before.
  const int which[] = {COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
  const COLORREF before[] = {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
  const COLORREF theme[] = {RGB(48, 140, 198), RGB(250, 250, 240)};
  SetSysColors(2, which, theme);
  const COLORREF ink = RGB(0, 0, 0), paper = RGB(255, 255, 255);
  // Draws the same picture on each surface: white paper, a black stroke and the left half, 20 of
  // 40 units wide, marked as selected. The point (1, 1) is then selected paper, (5, 5) selected
  // ink, and (30, 5) lies outside the selection.
  auto draw = [&](HDC dc) {
    RECT all{0, 0, 40, 10};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT stroke{4, 2, 8, 8};  // ink inside the selection
    FillRect(dc, &stroke, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    frame::MarkSelected(dc, RECT{0, 0, 20, 10}, paper);
  };
  // The screen: a window's DC, the window shown.
  ShowWindow(host_, SW_SHOW);
  HWND v = MakeViewer();
  ASSERT_NE(v, nullptr);
  HDC screen = GetDC(v);
  EXPECT_TRUE(frame::OnScreen(screen));
  draw(screen);
  EXPECT_EQ(GetPixel(screen, 1, 1), theme[0]);             // paper, selected
  EXPECT_EQ(GetPixel(screen, 5, 5), theme[1]);             // ink, selected
  EXPECT_EQ(GetPixel(screen, 30, 5), RGB(255, 255, 255));  // paper, not selected
  COLORREF text = 0, back = 0;
  frame::SelectionColours(screen, ink, paper, &text, &back);
  EXPECT_EQ(text, theme[1]);
  EXPECT_EQ(back, theme[0]);
  ReleaseDC(v, screen);
  DestroyWindow(v);
  // A bitmap: the inversion.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(40, 10, 1, 24, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_FALSE(frame::OnScreen(memory));
  draw(memory);
  DWORD px[2] = {};
  ASSERT_TRUE(TessReadBitmapPixels(bitmap, 1, 1, 1, 1, &px[0]));
  ASSERT_TRUE(TessReadBitmapPixels(bitmap, 5, 5, 1, 1, &px[1]));
  // White paper inverts to black and the black stroke to white, whatever highlight colours are
  // set.
  EXPECT_EQ(px[0], 0x000000u);
  EXPECT_EQ(px[1], 0xFFFFFFu);
  frame::SelectionColours(memory, ink, paper, &text, &back);
  // Inversion of black on white amounts to swapping the two: the text takes the paper colour and
  // the background the ink.
  EXPECT_EQ(text, paper);
  EXPECT_EQ(back, ink);
  // The old bitmap is put back first, because a bitmap cannot be deleted while it is selected into
  // a device context.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  // A printer: inverted, as its job records.
  HDC printer = TessCreatePrinterDC(nullptr);
  EXPECT_FALSE(frame::OnScreen(printer));
  frame::SelectionColours(printer, ink, paper, &text, &back);
  EXPECT_EQ(back, ink);
  // No print job takes over this device context, so the test deletes it itself.
  DeleteDC(printer);
  // Puts the system colours back, as they are not tied to a window and would carry over into later
  // tests.
  SetSysColors(2, which, before);
}
