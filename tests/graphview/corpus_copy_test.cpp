// Copying sample pictures: from the window of the test host, and through `tessaline copy`.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "corpus_lists.h"
#include "fixtures.h"
#include "frame/frame.h"
#include "ppm.h"
#include "testenv.h"
#include "testhost/testhost.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

// Pixels of a copied picture that differ from a reference of the same size. Two-colour pictures
// are shown black and white whatever their palette: there only a one-to-one pairing of colours
// is asked for.
long CopyMismatches(const Ppm& ref, const std::vector<DWORD>& px) {
  std::set<Rgb> colours(reinterpret_cast<const Rgb*>(ref.rgb.data()),
                        reinterpret_cast<const Rgb*>(ref.rgb.data() + ref.rgb.size()));
  const bool twoColour = colours.size() <= 2;
  std::map<DWORD, DWORD> pair, back;
  long bad = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      Rgb c = ref.at(x, y);
      DWORD want = (DWORD(c[0]) << 16) | (DWORD(c[1]) << 8) | c[2];
      DWORD got = px[size_t(y) * ref.width + x];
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

// Select all and copy in `view`: the clipboard bitmap, of `ref`'s size, into `px`.
void CopyAll(HWND view, const Ppm& ref, std::vector<DWORD>* px) {
  SendMessage(view, HM_SELECTALL, 0, 0);
  SendMessage(view, HM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(view));
  HBITMAP bm = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  CloseClipboard();
  ASSERT_NE(bm, nullptr);
  BITMAP info{};
  GetObject(bm, sizeof info, &info);
  ASSERT_EQ(info.bmWidth, ref.width);
  ASSERT_EQ(info.bmHeight, ref.height);
  px->assign(size_t(ref.width) * ref.height, 0);
  ASSERT_TRUE(TessReadBitmapPixels(bm, 0, 0, ref.width, ref.height, px->data()));
}

// The PNG `tessaline copy` wrote holds `ref`'s pixels.
void ExpectPngShows(const fs::path& png, const Ppm& ref) {
  Ppm copied;
  ASSERT_TRUE(ReadWithImageMagick(png.string(), &copied));
  ASSERT_EQ(copied.width, ref.width);
  ASSERT_EQ(copied.height, ref.height);
  std::vector<DWORD> px(copied.rgb.size() / 3);
  for (size_t i = 0; i < px.size(); ++i) {
    px[i] = (DWORD(copied.rgb[3 * i]) << 16) | (DWORD(copied.rgb[3 * i + 1]) << 8) |
            copied.rgb[3 * i + 2];
  }
  EXPECT_EQ(CopyMismatches(ref, px), 0);
}

// The decoded picture of a file as the readers store it, seen through its palette.
bool Decoded(const std::string& path, const char* ext, Ppm* out) {
  std::vector<uint8_t> bytes;
  if (!graph::ReadWholeFile(path.c_str(), &bytes)) return false;
  const graph::ReaderPair* pair = graph::FindReaderPair((std::string("x.") + ext).c_str());
  GraphDataStruct gd{};
  if (!graph::LoadPicture(&gd, *pair, tess::ByteCursor(bytes.data(), bytes.size()))) {
    FreePictureRows(&gd);
    return false;
  }
  out->width = gd.Width, out->height = gd.Height;
  out->rgb.clear();
  for (int y = 0; y < gd.Height; ++y) {
    for (int x = 0; x < gd.Width; ++x) {
      Rgb c = PixelAt(&gd, x, y);
      out->rgb.insert(out->rgb.end(), c.begin(), c.end());
    }
  }
  FreePictureRows(&gd);
  return true;
}

// Every sample picture the window opens, on a 24-bit display, selected whole and copied at
// zoom 1 to 5: the clipboard bitmap is the decoded picture, pixel for pixel, however large.
TEST(CorpusCopy, ClipboardBitmapsAreTheDecodedPictureAtEveryZoom) {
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
      ASSERT_TRUE(Decoded(path, ext.c_str(), &ref));
      std::vector<DWORD> first;  // the copy at zoom 1; the others must equal it
      for (int z = 1; z <= 5; ++z) {
        SendMessage(view, HM_ZOOM, ZOOM_1 + z - 1, 0);
        std::vector<DWORD> px;
        ASSERT_NO_FATAL_FAILURE(CopyAll(view, ref, &px)) << "zoom " << z;
        if (z == 1) {
          EXPECT_EQ(CopyMismatches(ref, px), 0);
          first = std::move(px);
        } else {
          EXPECT_TRUE(px == first) << "zoom " << z;
        }
      }
      ++compared;
    }
    fs::remove(fs::path(link.string() + "." + ext));
  }
  std::printf("%d copied pictures compared at zoom 1 to 5\n", compared);
  EXPECT_GT(compared, 100);
}

