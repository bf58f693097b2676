// The platform's sndPlaySound through SDL's disk driver: what reached the output, sample for
// sample against sox's decode of the same file; stopping and restarting; files that cannot be
// played; the log and state the player keeps.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound_support.h"

using namespace soundtest;
namespace fs = std::filesystem;

namespace {

constexpr UINT kFlags = SND_ASYNC | SND_NODEFAULT;

// Plays `path` to its end on the disk driver at full speed; answers what reached the output.
std::vector<int16_t> PlayToEnd(const std::string& path, TessSoundEvent* end) {
  const std::string out = UseDiskOutput(0);
  TessClearSoundEvents();
  EXPECT_TRUE(sndPlaySound(path.c_str(), kFlags)) << path;
  EXPECT_TRUE(TessWaitSound(20000)) << path;
  std::vector<TessSoundEvent> ends = Events(TESS_SOUND_END);
  EXPECT_EQ(ends.size(), 1u) << path;
  if (!ends.empty()) *end = ends[0];
  return Samples(ReadAll(out));
}

// Samples [from, from + count) of `got` equal `want`'s first `count`; a message at the first
// difference.
::testing::AssertionResult SameRun(const std::vector<int16_t>& got, size_t from,
                                   const std::vector<int16_t>& want, size_t count) {
  if (from + count > got.size() || count > want.size())
    return ::testing::AssertionFailure()
           << "output holds " << got.size() << " samples, need " << from + count;
  for (size_t i = 0; i < count; i++)
    if (got[from + i] != want[i])
      return ::testing::AssertionFailure()
             << "sample " << i << ": " << got[from + i] << " instead of " << want[i];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SilentFrom(const std::vector<int16_t>& got, size_t from) {
  for (size_t i = from; i < got.size(); i++)
    if (got[i] != 0) return ::testing::AssertionFailure() << "sound after the end at " << i;
  return ::testing::AssertionSuccess();
}

// The output is sox's decode of the same file, frame for frame, then silence. A row for the
// comparison's table goes to `table`.
void ExpectPlaysAsSox(const std::string& path, std::string* table = nullptr) {
  SCOPED_TRACE(path);
  TessSoundFormat format{};
  ASSERT_TRUE(TessGetSoundFormat(path.c_str(), &format));
  const size_t channels = static_cast<size_t>(format.channels);
  std::vector<int16_t> want = SoxDecode(path);
  ASSERT_FALSE(want.empty()) << "sox could not decode it";
  TessSoundEvent end{};
  std::vector<int16_t> got = PlayToEnd(path, &end);
  EXPECT_EQ(end.position, format.frames);
  EXPECT_EQ(end.position * channels, want.size());
  TessSoundState state{};
  TessGetSoundState(&state);
  // At full speed the output writes as many buffers of silence as the scheduler lets pass
  // before the sound starts: no bound.
  const size_t lead = LeadingSilence(got, want, static_cast<size_t>(state.outputFrames) * channels,
                                     /*limit=*/0);
  const bool same = SameRun(got, lead, want, want.size()) && SilentFrom(got, lead + want.size());
  EXPECT_TRUE(SameRun(got, lead, want, want.size()));
  EXPECT_TRUE(SilentFrom(got, lead + want.size()));
  if (table != nullptr) {
    char row[512];
    std::snprintf(row, sizeof row, "%-48s %-13s %9llu %9zu %s\n",
                  fs::path(path).filename().string().c_str(), format.encoding,
                  static_cast<unsigned long long>(end.position), want.size() / channels,
                  same ? "equal" : "DIFFERENT");
    *table += row;
  }
}

std::string TableHead() {
  char head[256];
  std::snprintf(head, sizeof head, "%-48s %-13s %9s %9s %s\n", "file", "encoding", "played", "sox",
                "samples");
  return head;
}

std::vector<std::string> CorpusFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Corpus(folder), ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// What the player refuses: FALSE, the reason's code, no sound started, no file left open.
void ExpectRefused(const char* path, UINT flags, int code) {
  SCOPED_TRACE(path ? path : "(null)");
  TessClearRefusal();
  TessClearSoundEvents();
  EXPECT_FALSE(sndPlaySound(path, flags));
  char why[512];
  EXPECT_EQ(TessGetRefusal(why, sizeof why), code) << why;
  EXPECT_NE(why[0], '\0');
  EXPECT_TRUE(Events(TESS_SOUND_START).empty());
  TessSoundState state{};
  TessGetSoundState(&state);
  EXPECT_FALSE(state.playing);
  EXPECT_EQ(TessOpenFileCount(), 0);
}

}  // namespace

TEST(SoundOutput, EveryGoodCorpusFileReachesTheOutputAsSoxDecodesIt) {
  TESS_REQUIRE_TOOL("sox", "sox");
  std::vector<std::string> files = CorpusFiles("wav");
  ASSERT_FALSE(files.empty());
  std::string table = TableHead();
  for (const std::string& f : files) ExpectPlaysAsSox(f, &table);
  testenv::Report("sound_corpus_vs_sox", table);
  EXPECT_EQ(TessOpenFileCount(), 0);
}

// Encodings and layouts the corpus lacks, made by sox: 32-bit PCM, 64-bit float, the
// extensible format (more than two channels, more than 16 bits), both ADPCMs, GSM.
TEST(SoundOutput, EncodingsMadeBySoxPlayAsSoxDecodesThem) {
  TESS_REQUIRE_TOOL("sox", "sox");
  const char* rows[] = {"-c 2 -e signed -b 32",
                        "-c 1 -e floating-point -b 64",
                        "-c 4 -e signed -b 16",
                        "-c 6 -e signed -b 24",
                        "-c 1 -e ms-adpcm",
                        "-c 2 -e ima-adpcm",
                        "-c 1 -e gsm-full-rate -r 8000"};
  int n = 0;
  for (const char* args : rows) {
    const std::string path = TempPath("made" + std::to_string(++n) + ".wav");
    ASSERT_EQ(Shell(std::string("sox -V1 -n -r 22050 ") + args + " '" + path +
                    "' synth 0.3 sine 440 sine 1250 gain -1"),
              0)
        << args;
    ExpectPlaysAsSox(path);
  }
}

// Rounding to 16 bits and clipping at full scale, on values at the edges: 32-bit PCM and
// 32-bit float beyond +-1.0, against sox.
TEST(SoundOutput, EdgeValuesRoundAndClipAsSoxDoes) {
  TESS_REQUIRE_TOOL("sox", "sox");
  std::string pcm;
  for (uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0x7FFF7FFFu, 0x7FFF8000u, 0x00008000u, 0x00007FFFu,
                     0xFFFF8000u, 0xFFFF7FFFu, 0u})
    pcm += Le(v, 4);
  const std::string pcmPath = TempPath("edges32.wav");
  WriteWav(pcmPath, 1, 1, 8000, 32, pcm);
  ExpectPlaysAsSox(pcmPath);

