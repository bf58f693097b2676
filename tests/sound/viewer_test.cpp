// The sound player's window (ZKWAV.so) under a parent of the test's own: what it hands the
// platform on 1028 and 1040, what it tells the parent, the prompt it paints, and sounds that
// restart or outlive the window, observed through the platform's log.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "sound_support.h"

using namespace soundtest;

namespace {

// What the parent was sent, with the length of the platform's sound log at that moment.
struct Sent {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  int soundEvents;
};
std::vector<Sent> gSent;
LOGFONT gHostFont;
bool gAnswerFont = true;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_USER) gSent.push_back({msg, wParam, lParam, TessGetSoundEventCount()});
  if (msg == HM_GETFONT) return gAnswerFont ? reinterpret_cast<LRESULT>(&gHostFont) : 0;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LOGFONT Font(const char* face, int height) {
  LOGFONT lf{};
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = FW_NORMAL;
  std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return lf;
}

class SoundWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TessSetScreen(1024, 768, 24);
    library_ = LoadLibrary((std::string(TESS_LIBDIR) + "/ZKWAV.DLL").c_str());
    ASSERT_GE(reinterpret_cast<uintptr_t>(library_), 32u);
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "SoundTestHost";
    RegisterClass(&wc);
    host_ = CreateWindow("SoundTestHost", "host", WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                         nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  static void TearDownTestSuite() {
    DestroyWindow(host_);
    TessCloseSound();
  }
  void SetUp() override {
    gSent.clear();
    gAnswerFont = true;
    gHostFont = Font("DejaVu Sans", 16);
    UseDiskOutput(0);
    TessClearSoundEvents();
    view_ = CreateWindow("ZOKWAV", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 600,
                         300, host_, nullptr, nullptr, nullptr);
    ASSERT_NE(view_, nullptr);
    UpdateWindow(view_);  // the first paint, as a host shows a new window
    gSent.clear();
  }
  void TearDown() override {
    if (IsWindow(view_)) DestroyWindow(view_);
    TessWaitSound(5000);
  }
  LRESULT Open(const std::string& path) {
    return SendMessage(view_, HM_OPEN, FT_WAV, reinterpret_cast<LPARAM>(path.c_str()));
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const Sent& s : gSent) n += s.msg == msg;
    return n;
  }
  // Paints the whole window now and answers the text runs it drew.
  std::vector<TessTextRun> Paint() {
    TessClearTextRuns(view_);
    InvalidateRect(view_, nullptr, TRUE);
    UpdateWindow(view_);
    std::vector<TessTextRun> runs;
    for (int i = 0; i < TessGetTextRunCount(view_); i++) {
      TessTextRun r{};
      if (TessGetTextRun(view_, i, &r)) runs.push_back(r);
    }
    return runs;
  }

  static HINSTANCE library_;
  static HWND host_;
  HWND view_ = nullptr;
};
HINSTANCE SoundWindow::library_ = nullptr;
HWND SoundWindow::host_ = nullptr;

}  // namespace

// 1028 stores the path, tells the parent (1050, before anything is played) and plays the file
// with flags 3; the answer is the platform's. It does not invalidate: the prompt waits for the
// host's next paint.
TEST_F(SoundWindow, OpenTellsTheParentThenPlaysTheFile) {
  const std::string path = Corpus("wav/punch.wav");
  EXPECT_EQ(Open(path), TRUE);
  ASSERT_EQ(Count(HM_SOUNDTAKEN), 1);
  const Sent& taken = gSent[0];
  EXPECT_EQ(taken.msg, static_cast<UINT>(HM_SOUNDTAKEN));
  EXPECT_EQ(taken.wParam, 0u);
  EXPECT_EQ(taken.lParam, 0);
  EXPECT_EQ(taken.soundEvents, 0);  // nothing was asked of the platform yet
  std::vector<TessSoundEvent> calls = Events(TESS_SOUND_CALL);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(calls[0].path, path.c_str());
  EXPECT_EQ(calls[0].flags, static_cast<UINT>(SND_ASYNC | SND_NODEFAULT));
  EXPECT_EQ(Events(TESS_SOUND_START).size(), 1u);
  RECT update[4];
  BOOL erase = FALSE;
  EXPECT_EQ(TessGetUpdateRegion(view_, update, 4, &erase), 0);
  // Asks nothing of the host but the font, and only when it paints the prompt.
  EXPECT_EQ(static_cast<int>(gSent.size()), 1);
}

// The file that cannot be played: 0, yet the file counts as taken (1050, and the prompt).
TEST_F(SoundWindow, AFileThatCannotBePlayedAnswersZeroAndStillShowsThePrompt) {
  EXPECT_EQ(Open("/nonexistent/ding.wav"), 0);
  EXPECT_EQ(Count(HM_SOUNDTAKEN), 1);
  EXPECT_TRUE(Events(TESS_SOUND_START).empty());
  std::vector<TessTextRun> runs = Paint();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(std::string(runs[0].bytes, runs[0].length), TXT_PLAYPROMPT);
}