// A fax file of several pages: every page is reached through the page messages (1053 shows,
// 1054 tells), the host hears of the pages (1051), and each copy is ImageMagick's page.
TEST(CorpusCopy, EveryPageOfAMultiPageFaxIsShown) {
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  testhost::TestHost host(testhost::HostOptions{}, 1400, 1000, 24);
  ASSERT_NE(host.Load("ZKBMP.DLL"), nullptr);
  HWND view = host.Create("ZOKGRAPH", 1300, 950);
  ASSERT_NE(view, nullptr);
  const fs::path file = fs::path(testenv::Corpus()) / "tiff" / "g4-multi.tiff";
  const fs::path named =
      fs::temp_directory_path() / ("tess_graph_pages_" + std::to_string(getpid()) + ".TIF");
  fs::remove(named);
  fs::create_symlink(file, named);
  host.ClearSent();
  ASSERT_EQ(host.Open(view, FT_PICTURE, named.string()), 1);
  auto info = host.Sent(HM_PAGEINFO);
  ASSERT_EQ(info.size(), 1u);
  const int pages = int(info[0].wParam);
  EXPECT_GT(pages, 1);
  EXPECT_EQ(info[0].lParam, 0);
  std::vector<DWORD> previous;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(SendMessage(view, HM_SHOWPAGE, p, 0), 1);
    EXPECT_EQ(SendMessage(view, HM_CURRENTPAGE, 0, 0), p);
    Ppm ref;
    ASSERT_TRUE(ConvertToPpm(file.string(), &ref, false, p));
    std::vector<DWORD> px;
    ASSERT_NO_FATAL_FAILURE(CopyAll(view, ref, &px));
    EXPECT_EQ(CopyMismatches(ref, px), 0);
    EXPECT_NE(px, previous);  // each page is a page of its own
    previous = std::move(px);
  }
  // A page beyond the last is refused with its reason, and the last page shown stays.
  TessClearRefusal();
  EXPECT_EQ(SendMessage(view, HM_SHOWPAGE, pages, 0), 0);
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_EMPTY);
  EXPECT_EQ(SendMessage(view, HM_CURRENTPAGE, 0, 0), pages - 1);
  fs::remove(named);
}

// `tessaline copy --page=N` copies page N (0 is the first); a page beyond the last is refused.
TEST(CorpusCopy, TessalineCopiesThePageAskedFor) {
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  const fs::path tool = fs::path(TESS_LIBDIR).parent_path() / "bin" / "tessaline";
  ASSERT_TRUE(fs::exists(tool)) << tool << " is not in the build";
  const fs::path file = fs::path(testenv::Corpus()) / "tiff" / "g4-multi.tiff";
  const fs::path png =
      fs::temp_directory_path() / ("tess_graph_page_" + std::to_string(getpid()) + ".png");
  const std::string base =
      tool.string() + " copy --type=2 '" + file.string() + "' -o '" + png.string() + "'";
  ASSERT_EQ(std::system((base + " --page=1 >/dev/null 2>&1").c_str()), 0);
  Ppm ref;
  ASSERT_TRUE(ConvertToPpm(file.string(), &ref, false, 1));
  ExpectPngShows(png, ref);
  const fs::path err = png.string() + ".err";
  EXPECT_NE(std::system((base + " --page=99 >/dev/null 2>'" + err.string() + "'").c_str()), 0);
  std::ifstream in(err);
  std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("no page 99"), std::string::npos) << said;
  fs::remove(png);
  fs::remove(err);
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
      Ppm ref;
      if (kKnownDifference.count(rel) || kNoReference.count(rel)) continue;
      ASSERT_TRUE(CorpusReference(root, rel, &ref));
      ExpectPngShows(png, ref);
      ++compared;
    }
  }
  fs::remove_all(work);
  std::printf("%d pictures copied through tessaline compared, %d refused\n", compared, refused);
  EXPECT_GT(compared, 60);
}

}  // namespace
