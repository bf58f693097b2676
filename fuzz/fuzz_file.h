// The readers take a path, not bytes: each input becomes a file of its own (in memory-backed
// /dev/shm where there is one), written afresh for every run of the target.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

inline const std::string& InputPath(const char* suffix) {
  static const std::string path = [suffix] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tess-fuzz-" + std::to_string(getpid()) + suffix;
  }();
  return path;
}

// Writes the input to its file; answers the path.
inline const char* WriteInput(const uint8_t* data, size_t size, const char* suffix = ".bin") {
  const std::string& path = InputPath(suffix);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path.c_str();
}

}  // namespace fuzz