// The prompt: ExtTextOut at (5, 5), opaque and clipped to the client rectangle, in the host's
// font (asked at every paint) on the window colour, the whole text LoadString gave.
TEST_F(SoundWindow, ThePromptIsDrawnOpaqueAndClippedInTheHostsFontOfTheMoment) {
  EXPECT_TRUE(Paint().empty());  // no file yet: nothing drawn
  EXPECT_EQ(Count(HM_GETFONT), 0);
  Open(Corpus("wav/punch.wav"));
  std::vector<TessTextRun> runs = Paint();
  ASSERT_EQ(runs.size(), 1u);
  const TessTextRun& r = runs[0];
  EXPECT_EQ(r.call, TESS_TEXT_EXTTEXTOUT);
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 5);
  EXPECT_EQ(r.options, static_cast<UINT>(ETO_OPAQUE | ETO_CLIPPED));
  RECT client{};
  GetClientRect(view_, &client);
  ASSERT_TRUE(r.hasRect);
  EXPECT_TRUE(EqualRect(&r.optionRect, &client));
  EXPECT_EQ(std::string(r.bytes, r.length), TXT_PLAYPROMPT);
  EXPECT_EQ(r.bkColour, GetSysColor(COLOR_WINDOW));
  EXPECT_STREQ(r.font.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(Count(HM_GETFONT), 1);

  // A font change shows at the next paint; a host that then answers with no font leaves it.
  gHostFont = Font("DejaVu Serif", 24);
  runs = Paint();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_STREQ(runs[0].font.lfFaceName, "DejaVu Serif");
  EXPECT_EQ(runs[0].font.lfHeight, 24);
  gAnswerFont = false;
  runs = Paint();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_STREQ(runs[0].font.lfFaceName, "DejaVu Serif");
  EXPECT_EQ(runs[0].font.lfHeight, 24);
  EXPECT_EQ(Count(HM_GETFONT), 3);
}

TEST_F(SoundWindow, NoScrollBarsEvenWhenCreatedWithThem) {
  for (int bar : {SB_HORZ, SB_VERT}) {
    int min = -1, max = -1, pos = -1;
    BOOL visible = TRUE;
    ASSERT_TRUE(TessGetScrollBar(view_, bar, &min, &max, &pos, &visible));
    EXPECT_FALSE(visible) << bar;
    EXPECT_EQ(max, 0) << bar;
  }
}

// Before any file, 1040 answers 0 and asks nothing of the platform; so do the messages the
// player leaves to default processing.
TEST_F(SoundWindow, NothingReachesThePlatformBeforeAFileWasTaken) {
  EXPECT_EQ(SendMessage(view_, HM_PLAYAGAIN, 0, 0), 0);
  for (UINT msg : {HM_COPY, HM_SELECTALL, HM_PRINT, HM_ZOOM}) SendMessage(view_, msg, 0, 0);
  EXPECT_EQ(TessGetSoundEventCount(), 0);
  EXPECT_TRUE(gSent.empty());
}

// A path longer than the record holds is refused whole: 0, the reason, no 1050, nothing
// played, and the file taken before stays the one 1040 plays.
TEST_F(SoundWindow, APathThatDoesNotFitIsRefusedAndChangesNothing) {
  const std::string path = Corpus("wav/punch.wav");
  ASSERT_EQ(Open(path), TRUE);
  ASSERT_TRUE(TessWaitSound(5000));
  gSent.clear();
  TessClearSoundEvents();
  TessClearRefusal();
  const std::string tooLong = "/" + std::string(TESS_MAX_PATH, 'a') + ".wav";
  EXPECT_EQ(Open(tooLong), 0);
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_PATH_TOO_LONG);
  EXPECT_EQ(Count(HM_SOUNDTAKEN), 0);
  EXPECT_EQ(TessGetSoundEventCount(), 0);
  EXPECT_EQ(SendMessage(view_, HM_PLAYAGAIN, 0, 0), TRUE);
  std::vector<TessSoundEvent> calls = Events(TESS_SOUND_CALL);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(calls[0].path, path.c_str());
}

// 1040 while the sound plays stops it and plays it again from frame 0.
TEST_F(SoundWindow, PlayAgainWhilePlayingRestartsFromTheFirstFrame) {
  UseDiskOutput(-1);  // a real-time pace
  const std::string path = Corpus("wav/song1.wav");
  ASSERT_EQ(Open(path), TRUE);
  // Half a second in: the count from the restart stays below the stop's for as long as this
  // thread may be held up before it looks (a buffer is 23 ms at this rate).
  ASSERT_TRUE(WaitForPosition(22050));
  EXPECT_EQ(SendMessage(view_, HM_PLAYAGAIN, 0, 0), TRUE);
  TessSoundState state{};
  TessGetSoundState(&state);
  EXPECT_TRUE(state.playing);
  EXPECT_EQ(state.restarts, 1);
  std::vector<TessSoundEvent> stops = Events(TESS_SOUND_STOP);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_GE(stops[0].position, 22050u);
  std::vector<TessSoundEvent> starts = Events(TESS_SOUND_START);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].position, 0u);
  EXPECT_LT(state.position, stops[0].position);  // counting again from the start
  sndPlaySound(nullptr, 0);
}

// The window makes no stop request when it goes: the sound plays on to its end.
TEST_F(SoundWindow, DestroyingTheWindowLeavesTheSoundPlayingToItsEnd) {
  UseDiskOutput(-1);
  ASSERT_EQ(Open(Corpus("wav/boom.wav")), TRUE);  // 1.1 s of sound
  DestroyWindow(view_);
  TessSoundState state{};
  TessGetSoundState(&state);
  EXPECT_TRUE(state.playing);
  EXPECT_LT(state.position, state.format.frames);
  ASSERT_TRUE(TessWaitSound(5000));
  EXPECT_TRUE(Events(TESS_SOUND_STOP).empty());
  std::vector<TessSoundEvent> ends = Events(TESS_SOUND_END);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].position, ends[0].frames);
}
