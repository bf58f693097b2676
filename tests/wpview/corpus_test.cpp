// Every plain-text sample of the corpus opens, and select all + copy gives its text: carriage
// returns dropped, NUL as a space, lines joined by CR LF, no final line end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testenv.h"
#include "view_test.h"

namespace {

std::string Expected(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') continue;
    if (c == '\n')
      out += "\r\n";
    else
      out += c == '\0' ? ' ' : c;
  }
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

}  // namespace

TEST(Corpus, EveryPlainTextFileCopiesAsItsText) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testenv::Corpus()) / "text";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path.size() >= kViewFileChars) continue;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wptest::View v(path);
    ASSERT_EQ(v.r->bDataReady, 1) << path;
    ASSERT_EQ(v.r->dwFileLen, bytes.size()) << path;
    v.Paint();
    wpv::SelectAll(v.r);
    std::string out(2 * bytes.size() + 1100, '\0');
    uint64_t len = 0;
    ASSERT_TRUE(wpv::ExtractSelection(v.r, out.data(), out.size(), &len)) << path;
    out.resize(len);
    EXPECT_EQ(out, Expected(bytes)) << path;
    files++;
  }
  EXPECT_GE(files, 5);
}
