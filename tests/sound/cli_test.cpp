// `tessaline play` and `info` on sound files, end to end, with SDL's disk driver as the output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "sound_support.h"

using namespace soundtest;

namespace {

struct Ran {
  int status;
  std::string out, err;
};

// Runs `tessaline ARGS` with the disk driver writing to `disk` (`delay` its
// SDL_DISKAUDIODELAY; empty: a real-time pace), through `prefix` (a command put before it).
Ran Tessaline(const std::string& args, const std::string& disk, const std::string& delay = "0",
              const std::string& driver = "disk", const std::string& prefix = "") {
  const std::string out = TempPath("cli.out"), err = TempPath("cli.err");
  std::string env = "SDL_AUDIODRIVER=" + driver + " SDL_DISKAUDIOFILE='" + disk + "' ";
  env += delay.empty() ? "env -u SDL_DISKAUDIODELAY " : "SDL_DISKAUDIODELAY=" + delay + " ";
  int status =
      Shell(env + prefix + " '" + TESSALINE_BIN + "' " + args + " >'" + out + "' 2>'" + err + "'");
  return {status, ReadAll(out), ReadAll(err)};
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

TEST(CliPlay, PlaysToTheEndAndPrintsTheFormat) {
  const std::string file = Corpus("wav/16bit-8kHz-stereo.wav");
  const std::string disk = TempPath("play.raw");
  Ran r = Tessaline("play '" + file + "'", disk);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file + ": 16-bit PCM, 2 channels, 8000 Hz, 16 bits, 14.00 s\n");
  EXPECT_GE(FileSize(disk), 112000u * 4);  // every frame reached the output
}

TEST(CliPlay, NoWaitReturnsWhileTheSoundPlaysOn) {
  const std::string file = TempPath("tone.wav");
  TESS_REQUIRE_TOOL("sox", "sox");
  ASSERT_EQ(Shell("sox -V1 -n -r 8000 -c 1 -b 16 '" + file + "' synth 2.5 sine 440"), 0);
  const std::string disk = TempPath("nowait.raw");
  Ran r = Tessaline("play --no-wait '" + file + "'", disk, "");
  EXPECT_EQ(r.status, 0) << r.err;
  // It returned while the sound played on: the output, paced in real time, did not have all of
  // it yet. (The time the command took is no measure of that: on a busy machine starting the
  // tool alone may take longer than the sound.)
  EXPECT_LT(FileSize(disk), 20000u * 2);  // not all of it yet
  for (int i = 0; i < 200 && FileSize(disk) < 20000u * 2; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(FileSize(disk), 20000u * 2);  // and then it has played to its end
}

// On a terminal a progress line is redrawn in place while the sound plays, and cleared.
TEST(CliPlay, ProgressOnATerminal) {
  TESS_REQUIRE_TOOL("script", "bsdutils");
  const std::string file = Corpus("wav/boom.wav");
  // script gives the tool a terminal: script -qec "TESSALINE play FILE" /dev/null
  Ran r = Tessaline("play '" + file + "'\" /dev/null", TempPath("tty.raw"), "", "disk",
                    "script -qec \"");
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t progress = r.out.find("\r  0.");
  ASSERT_NE(progress, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" s of 1.13 s", progress), progress + 7) << r.out;
  EXPECT_NE(r.out.find("\r" + std::string(40, ' ') + "\r"), std::string::npos) << r.out;
}

TEST(CliPlay, CtrlCStopsTheSound) {
  const std::string file = Corpus("wav/Korg-TR-Rack-StandUpTheBass-C2.wav");  // 11 s of sound
  TessSoundFormat format{};
  ASSERT_TRUE(TessGetSoundFormat(file.c_str(), &format));
  const std::string disk = TempPath("stopped.raw"), err = TempPath("ctrlc.err"),
                    took = TempPath("ctrlc.ms");
  // Ctrl-C once the sound has reached the output, not after a fixed delay: a busy machine may
  // take longer than any delay to start the tool, which then ends before it can say "stopped".
  // Run in the background, the tool starts with Ctrl-C ignored until it takes it itself, so it
  // is sent every 0.1 s until the tool has ended. The milliseconds from the first to the end go
  // to `took`.
  const std::string script =
      "env -u SDL_DISKAUDIODELAY SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + disk + "' '" +
      TESSALINE_BIN + "' play '" + file + "' >/dev/null 2>'" + err + "' & pid=$!; n=0; " +
      "while [ ! -s '" + disk + "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; " +
      "t0=$(date +%s%N); (while kill -INT $pid 2>/dev/null; do sleep 0.1; done) & killer=$!; " +
      "wait $pid; status=$?; t1=$(date +%s%N); kill $killer 2>/dev/null; " +
      "echo $(((t1 - t0) / 1000000)) >'" + took + "'; exit $status";
  EXPECT_EQ(Shell(script), 130) << ReadAll(err);
  EXPECT_NE(ReadAll(err).find("stopped"), std::string::npos) << ReadAll(err);
  // Cut short: the output did not have the whole sound, and the stop came soon after the key.
  EXPECT_LT(FileSize(disk), format.frames * static_cast<uint64_t>(format.channels) * 2);
  EXPECT_LT(std::stol("0" + ReadAll(took)), 5000) << "ms from Ctrl-C to the end";
}

// What cannot be played exits with 1 and says why, also a machine with no audio output.
TEST(CliPlay, WhatCannotBePlayedExitsWithOneAndTheReason) {
  const std::string disk = TempPath("none.raw");
  const struct {
    std::string file, driver, says;
  } rows[] = {
      {Corpus("wav/broken/wav.bin"), "disk", "cannot be decoded"},
      {Corpus("wav/punch.wav"), "no-such-driver", "no audio output"},
  };
  for (const auto& row : rows) {
    Ran r = Tessaline("play '" + row.file + "'", disk, "0", row.driver);
    EXPECT_EQ(r.status, 1) << row.file;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
}

// info gives the sound's format without a device to play it on.
TEST(CliInfo, SoundFormatFieldsInJson) {
  Ran r = Tessaline("info --json '" + Corpus("wav/ima22m.wav") + "'", TempPath("info.raw"), "0",
                    "no-such-driver");
  EXPECT_NE(r.out.find("\"sound\":{\"encoding\":\"IMA ADPCM\",\"channels\":1,\"rate\":22050,"
                       "\"bits\":4,\"frames\":146448,"),
            std::string::npos)
      << r.out;
}
