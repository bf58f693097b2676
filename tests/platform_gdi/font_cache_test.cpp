// The font configuration's caches: a process with an address-space limit, which may be unable to
// read the caches or open the fonts, writes no cache where every other process looks.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizers' shadow memory needs no address-space limit

// Runs the probe with the configuration in `dir`, under an address-space limit of `limitMb`
// (none when 0); answers its exit status.
int Probe(const fs::path& dir, long limitMb, pid_t* child) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "home-cache").c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("TESS_FONT_CACHE", "0", 1);
    if (limitMb) {
      rlimit as{static_cast<rlim_t>(limitMb) << 20, static_cast<rlim_t>(limitMb) << 20};
      setrlimit(RLIMIT_AS, &as);
    }
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execl(FONT_PROBE, FONT_PROBE, "Arial", static_cast<char*>(nullptr));
    _exit(127);
  }
  *child = pid;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t CacheFiles(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it)
    n += it->path().filename().string().find(".cache-") != std::string::npos;
  return n;
}

TEST(FontCache, ABoundedProcessWritesNoCacheWhereOthersLook) {
  const fs::path dir =
      fs::temp_directory_path() / ("tess-fontcache-test-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "fonts");
  fs::create_directories(dir / "shared-cache");
  const fs::path font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  ASSERT_TRUE(fs::exists(font)) << "fonts-liberation is needed";
  fs::copy_file(font, dir / "fonts" / font.filename());
  std::ofstream(dir / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
      << "</dir><cachedir>" << (dir / "shared-cache").string() << "</cachedir></fontconfig>\n";
  // Bounded: the folder has no cache, so it is scanned; the cache goes to the process's own
  // folder, which is gone when the process ends.
  pid_t pid = 0;
  EXPECT_EQ(Probe(dir, 2048, &pid), 0);
  EXPECT_EQ(CacheFiles(dir / "shared-cache"), 0u);
  EXPECT_FALSE(fs::exists(dir / ("tessaline-fontcache-" + std::to_string(pid))));
  // Unbounded, the same scan writes the shared cache (so the first half saw a real scan).
  EXPECT_EQ(Probe(dir, 0, &pid), 0);
  EXPECT_GT(CacheFiles(dir / "shared-cache"), 0u);
  fs::remove_all(dir);
}

#endif

}  // namespace
