// Every sample picture the readers open, opened in the window of the test host on a 24-bit
// display, selected whole and copied: the clipboard bitmap must hold ImageMagick's pixels,
// shifted one column right (at zoom 1 the picture is drawn one pixel in from the window's left
// edge, and the selection starts at the edge). Skipped when ImageMagick is absent.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "corpus_lists.h"
#include "fixtures.h"
#include "frame/frame.h"
#include "ppm.h"
#include "testhost/testhost.h"
#include "testenv.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

// Pixels of a copied picture (the picture one column right, column 0 the window's background)
// that differ from ImageMagick's. Two-colour pictures are shown black and white whatever their
// palette: there only a one-to-one pairing of colours is asked for.
long CopyMismatches(const Ppm& ref, const std::vector<DWORD>& px) {
  std::set<Rgb> colours(reinterpret_cast<const Rgb*>(ref.rgb.data()),
                        reinterpret_cast<const Rgb*>(ref.rgb.data() + ref.rgb.size()));
  const bool twoColour = colours.size() <= 2;
  std::map<DWORD, DWORD> pair, back;
  long bad = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x + 1 < ref.width; ++x) {
      Rgb c = ref.at(x, y);
      DWORD want = (DWORD(c[0]) << 16) | (DWORD(c[1]) << 8) | c[2];
      DWORD got = px[size_t(y) * ref.width + x + 1];
      if (!twoColour) {
        bad += want != got;
        continue;
      }
      auto [i, a] = pair.emplace(want, got);
      auto [k, b] = back.emplace(got, want);
      bad += (i->second != got || k->second != want) ? 1 : 0;
    }
  }
  return bad;
}

TEST(CorpusCopy, ClipboardBitmapsAtDepth24MatchImageMagick) {
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  testhost::TestHost host(testhost::HostOptions{}, 1400, 1000, 24);
  ASSERT_NE(host.Load("ZKBMP.DLL"), nullptr);
  HWND view = host.Create("ZOKGRAPH", 1300, 950);
  ASSERT_NE(view, nullptr);

  const fs::path root = testenv::Corpus();
  const std::map<std::string, std::string> extension = {
      {"bmp", "BMP"}, {"pcx", "PCX"}, {"tiff", "TIF"}, {"gif", "GIF"}};
  const fs::path link = fs::temp_directory_path() / ("tess_graph_copy_" + std::to_string(getpid()));
  int compared = 0;
  for (const auto& [folder, ext] : extension) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), root).string();
      SCOPED_TRACE(rel);
      // The window picks the reader by extension; a link gives every file its folder's.
      fs::path named = link;
      named += "." + ext;
      fs::remove(named);
      fs::create_symlink(e.path(), named);
      const std::string path = named.string();
      if (host.Open(view, FT_PICTURE, path) == 0) continue;
      Ppm ref;
      if (kKnownDifference.count(rel) || !CorpusReference(root, rel, &ref)) continue;
      RECT client;
      GetClientRect(view, &client);
      if (ref.width + 1 > client.right || ref.height > client.bottom) continue;
      UpdateWindow(view);
      SendMessage(view, HM_SELECTALL, 0, 0);
      SendMessage(view, HM_COPY, 0, 0);
      ASSERT_TRUE(OpenClipboard(view));
      HBITMAP bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
      CloseClipboard();
      ASSERT_NE(bm, nullptr);
      std::vector<DWORD> px(size_t(ref.width) * ref.height);
      ASSERT_TRUE(TessReadBitmapPixels(bm, 0, 0, ref.width, ref.height, px.data()));
      EXPECT_EQ(CopyMismatches(ref, px), 0);
      ++compared;
    }
  }
  std::printf("%d copied pictures compared\n", compared);
  EXPECT_GT(compared, 60);
}

// The same through the command-line tool: `tessaline copy FILE -o OUT.png` writes the
// clipboard bitmap, which ImageMagick reads back.
TEST(CorpusCopy, TessalineCopyWritesImageMagicksPixels) {
  const fs::path tool = fs::path(TESS_LIBDIR).parent_path() / "bin" / "tessaline";
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  ASSERT_TRUE(fs::exists(tool)) << tool << " is not in the build";
  const fs::path root = testenv::Corpus();
  const std::map<std::string, std::string> extension = {
      {"bmp", "BMP"}, {"pcx", "PCX"}, {"tiff", "TIF"}, {"gif", "GIF"}};
  const fs::path work = fs::temp_directory_path() / ("tess_graph_tool_" + std::to_string(getpid()));
  fs::create_directories(work);
  int compared = 0, refused = 0;
  for (const auto& [folder, ext] : extension) {
    for (const auto& e : fs::directory_iterator(root / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), root).string();
      SCOPED_TRACE(rel);
      fs::path named = work / ("picture." + ext);
      fs::remove(named);
      fs::create_symlink(e.path(), named);
      const fs::path png = work / "copy.png";
      fs::remove(png);
      std::string command = tool.string() + " copy --type=2 --size=1300x950 '" + named.string() +
                            "' -o '" + png.string() + "' >/dev/null 2>&1";
      int status = std::system(command.c_str());
      if (kRefused.count(rel)) {
        EXPECT_NE(status, 0);
        ++refused;
        continue;
      }
      ASSERT_EQ(status, 0);
      Ppm ref, copied;
      if (kKnownDifference.count(rel) || kNoReference.count(rel)) continue;
      ASSERT_TRUE(CorpusReference(root, rel, &ref));
      ASSERT_TRUE(ReadWithImageMagick(png.string(), &copied));
      if (ref.width + 1 > 1300 || ref.height > 950) continue;  // larger than the window
      ASSERT_EQ(copied.width, ref.width);
      ASSERT_EQ(copied.height, ref.height);
      std::vector<DWORD> px(copied.rgb.size() / 3);
      for (size_t i = 0; i < px.size(); ++i) {
        px[i] = (DWORD(copied.rgb[3 * i]) << 16) | (DWORD(copied.rgb[3 * i + 1]) << 8) |
                copied.rgb[3 * i + 2];
      }
      EXPECT_EQ(CopyMismatches(ref, px), 0);
      ++compared;
    }
  }
  fs::remove_all(work);
  std::printf("%d pictures copied through tessaline compared, %d refused\n", compared, refused);
  EXPECT_GT(compared, 60);
}

}  // namespace
