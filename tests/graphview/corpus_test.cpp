// Every sample BMP, PCX, TIFF and GIF file against ImageMagick: what the readers store, seen
// through the palette, must equal what `convert FILE ppm:-` decodes, pixel for pixel; files of
// variants the readers do not decode must be refused. Skipped when ImageMagick is absent.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cstdio>
#include <cstdlib>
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
  int largest = 0;  // the largest difference of one colour component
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
      } else if (Rgb got = PixelAt(gd, x, y); got != want) {
        ++c.differing;
        for (int k = 0; k < 3; ++k) c.largest = std::max(c.largest, std::abs(got[k] - want[k]));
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
  TESS_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  const fs::path root = testenv::Corpus();
  std::vector<std::string> files;
  for (const char* folder : {"bmp", "pcx", "tiff", "gif"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
    }
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);

  int equal = 0, differing = 0, known = 0, refused = 0, brokenRefused = 0, unreferenced = 0;
  std::string table;
  auto line = [&table](const char* format, auto... args) {
    char text[768];
    std::snprintf(text, sizeof text, format, args...);
    table += text;
  };
  for (const std::string& rel : files) {
    SCOPED_TRACE(rel);
    const std::string folder = rel.substr(0, rel.find('/'));
    const bool broken = rel.find("/broken/") != std::string::npos;
    const std::string path = (root / rel).string();
    GraphDataStruct gd{};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(graph::ReadWholeFile(path.c_str(), &bytes));
    TessClearRefusal();
    int result = graph::LoadPicture(&gd, *PairForFolder(folder),
                                    tess::ByteCursor(bytes.data(), bytes.size()));
    char reason[512] = "";
    int code = TessGetRefusal(reason, sizeof reason);
    auto listed = kRefused.find(rel);
    if (!result) {
      FreePictureRows(&gd);
      // Every refusal says why.
      EXPECT_NE(code, TESS_REFUSE_NONE);
      EXPECT_NE(reason[0], '\0');
      line("refused  %-45s %s\n", rel.c_str(), reason);
      if (broken) {
        ++brokenRefused;
        continue;
      }
      ++refused;
      EXPECT_NE(listed, kRefused.end()) << "refused but expected to open";
      continue;
    }
    EXPECT_EQ(listed, kRefused.end()) << "opened but expected to be refused";
    Ppm ref;
    if (!CorpusReference(root, rel, &ref)) {
      line("opened   %-45s no reference decodes it\n", rel.c_str());
      EXPECT_TRUE(broken || kNoReference.count(rel)) << "the reference refuses a file we open";
      ++unreferenced;
      FreePictureRows(&gd);
      continue;
    }
    Compare c = ComparePicture(&gd, ref);
    auto knownDifference = kKnownDifference.find(rel);
    if (c.sizeDiffers || c.differing != 0) {
      line("DIFFERS  %-45s %dx%d vs %dx%d, %ld pixels, by up to %d%s%s\n", rel.c_str(), gd.Width,
           gd.Height, ref.width, ref.height, c.differing, c.largest,
           knownDifference != kKnownDifference.end() ? ": " : "",
           knownDifference != kKnownDifference.end() ? knownDifference->second : "");
      if (knownDifference != kKnownDifference.end()) {
        ++known;
      } else {
        ++differing;
        EXPECT_FALSE(c.sizeDiffers);
        EXPECT_EQ(c.differing, 0);
      }
    } else {
      line("equal    %-45s %dx%d, %d bits\n", rel.c_str(), gd.Width, gd.Height, gd.BitsPerPixel);
      ++equal;
      EXPECT_EQ(knownDifference, kKnownDifference.end()) << "listed as differing but equal";
    }
    FreePictureRows(&gd);
  }
  line(
      "%d equal, %d differing, %d known differences (each listed with its cause), %d refused as "
      "not "
      "covered, %d damaged files refused, %d opened with no reference\n",
      equal, differing, known, refused, brokenRefused, unreferenced);
  testenv::Report("graphview_imagemagick", table);
}

}  // namespace