  std::string floats;
  for (float f :
       {1.5f, -1.5f, 1.0f, -1.0f, 0.99999f, -0.99999f, 0.5f, 1.0f / 65536, -1.0f / 65536}) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    floats += Le(bits, 4);
  }
  const std::string floatPath = TempPath("edgesf.wav");
  WriteWav(floatPath, 3, 1, 8000, 32, floats);
  ExpectPlaysAsSox(floatPath);
}

// Damaged files: refused with a reason, or played as far as they are sound (sox agrees).
TEST(SoundOutput, BrokenFilesAreRefusedOrPlayOnlyTheirValidPart) {
  TESS_REQUIRE_TOOL("sox", "sox");
  std::vector<std::string> files = CorpusFiles("wav/broken");
  ASSERT_FALSE(files.empty());
  int refused = 0;
  std::string table = TableHead();
  for (const std::string& f : files) {
    TessClearRefusal();
    TessSoundFormat format{};
    if (TessGetSoundFormat(f.c_str(), &format)) {
      ExpectPlaysAsSox(f, &table);
      continue;
    }
    refused++;
    char why[512];
    const int code = TessGetRefusal(why, sizeof why);
    EXPECT_TRUE(code == TESS_REFUSE_DAMAGED || code == TESS_REFUSE_NOT_FORMAT) << f << ": " << why;
    ExpectRefused(f.c_str(), kFlags, code);
    table += fs::path(f).filename().string() + ": refused, " + why + "\n";
  }
  testenv::Report("sound_broken_vs_sox", table);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST(SoundOutput, WhatCannotBePlayedAnswersFalseWithItsReason) {
  UseDiskOutput(0);
  const std::string text = TempPath("text.wav");
  std::ofstream(text) << "RIFF but not a wave at all, just words.\n";
  const std::string empty = TempPath("empty.wav");
  WriteWav(empty, 1, 1, 8000, 8, "");
  const std::string many = TempPath("nine.wav");
  WriteWav(many, 1, 9, 8000, 16, std::string(18 * 4, '\0'));
  const std::string odd = TempPath("tag.wav");
  WriteWav(odd, 0x1234, 1, 8000, 16, std::string(64, '\0'));
  const std::string good = Corpus("wav/punch.wav");
  const struct {
    const char* path;
    UINT flags;
    int code;
  } rows[] = {
      {"/nonexistent/sound.wav", kFlags, TESS_REFUSE_CANT_OPEN},
      {"/tmp", kFlags, TESS_REFUSE_CANT_OPEN},
      {"", kFlags, TESS_REFUSE_CANT_OPEN},
      {text.c_str(), kFlags, TESS_REFUSE_NOT_FORMAT},
      {empty.c_str(), kFlags, TESS_REFUSE_EMPTY},
      {many.c_str(), kFlags, TESS_REFUSE_TOO_LARGE},
      // The library cannot tell an encoding it does not know from a damaged 'fmt ' chunk.
      {odd.c_str(), kFlags, TESS_REFUSE_DAMAGED},
      {good.c_str(), kFlags | SND_MEMORY, TESS_REFUSE_UNSUPPORTED},
      {good.c_str(), kFlags | SND_LOOP, TESS_REFUSE_UNSUPPORTED},
  };
  for (const auto& r : rows) ExpectRefused(r.path, r.flags, r.code);
}

TEST(SoundOutput, WithoutAnyAudioOutputAPlayableFileAnswersFalse) {
  TessCloseSound();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ExpectRefused(Corpus("wav/punch.wav").c_str(), kFlags, TESS_REFUSE_NO_AUDIO);
  // A driver that exists again: the next call opens the output afresh.
  UseDiskOutput(0);
  EXPECT_TRUE(sndPlaySound(Corpus("wav/punch.wav").c_str(), kFlags));
  EXPECT_TRUE(TessWaitSound(5000));
}

// A second call while the first sound plays stops it where it was and starts again from frame
// 0: the output holds the first sound's beginning up to the stop, then the whole beginning
// again. The log tells where the stop fell.
TEST(SoundOutput, ACallWhilePlayingStopsTheSoundAndStartsAgainFromItsBeginning) {
  TESS_REQUIRE_TOOL("sox", "sox");
  const std::string path = Corpus("wav/song1.wav");
  std::vector<int16_t> want = SoxDecode(path);
  ASSERT_FALSE(want.empty());
  const std::string out = UseDiskOutput(-1);  // a real-time pace, as a device plays
  TessClearSoundEvents();
  const auto called = std::chrono::steady_clock::now();
  ASSERT_TRUE(sndPlaySound(path.c_str(), kFlags));
  const std::chrono::duration<double> call = std::chrono::steady_clock::now() - called;
  ASSERT_TRUE(WaitForPosition(4096));
  ASSERT_TRUE(sndPlaySound(path.c_str(), kFlags));
  ASSERT_TRUE(WaitForPosition(2048));
  ASSERT_TRUE(sndPlaySound(nullptr, 0));  // stop
  ASSERT_TRUE(TessWaitSound(5000));

  std::vector<TessSoundEvent> log = Events();
  ASSERT_EQ(log.size(), 7u);
  const int kinds[] = {TESS_SOUND_CALL,  TESS_SOUND_START, TESS_SOUND_CALL, TESS_SOUND_STOP,
                       TESS_SOUND_START, TESS_SOUND_CALL,  TESS_SOUND_STOP};
  for (size_t i = 0; i < log.size(); i++) EXPECT_EQ(log[i].kind, kinds[i]) << i;
  EXPECT_EQ(log[5].path, nullptr);
  const size_t first = log[3].position, second = log[6].position;
  EXPECT_GE(first, 4096u);
  EXPECT_LT(first, 176400u);
  TessSoundState state{};
  TessGetSoundState(&state);
  EXPECT_EQ(state.restarts, 1);
  EXPECT_EQ(state.position, second);
  EXPECT_FALSE(state.playing);

  std::vector<int16_t> got = Samples(ReadAll(out));
  // At a real-time pace the silence before the sound is what the output wrote while the call
  // opened and started it: 16 buffers, and as many more as the call's own time holds on a
  // machine that kept it waiting.
  const size_t buffer = static_cast<size_t>(state.outputFrames) * 2;
  const size_t paced = static_cast<size_t>(call.count() * state.format.rate) * 2;
  const size_t lead = LeadingSilence(got, want, buffer, 16 * buffer + paced);
  EXPECT_TRUE(SameRun(got, lead, want, first * 2));
  EXPECT_TRUE(SameRun(got, lead + first * 2, want, second * 2));
  EXPECT_TRUE(SilentFrom(got, lead + (first + second) * 2));
}

TEST(SoundOutput, NoStopLeavesThePlayingSoundAndAFailedCallStopsIt) {
  const std::string path = Corpus("wav/song1.wav");
  UseDiskOutput(-1);
  ASSERT_TRUE(sndPlaySound(path.c_str(), kFlags));
  TessClearRefusal();
  EXPECT_FALSE(sndPlaySound(Corpus("wav/punch.wav").c_str(), kFlags | SND_NOSTOP));
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_NO_AUDIO);
  TessSoundState state{};
  TessGetSoundState(&state);
  EXPECT_TRUE(state.playing);
  EXPECT_EQ(std::string(state.path), path);
  // Without SND_NOSTOP the playing sound is stopped first, also when the new file fails.
  EXPECT_FALSE(sndPlaySound("/nonexistent.wav", kFlags));
  TessGetSoundState(&state);
  EXPECT_FALSE(state.playing);
  EXPECT_TRUE(TessWaitSound(5000));
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST(SoundOutput, WithoutAsyncTheCallReturnsWhenTheSoundHasEnded) {
  UseDiskOutput(0);
  TessClearSoundEvents();
  ASSERT_TRUE(sndPlaySound(Corpus("wav/punch.wav").c_str(), SND_SYNC));
  std::vector<TessSoundEvent> ends = Events(TESS_SOUND_END);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].position, ends[0].frames);
}

