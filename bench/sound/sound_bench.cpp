// The sound service on one file (default: the largest WAV of the corpus): the time from
// sndPlaySound to the first sample handed to the output, and the CPU each second of audio
// costs, decoding alone and playing through SDL (its disk driver writing to /dev/null as fast
// as it can), beside sox decoding the same file to nothing (`sox FILE -t null -`).
//   sound_bench [FILE] [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "decode.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Cost {
  double wall, cpu;
};

Cost DecodeOnly(const char* path) {
  const double cpu0 = CpuMs(RUSAGE_SELF);
  const auto t0 = Clock::now();
  tess::sound::Refusal why;
  auto d = tess::sound::Decoder::Open(path, &why);
  if (!d) return {0, 0};
  std::vector<int16_t> out(tess::sound::kChunkFrames * d->format().channels);
  while (d->Read(out.data(), tess::sound::kChunkFrames) == tess::sound::kChunkFrames) {
  }
  return {Ms(Clock::now() - t0), CpuMs(RUSAGE_SELF) - cpu0};
}

// Plays to the end on the disk driver at full speed; the CPU of every thread of the process.
Cost PlayAll(const char* path) {
  TessCloseSound();
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  const double cpu0 = CpuMs(RUSAGE_SELF);
  const auto t0 = Clock::now();
  if (!sndPlaySound(path, SND_ASYNC | SND_NODEFAULT)) return {0, 0};
  TessWaitSound(600000);
  return {Ms(Clock::now() - t0), CpuMs(RUSAGE_SELF) - cpu0};
}

// From the call to the first frame handed to the output, the driver at a device's pace.
double FirstSample(const char* path) {
  TessCloseSound();
  unsetenv("SDL_DISKAUDIODELAY");
  const auto t0 = Clock::now();
  if (!sndPlaySound(path, SND_ASYNC | SND_NODEFAULT)) return -1;
  for (;;) {
    TessSoundState s{};
    TessGetSoundState(&s);
    if (s.position > 0) break;
    std::this_thread::yield();
  }
  const double ms = Ms(Clock::now() - t0);
  sndPlaySound(nullptr, 0);
  return ms;
}

Cost Sox(const char* path) {
  const double cpu0 = CpuMs(RUSAGE_CHILDREN);
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("sox", "sox", "-V1", path, "-t", "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {0, 0};
  return {Ms(Clock::now() - t0), CpuMs(RUSAGE_CHILDREN) - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(TESS_CORPUS) + "/wav/testchunk.wav";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  TessSoundFormat f{};
  if (!TessGetSoundFormat(path.c_str(), &f)) {
    char why[512];
    TessGetRefusal(why, sizeof why);
    std::fprintf(stderr, "sound_bench: %s: %s\n", path.c_str(), why);
    return 1;
  }
  const double seconds = static_cast<double>(f.frames) / f.rate;
  std::printf("%s: %s, %d channel(s), %d Hz, %.2f s of audio; median of %d runs\n\n", path.c_str(),
              f.encoding, f.channels, f.rate, seconds, runs);
  struct Row {
    const char* name;
    Cost (*run)(const char*);
  } rows[] = {{"decode to 16 bits (libsndfile)", DecodeOnly},
              {"sndPlaySound through SDL to the end", PlayAll},
              {"sox FILE -t null -", Sox}};
  std::printf("%-38s %10s %10s %18s\n", "", "wall ms", "cpu ms", "cpu ms / s audio");
  for (const Row& row : rows) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; i++) {
      Cost c = row.run(path.c_str());
      wall.push_back(c.wall);
      cpu.push_back(c.cpu);
    }
    std::printf("%-38s %10.1f %10.1f %18.3f\n", row.name, Median(wall), Median(cpu),
                Median(cpu) / seconds);
  }
  std::vector<double> first;
  for (int i = 0; i < runs; i++) first.push_back(FirstSample(path.c_str()));
  std::printf(
      "\ntime to the first sample out (call to first frame handed to the output): "
      "median %.2f ms, worst %.2f ms\n",
      Median(first), *std::max_element(first.begin(), first.end()));
  TessCloseSound();
  return 0;
}
