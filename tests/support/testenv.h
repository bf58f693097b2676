// What every test needs to know about where it runs: where the sample corpus is, whether a peer
// tool is installed, and whether this is a CI run. A test never passes by skipping what it
// exists to check: a missing corpus or in-tree library always fails, and a missing peer tool
// fails on CI (CI set) and skips only on a developer's machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace testenv {

// CI runs set CI (to "true"); "", "0" and "false" mean a developer's machine.
inline bool OnCi() {
  const char* v = std::getenv("CI");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

// The sample corpus: $TESS_CORPUS when set, else the shared folder beside the repository that
// the build recorded. Empty when neither is a directory.
inline std::string CorpusDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* env = std::getenv("TESS_CORPUS"); env != nullptr && *env != '\0')
    return fs::is_directory(env, ec) ? std::string(env) : std::string();
#ifdef TESS_CORPUS
  if (fs::is_directory(TESS_CORPUS, ec)) return TESS_CORPUS;
#endif
  return {};
}

inline std::string NoCorpusMessage() {
  return "the sample corpus is missing: put the shared folder (with corpus/) beside the "
         "repository, or set TESS_CORPUS to the corpus folder";
}

// The corpus folder for a test that reads sample files. When it is missing the test fails with
// the one message (and goes on failing on the files it cannot find).
inline std::string Corpus() {
  std::string dir = CorpusDir();
  if (dir.empty()) {
    ADD_FAILURE() << NoCorpusMessage();
    return "/nonexistent-sample-corpus";
  }
  return dir;
}

// True when `name` is an executable on PATH.
inline bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Whether the system's Python (the Debian one, whose packages the peers come in) imports
// `module`.
inline bool HavePythonModule(const std::string& module) {
  return ::access("/usr/bin/python3", X_OK) == 0 &&
         std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

inline std::string NoToolMessage(const std::string& tool, const std::string& package) {
  return tool + " is not installed (Debian package " + package +
         "; scripts/install-deps.sh installs it)";
}

// A comparison's table for the run's log: written to $TESS_REPORT_DIR/<name>.txt (the test
// presets set it; scripts/test.sh prints every report after the tests) and to standard output.
inline void Report(const std::string& name, const std::string& table) {
  std::printf("%s\n", table.c_str());
  const char* dir = std::getenv("TESS_REPORT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (FILE* f = std::fopen((std::string(dir) + "/" + name + ".txt").c_str(), "w")) {
    std::fputs(table.c_str(), f);
    std::fputs("\n", f);
    std::fclose(f);
  }
}

}  // namespace testenv

// In a test body (or a void helper): the corpus folder into `var`, or the test fails.
#define TESS_REQUIRE_CORPUS(var)                                 \
  const std::string var = testenv::CorpusDir();                  \
  do {                                                           \
    if (var.empty()) GTEST_FAIL() << testenv::NoCorpusMessage(); \
  } while (0)

// A peer the test compares with, present when `have` holds: a failure on CI, a skip elsewhere.
#define TESS_REQUIRE_PEER(have, name, package)                                    \
  do {                                                                            \
    if (!(have)) {                                                                \
      if (testenv::OnCi()) GTEST_FAIL() << testenv::NoToolMessage(name, package); \
      GTEST_SKIP() << testenv::NoToolMessage(name, package);                      \
    }                                                                             \
  } while (0)
// A peer tool on the PATH.
#define TESS_REQUIRE_TOOL(tool, package) TESS_REQUIRE_PEER(testenv::HaveTool(tool), tool, package)
// A peer Python module of the system's Python.
#define TESS_REQUIRE_PYTHON_MODULE(module, package) \
  TESS_REQUIRE_PEER(testenv::HavePythonModule(module), module, package)
