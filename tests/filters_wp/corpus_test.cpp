// Every sample document of the three formats through its filter: it opens (or, for the
// neighbouring variants in doubtful/, is refused cleanly), its stream ends with 511, and a
// line layout that wraps at arbitrary points always gets back a position and a count that
// agree with the stream.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <filesystem>
#include <random>

#include "testenv.h"
#include "wpfilter.h"
#include "wpfixture.h"
#include "zkwd.h"
#include "zkwp.h"
#include "zkwp6.h"

using namespace wptest;
namespace fs = std::filesystem;

namespace {

struct Filter {
  const char* dir;
  int16_t (*readHeader)(WPDataStruct*);
  void (*firstPage)(WPDataStruct*);
  int16_t (*nextChar)(WPDataStruct*);
  int16_t (*wordWrap)(WPDataStruct*, int16_t*);
};
const Filter kFilters[] = {
    {"wp5", zkwp::ReadHeader, zkwp::FirstPage, zkwp::NextChar, zkwp::WordWrap},
    {"wp6", zkwp6::ReadHeader, zkwp6::FirstPage, zkwp6::NextChar, zkwp6::WordWrap},
    {"word", zkwd::ReadHeader, zkwd::FirstPage, zkwd::NextChar, zkwd::WordWrap},
};

// The samples that must be refused: the neighbouring variants (compound files without what
// the filters look for). Every other sample must open, Word95.doc too: its text does not follow
// its file information block in the file, and it is read through its WordDocument stream; so
// must the two WordPerfect 6 documents kept as a compound file's PerfectOffice_MAIN stream.
bool ExpectRefused(const fs::path& p) {
  const std::string s = p.string();
  return s.find("/doubtful/") != std::string::npos &&
         s.find("testWordPerfect_42") == std::string::npos &&
         s.find("wp6/doubtful/") == std::string::npos;
}

std::vector<fs::path> Samples(const char* dir) {
  std::vector<fs::path> out;
  fs::path root = fs::path(testenv::Corpus()) / dir;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Corpus, EverySampleOpensAndEnds) {
  size_t seen = 0;
  for (const Filter& f : kFilters) {
    for (const fs::path& p : Samples(f.dir)) {
      seen++;
      Record r(p.string());
      TessClearRefusal();
      int16_t ok = f.readHeader(r.get());
      if (ExpectRefused(p)) {
        EXPECT_EQ(ok, 0) << p;
        // A refused sample says why.
        char why[512] = {};
        EXPECT_NE(TessGetRefusal(why, sizeof why), TESS_REFUSE_NONE) << p;
        EXPECT_NE(why[0], '\0') << p;
        continue;
      }
      ASSERT_NE(ok, 0) << p;
      EXPECT_LE(r->dwDocStart, r->dwFileLen) << p;
      EXPECT_LE(r->dwDocEnd, r->dwFileLen) << p;
      f.firstPage(r.get());
      std::string text = Drain(r.get(), f.nextChar, 4u * r->dwFileLen + 16);
      EXPECT_EQ(text.find("<no end>"), std::string::npos) << p;
      EXPECT_LE(WPCurrentPos(r.get()), r->dwFileLen) << p;
    }
  }
  EXPECT_GT(seen, 0) << "no samples under " << testenv::Corpus();
}

// Lays every sample out with lines broken after a random number of characters and checks each
// WordWrap answer against the stream: laying the line out again from its start, `count`
// characters end exactly at the new position.
TEST(Corpus, WordWrapAgreesWithTheStream) {
  std::mt19937 rng(1234);
  for (const Filter& f : kFilters) {
    for (const fs::path& p : Samples(f.dir)) {
      if (ExpectRefused(p)) continue;
      Record r(p.string());
      ASSERT_NE(f.readHeader(r.get()), 0) << p;
      f.firstPage(r.get());
      int wraps = 0;
      for (int line = 0; line < 4000; line++) {
        const uint64_t lineStart = WPCurrentPos(r.get());
        const int16_t width = static_cast<int16_t>(2 + rng() % 70);
        int16_t count = 0;
        int16_t c = 0;
        bool ended = false;
        for (;;) {
          c = f.nextChar(r.get());
          if (c == WP_ENDOFTEXT) {
            ended = true;
            break;
          }
          if (c == WP_LINEEND) {
            r->uCurrOffset++;
            break;
          }
          count++;
          if (count < width) {
            r->uCurrOffset++;
            continue;
          }
          const uint64_t before = WPCurrentPos(r.get());
          const int16_t saved = count;
          const int16_t delta = f.wordWrap(r.get(), &count);
          const uint64_t after = WPCurrentPos(r.get());
          if (delta == 0 && count == saved) {
            ASSERT_EQ(after, before) << p;
            break;  // no break: the viewer cuts the line before the character that did not fit
          }
          wraps++;
          ASSERT_EQ(static_cast<int64_t>(after) - static_cast<int64_t>(before), delta) << p;
          ASSERT_GT(after, lineStart) << p;
          ASSERT_LE(after, before) << p;
          ASSERT_GT(count, 0) << p;
          ASSERT_LT(count, saved) << p;
          // Again from the line's start: `count` characters end at the new position.
          ASSERT_TRUE(wpf::BringIntoBuffer(r.get(), static_cast<DWORD>(lineStart), false));
          for (int16_t i = 0; i < count; i++) {
            int16_t again = f.nextChar(r.get());
            ASSERT_LT(again, 256) << p << " at " << lineStart;
            r->uCurrOffset++;
          }
          // Bytes that show nothing may lie between: the next character is the same one.
          ASSERT_LE(WPCurrentPos(r.get()), after) << p << " line at " << lineStart;
          const int16_t nextAgain = f.nextChar(r.get());
          const uint64_t posAgain = WPCurrentPos(r.get());
          ASSERT_TRUE(wpf::BringIntoBuffer(r.get(), static_cast<DWORD>(after), false));
          ASSERT_EQ(f.nextChar(r.get()), nextAgain) << p << " line at " << lineStart;
          ASSERT_EQ(WPCurrentPos(r.get()), posAgain) << p << " line at " << lineStart;
          ASSERT_TRUE(wpf::BringIntoBuffer(r.get(), static_cast<DWORD>(after), false));
          break;
        }
        if (ended) break;
      }
      EXPECT_GE(wraps, 0);
    }
  }
}

}  // namespace