TEST(SoundDecode, TheFormatOfEachEncodingIsNamed) {
  const struct {
    const char* file;
    const char* encoding;
    int channels, rate, bits;
  } rows[] = {
      {"wav/16bit-8kHz-stereo.wav", "16-bit PCM", 2, 8000, 16},
      {"wav/24bit-16kHz-bext-mono.wav", "24-bit PCM", 1, 16000, 24},
      {"wav/32bitIEEE-16kHz-bext-mono.wav", "32-bit float", 1, 16000, 32},
      {"wav/8bit-alaw-8kHz-noBext-mono-encoded.wav", "A-law", 1, 8000, 8},
      {"wav/8bit-mulaw-8kHz-noBext-mono-encoded.wav", "mu-law", 1, 8000, 8},
      {"wav/ima22m.wav", "IMA ADPCM", 1, 22050, 4},
      {"wav/secosmic_lo.wav", "MS ADPCM", 1, 11025, 4},
      {"wav/boom.wav", "8-bit PCM", 1, 11025, 8},
  };
  for (const auto& r : rows) {
    TessSoundFormat f{};
    ASSERT_TRUE(TessGetSoundFormat(Corpus(r.file).c_str(), &f)) << r.file;
    EXPECT_STREQ(f.encoding, r.encoding) << r.file;
    EXPECT_EQ(f.channels, r.channels) << r.file;
    EXPECT_EQ(f.rate, r.rate) << r.file;
    EXPECT_EQ(f.bits, r.bits) << r.file;
    EXPECT_GT(f.frames, 0u) << r.file;
  }
}
