// The main of every test program. The tests of one process write their files into a folder of
// the process's own: testing::TempDir() (TEST_TMPDIR) and whatever else honours TMPDIR, the
// tools the tests start included. The folder goes, with everything in it, when the process
// ends, so that no run leaves files behind, and tests running at the same time in other
// processes or other checkouts never meet one another's files under the same names.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string gFolder;
pid_t gOwner = 0;

void RemoveFolder() {
  // Only the process that made it: a forked child that exits leaves it to its parent.
  if (gFolder.empty() || getpid() != gOwner) return;
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
}

// Where the folder is made, without a slash at its end (paths made from it are compared with
// the real paths the tools print).
std::string Base() {
  for (const char* name : {"TEST_TMPDIR", "TMPDIR"}) {
    std::string v = getenv(name) != nullptr ? getenv(name) : "";
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    if (!v.empty()) return v;
  }
  return "/tmp";
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = Base() + "/tess-test-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) {
    gFolder = pattern;
    gOwner = getpid();
    setenv("TEST_TMPDIR", (gFolder + "/").c_str(), 1);
    setenv("TMPDIR", gFolder.c_str(), 1);
    std::atexit(RemoveFolder);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
