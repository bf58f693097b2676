// The shared byte cursor, the checked arithmetic, the 64-bit read at an offset and the refusal
// reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

TEST(ByteCursor, ReadsBothOrdersAndFailsSoftlyAtTheEnd) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
  tess::ByteCursor c(b, sizeof b);
  EXPECT_EQ(c.u16le(), 0x0201);
  EXPECT_EQ(c.u16be(), 0x0304);
  EXPECT_EQ(c.u32le(), 0x08070605u);
  EXPECT_EQ(c.s8(), -1);
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(c.atEnd());
  // A read past the end yields 0, clears ok and stays at the end; later reads fail too.
  EXPECT_EQ(c.u8(), 0);
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.pos(), c.size());

  // A field that straddles the end fails as a whole: nothing of it is read.
  tess::ByteCursor d(b, 3);
  d.skip(2);
  EXPECT_EQ(d.u16le(), 0);
  EXPECT_FALSE(d.ok());

  tess::ByteCursor e(b, sizeof b);
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(e.sub(8, 2).ok());
  EXPECT_EQ(e.sub(8, 1).u8(), 0xFF);
  e.seek(7);
  EXPECT_FALSE(e.read(out, 4));
  EXPECT_EQ(out[0], 9);  // nothing copied
  EXPECT_TRUE(tess::ByteCursor(nullptr, 100).size() == 0);
}

TEST(CheckedArithmetic, AnswersFalseOnOverflow) {
  uint32_t r32;
  EXPECT_TRUE(tess::CheckedAdd<uint32_t>(0xFFFFFFFEu, 1, &r32));
  EXPECT_EQ(r32, 0xFFFFFFFFu);
  EXPECT_FALSE(tess::CheckedAdd<uint32_t>(0xFFFFFFFFu, 1, &r32));
  uint64_t r64;
  EXPECT_FALSE(tess::CheckedMul<uint64_t>(1ull << 33, 1ull << 31, &r64));
  EXPECT_TRUE(tess::InBounds(4, 4, 8));
  EXPECT_FALSE(tess::InBounds(5, 4, 8));
  EXPECT_FALSE(tess::InBounds(0xFFFFFFFFFFFFFFFFull, 2, 8));
}

TEST(ReadAt, ReachesPastFourGigabytesAndIsShortOnlyAtTheEnd) {
  const std::string path =
      std::string(::testing::TempDir()) + "/readat_" + std::to_string(getpid());
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const uint64_t far = (5ull << 30) + 3;  // a sparse file: 5 GB of holes and then the bytes
  ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(far)), 4);
  ::close(fd);

  HFILE h = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  char buf[8] = {};
  EXPECT_EQ(TessReadAt(h, far, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "tail");
  EXPECT_EQ(TessReadAt(h, far + 2, buf, 8), 2);
  EXPECT_EQ(TessReadAt(h, far + 100, buf, 8), 0);
  EXPECT_EQ(TessReadAt(HFILE_ERROR, 0, buf, 1), -1);
  _lclose(h);
  ::unlink(path.c_str());
}

TEST(Refusal, TheFirstReasonSinceTheClearIsKept) {
  char text[64];
  TessClearRefusal();
  EXPECT_EQ(TessGetRefusal(text, sizeof text), TESS_REFUSE_NONE);
  EXPECT_STREQ(text, "");
  TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "TIFF compression %d (%s) is not supported", 7, "JPEG");
  TessSetRefusal(TESS_REFUSE_DAMAGED, "the viewer's own fallback");
  EXPECT_EQ(TessGetRefusal(text, sizeof text), TESS_REFUSE_UNSUPPORTED);
  EXPECT_STREQ(text, "TIFF compression 7 (JPEG) is not supported");
  char small[5];
  TessGetRefusal(small, sizeof small);
  EXPECT_STREQ(small, "TIFF");
  TessClearRefusal();
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_NONE);
}

}  // namespace
