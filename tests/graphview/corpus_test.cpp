// Every sample BMP, PCX, TIFF and GIF file against ImageMagick: what the readers store, seen
// through the palette, must equal what `convert FILE ppm:-` decodes, pixel for pixel; files of
// variants the readers do not decode must be refused. Skipped when ImageMagick is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "corpus_lists.h"
#include "fixtures.h"
#include "ppm.h"
#include "testenv.h"

namespace fs = std::filesystem;
using namespace fixture;

namespace {

// Whether a decoded picture differs from ImageMagick's for a reason the format rules give.
struct Compare {
  long differing = 0;
  bool sizeDiffers = false;
};

Compare ComparePicture(GraphDataStruct* gd, const Ppm& ref) {
  Compare c;
  if (ref.width != gd->Width || ref.height != gd->Height) {
    c.sizeDiffers = true;
    return c;
  }
  // A two-colour picture is always shown black and white: there the test asks only that each
  // stored index stands for one colour of ImageMagick's and each of its colours for one index.
  const bool twoColour = gd->BitsPerPixel == 1;
  std::map<int, Rgb> byIndex;
  std::map<Rgb, int> byColour;
  for (int y = 0; y < gd->Height; ++y) {
    for (int x = 0; x < gd->Width; ++x) {
      Rgb want = ref.at(x, y);
      if (twoColour) {
        int index = IndexAt(gd, x, y);
        auto [i, newIndex] = byIndex.emplace(index, want);
        auto [k, newColour] = byColour.emplace(want, index);
        if (i->second != want || k->second != index) ++c.differing;
      } else if (PixelAt(gd, x, y) != want) {
        ++c.differing;
      }
    }
  }
  return c;
}

const graph::ReaderPair* PairForFolder(const std::string& folder) {
  if (folder == "bmp") return &graph::kReaderPairs[1];
  if (folder == "pcx") return &graph::kReaderPairs[0];
  if (folder == "tiff") return &graph::kReaderPairs[2];
  if (folder == "gif") return &graph::kReaderPairs[3];
  return nullptr;
}

TEST(Corpus, EveryCoveredFileMatchesImageMagick) {
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  const fs::path root = testenv::Corpus();
  std::vector<std::string> files;
  for (const char* folder : {"bmp", "pcx", "tiff", "gif"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
    }
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);

  int matched = 0, refused = 0, brokenRefused = 0;
  for (const std::string& rel : files) {
    SCOPED_TRACE(rel);
    const std::string folder = rel.substr(0, rel.find('/'));
    const bool broken = rel.find("/broken/") != std::string::npos;
    const std::string path = (root / rel).string();
    GraphDataStruct gd{};
    graph::PlatformFileSource src(path.c_str());
    ASSERT_TRUE(src.ok());
    int result = graph::LoadPicture(&gd, *PairForFolder(folder), src);
    Ppm ref;
    auto substitute = kReferenceFile.find(rel);
    bool decoded = ConvertToPpm(
        substitute != kReferenceFile.end() ? (root / substitute->second).string() : path, &ref);

    auto listed = kRefused.find(rel);
    if (!result) {
      FreePictureRows(&gd);
      if (broken) {
        ++brokenRefused;
        std::printf("refused  %-55s (damaged file)\n", rel.c_str());
        continue;
      }
      ++refused;
      std::printf("refused  %-55s %s\n", rel.c_str(),
                  listed != kRefused.end() ? listed->second : "(not listed)");
      EXPECT_NE(listed, kRefused.end()) << "refused but expected to open";
      continue;
    }
    EXPECT_EQ(listed, kRefused.end()) << "opened but expected to be refused";
    if (!decoded) {
      std::printf("opened   %-55s ImageMagick does not decode it\n", rel.c_str());
      EXPECT_TRUE(broken || kNoReference.count(rel)) << "ImageMagick refuses a file we open";
      FreePictureRows(&gd);
      continue;
    }
    Compare c = ComparePicture(&gd, ref);
    if (c.sizeDiffers || c.differing != 0) {
      std::printf("DIFFERS  %-55s %dx%d vs %dx%d, %ld pixels\n", rel.c_str(), gd.Width, gd.Height,
                  ref.width, ref.height, c.differing);
    } else {
      std::printf("matches  %-55s %dx%d, %d bits\n", rel.c_str(), gd.Width, gd.Height,
                  gd.BitsPerPixel);
      ++matched;
    }
    EXPECT_FALSE(c.sizeDiffers);
    EXPECT_EQ(c.differing, 0);
    FreePictureRows(&gd);
  }
  std::printf("%d matched, %d refused as not covered, %d damaged files refused\n", matched, refused,
              brokenRefused);
}

}  // namespace
