/*
 * Captures what the player sends to its output and builds the reference to compare it with.
 * UseDiskOutput must run before the sound it is to capture; the file it names then goes through
 * ReadAll and Samples, while SoxDecode brings the source file to the same sample form.
 * LeadingSilence gives the offset that aligns the two. WaitForPosition and Events read the
 * player's own state and log, and WriteWav makes input files, its header fields encoded by Le.
 */
#include "sound_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace soundtest {

std::string Corpus(const std::string& relative) {
  return testenv::Corpus() + "/" + relative;
}

std::string TempPath(const std::string& name) {
  // One folder per test process, removed with everything in it when the process ends (the
  // path is never destroyed, so that it is still there when the exit handler runs).
  static const std::filesystem::path* dir = [] {
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    auto* d = new std::filesystem::path(std::filesystem::path(base && *base ? base : "/tmp") /
                                        ("tess-sound-" + std::to_string(getpid())));
    std::filesystem::create_directories(*d);
    std::atexit([] {
      // With an error code, a failed removal does not throw out of the exit handler, which would
      // end the process abnormally.
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return d;
  }();
  return (*dir / name).string();
}

std::string UseDiskOutput(int delayMs) {
  // Close first: SDL reads these variables when audio starts, so a running output would keep its
  // old settings.
  TessCloseSound();
  static int serial = 0;
  std::string out = TempPath("disk-" + std::to_string(++serial) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  if (delayMs >= 0)
    setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
  else
    unsetenv("SDL_DISKAUDIODELAY");
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> Samples(const std::string& bytes) {
  // An odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<int16_t> out(bytes.size() / 2);
  // Without the unsigned casts a low byte of 0x80 or more would sign-extend over the high one: 80
  // 01 must give 0x0180 (384), not 0xFF80 (-128).
  for (size_t i = 0; i < out.size(); i++)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                  (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

std::vector<int16_t> SoxDecode(const std::string& path) {
  std::string raw = TempPath("sox.raw");
  std::string cmd = "sox -D -V1 '" + path + "' -t raw -e signed -b 16 -L '" + raw + "'";
  if (Shell(cmd) != 0) return {};
  return Samples(ReadAll(raw));
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  // -1 marks a command that did not exit normally, apart from real statuses, which are 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t LeadingSilence(const std::vector<int16_t>& got, const std::vector<int16_t>& want,
                      size_t bufferSamples, size_t limit) {
  auto firstSound = [](const std::vector<int16_t>& v) {
    size_t i = 0;
    while (i < v.size() && v[i] == 0) i++;
    return i;
  };
  const size_t inGot = firstSound(got), inWant = firstSound(want);
  if (inGot == got.size() || inWant == want.size() || inGot <= inWant) return 0;
  // Zeros that open the sound itself are not counted: first sounds at 2058 and 10 give 2048, two
  // buffers of 1024.
  const size_t lead = inGot - inWant;
  EXPECT_EQ(lead % bufferSamples, 0u) << "silence before the sound that is not whole buffers";
  // A paused output writes silence until the sound starts: at full speed that is as many
  // buffers as the scheduler lets pass, so only a real-time pace bounds it.
  if (limit > 0) {
    EXPECT_LE(lead, limit) << "a long silence before the sound";
  }
  return lead;
}

bool WaitForPosition(uint64_t frames) {
  // A deadline, not a count of naps: on a loaded machine each nap may last much longer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    TessSoundState s{};
    TessGetSoundState(&s);
    // Tested before the deadline, so a position reached during the last nap still counts.
    if (s.position >= frames) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<TessSoundEvent> Events() {
  std::vector<TessSoundEvent> out;
  for (int i = 0; i < TessGetSoundEventCount(); i++) {
    TessSoundEvent e{};
    if (TessGetSoundEvent(i, &e)) out.push_back(e);
  }
  return out;
}

std::vector<TessSoundEvent> Events(int kind) {
  std::vector<TessSoundEvent> out;
  for (const TessSoundEvent& e : Events())
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace soundtest

namespace soundtest {

std::string Le(uint64_t value, int bytes) {
  std::string out;
  // Lowest byte first: Le(0x1234, 2) gives 34 12.
  for (int i = 0; i < bytes; i++) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

void WriteWav(const std::string& path, int formatTag, int channels, int rate, int bits,
              const std::string& data) {
  const int blockAlign = channels * bits / 8;
  std::string fmt = Le(formatTag, 2) + Le(channels, 2) + Le(rate, 4) +
                    Le(static_cast<uint64_t>(rate) * blockAlign, 4) + Le(blockAlign, 2) +
                    Le(bits, 2);
  if (formatTag != 1) fmt += Le(0, 2);
  // The RIFF size counts from "WAVE" on: 100 bytes of PCM data make 136.
  std::string body = "WAVEfmt " + Le(fmt.size(), 4) + fmt + "data" + Le(data.size(), 4) + data;
  std::ofstream(path, std::ios::binary) << "RIFF" << Le(body.size(), 4) << body;
}

}  // namespace soundtest
