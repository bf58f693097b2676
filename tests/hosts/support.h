// Small helpers of the host tests: fixture files written by the test, whole files read back,
// and a skip for viewers that are not built yet.
#pragma once

#include <gtest/gtest.h>
#include <hostcore/host.h>

#include <fstream>
#include <sstream>
#include <string>

namespace hosttest {

inline std::string WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace hosttest

#define REQUIRE_LIBRARY(lib)                                                       \
  do {                                                                             \
    if (!hostcore::LibraryAvailable(lib)) GTEST_FAIL() << lib " is not in the build"; \
  } while (0)
