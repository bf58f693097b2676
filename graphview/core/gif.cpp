// GIF: the first image of a file, interlaced or not, LZW-coded in data sub-blocks.
//
//   logical screen (13 bytes)         image descriptor (after its introducer 0x2C, 9 bytes)
//        0  "GIF" and the version         0  left (16)      2  top (16)
//        6  width (16)                    4  width (16)     6  height (16)
//        8  height (16)                   8  packed: 0x80 local colour table, 0x40 interlaced,
//       10  packed: 0x80 global table,       low 3 bits: table size 2^(n+1)
//           low 3 bits: size 2^(n+1)
//       11  background colour index
//
// Blocks between the screen and the image: extensions (0x21, label, sub-blocks); the trailer is
// 0x3B. All numbers are least significant byte first.
#include <tess/hooks.h>

#include <algorithm>
#include <cstring>

#include "graph.h"
#include "rows.h"

namespace graph {
namespace {

constexpr size_t kScreenBytes = 13;
constexpr size_t kScreenWidthAt = 6;
constexpr size_t kScreenHeightAt = 8;
constexpr size_t kScreenPackedAt = 10;
constexpr size_t kBackgroundAt = 11;
constexpr size_t kDescriptorBytes = 9;
constexpr size_t kDescWidthAt = 4;
constexpr size_t kDescHeightAt = 6;
constexpr size_t kDescPackedAt = 8;
constexpr uint8_t kHasColourTable = 0x80;
constexpr uint8_t kInterlaced = 0x40;
constexpr uint8_t kImageIntroducer = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kPlainTextLabel = 0x01;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;

// Interlaced rows come in four passes.
constexpr int kPassStep[4] = {8, 8, 4, 2};
constexpr int kPassFirst[4] = {0, 4, 2, 1};

void SkipSubBlocks(tess::ByteCursor& in) {
  for (;;) {
    if (in.atEnd()) return;
    uint8_t length = in.u8();
    if (length == 0) return;
    in.skip(std::min<size_t>(length, in.remaining()));
  }
}

void SkipGifExtension(tess::ByteCursor& in) {
  uint8_t label = in.u8();
  uint8_t scratch[13];
  switch (label) {
    case kPlainTextLabel:
      if (in.read(scratch, 13)) SkipSubBlocks(in);
      break;
    case kGraphicControlLabel: in.skip(std::min<size_t>(6, in.remaining())); break;
    case kApplicationLabel:
      if (in.read(scratch, 12)) SkipSubBlocks(in);
      break;
    default: SkipSubBlocks(in); break;
  }
}

// Reads the screen and the blocks up to the first image descriptor. With `readTables` the
// colour tables go into Palette, else they are passed over. Answers false for a file that is
// not a GIF, a short read, or no image before the end.
bool ReadToImage(GraphDataStruct* gd, tess::ByteCursor& in, bool readTables, uint8_t* descPacked) {
  tess::ByteCursor s = in.sub(0, kScreenBytes);
  if (!s.ok() || !s.matches(0, "GIF")) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "not a GIF file (no \"GIF\" signature)");
    return false;
  }
  const uint8_t screenPacked = s.peek8(kScreenPackedAt);
  gd->Width = s.u16leAt(kScreenWidthAt);
  gd->Height = s.u16leAt(kScreenHeightAt);
  gd->BitsPerPixel = static_cast<WORD>((screenPacked & 7) + 1);
  gd->BkIndex = s.peek8(kBackgroundAt);
  in.seek(kScreenBytes);
  auto table = [&](uint8_t packed) {
    size_t bytes = 3u << ((packed & 7) + 1);
    if (readTables) return in.read(gd->Palette, bytes);
    in.skip(bytes);
    return in.ok();
  };
  auto cutShort = [] {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "GIF file ends inside a colour table or image descriptor");
    return false;
  };
  if ((screenPacked & kHasColourTable) && !table(screenPacked)) return cutShort();
  bool plainText = false;
  for (;;) {
    uint8_t introducer = in.atEnd() ? 0 : in.u8();
    if (introducer == 0) {
      // Plain text is the one thing a GIF can hold without an image: character cells in a
      // font the format leaves to the viewer, which no viewer of the format draws.
      TessSetRefusal(TESS_REFUSE_EMPTY, plainText ? "GIF file holds no image, only plain text"
                                                  : "GIF file holds no image");
      return false;
    }
    if (introducer == kExtensionIntroducer) {
      plainText = plainText || in.peek8(in.pos()) == kPlainTextLabel;
      SkipGifExtension(in);
      continue;
    }
    if (introducer != kImageIntroducer) continue;
    tess::ByteCursor d = in.sub(in.pos(), kDescriptorBytes);
    in.skip(kDescriptorBytes);
    if (!d.ok()) return cutShort();
    gd->Width = d.u16leAt(kDescWidthAt);
    gd->Height = d.u16leAt(kDescHeightAt);
    uint8_t packed = d.peek8(kDescPackedAt);
    if (packed & kHasColourTable) {
      if (!table(packed)) return cutShort();
      gd->BitsPerPixel = static_cast<WORD>((packed & 7) + 1);
    }
    if (gd->Width == 0 || gd->Height == 0) {
      TessSetRefusal(TESS_REFUSE_EMPTY, "GIF image of %u x %u pixels", gd->Width, gd->Height);
      return false;
    }
    *descPacked = packed;
    return true;
  }
}

// Takes pixel values in file order and stores whole rows, interlaced or not.
class RowSink {
 public:
  RowSink(GraphDataStruct* gd)
      : gd_(gd),
        index_(RowBuffer(std::max<size_t>(gd->Width, gd->BytesPerRow))),
        packed_(RowBuffer(std::max<size_t>(gd->Width, gd->BytesPerRow))),
        interlaced_((gd->ImageFlags & kInterlaced) != 0) {}

  void put(uint8_t v) {
    if (done_) return;
    index_[x_++] = v;
    if (x_ < gd_->Width) return;
    x_ = 0;
    storeRow();
    advance();
  }

 private:
  void storeRow() {
    const uint32_t width = gd_->Width;
    const uint8_t* out = index_.data();
    if (gd_->DibBits == 1) {
      // Eight pixels per byte, most significant bit first, any nonzero value is 1; the
      // padding bits are 1.
      std::fill(packed_.begin(), packed_.begin() + gd_->BytesPerRow, 0xFF);
      for (uint32_t x = 0; x < width; ++x) {
        if (index_[x] == 0)
          packed_[x / 8] = static_cast<uint8_t>(packed_[x / 8] & ~(0x80 >> (x % 8)));
      }
      out = packed_.data();
    } else if (gd_->DibBits == 4) {
      // Two values per byte, left pixel high; bytes past the picture get the background index.
      std::fill(packed_.begin(), packed_.begin() + gd_->BytesPerRow,
                static_cast<uint8_t>(gd_->BkIndex));
      for (uint32_t x = 0; x < width; x += 2) {
        uint8_t hi = index_[x] & 0x0F;
        uint8_t lo = x + 1 < width ? (index_[x + 1] & 0x0F) : 0;
        packed_[x / 2] = static_cast<uint8_t>((hi << 4) | lo);
      }
      out = packed_.data();
    }
    PutPictureRow(gd_, out, y_);
  }

  void advance() {
    if (!interlaced_) {
      if (++y_ >= gd_->Height) done_ = true;
      return;
    }
    y_ += kPassStep[pass_];
    while (y_ >= gd_->Height) {
      if (++pass_ >= 4) {
        done_ = true;
        return;
      }
      y_ = kPassFirst[pass_];
    }
  }

  GraphDataStruct* gd_;
  std::vector<uint8_t> index_;
  std::vector<uint8_t> packed_;
  bool interlaced_;
  uint32_t x_ = 0;
  int y_ = 0;
  int pass_ = 0;
  bool done_ = false;
};

// Codes from the data sub-blocks, least significant bit first, crossing block boundaries.
class CodeReader {
 public:
  explicit CodeReader(tess::ByteCursor& in) : in_(in) {}
  // Answers false when the image data end (a zero-length block or the end of the file) before
  // the code is complete.
  bool next(int width, int* code) {
    while (bitCount_ < width) {
      if (pos_ == len_) {
        if (in_.atEnd()) return false;
        len_ = in_.u8();
        pos_ = 0;
        if (len_ == 0 || !in_.read(block_, len_)) return false;
      }
      bits_ |= uint32_t{block_[pos_++]} << bitCount_;
      bitCount_ += 8;
    }
    *code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    bitCount_ -= width;
    return true;
  }

 private:
  tess::ByteCursor& in_;
  uint8_t block_[256];
  size_t len_ = 0;
  size_t pos_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace

// Decodes the image data; answers 1 when the end code is reached, 0 on any failure.
int DecodeGifLzw(GraphDataStruct* gd, tess::ByteCursor& in, int minCodeSize) {
  // Encoders write 2 to 8; some write up to 11, which leaves the first code width at 12 bits
  // and is still a sound code stream as long as its pixels are colour indexes below 256.
  if (minCodeSize < 2 || minCodeSize >= kMaxCodeWidth) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "GIF LZW minimum code size %d is not supported (2 to 11 are)", minCodeSize);
    return 0;
  }
  std::vector<uint16_t> prefix(kMaxCodes, 0);
  std::vector<uint8_t> suffix(kMaxCodes, 0);
  std::vector<uint8_t> stack(kMaxCodes + 1, 0);
  RowSink sink(gd);
  CodeReader codes(in);

  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  int nextFree = clear + 2;
  int width = minCodeSize + 1;
  int limit = 1 << width;
  int previous = -1;
  int first = 0;
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<uint8_t>(i);

  auto damaged = [] {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "GIF image data are damaged or end before the end code");
    return 0;
  };
  for (;;) {
    int code;
    if (!codes.next(width, &code)) return damaged();
    if (code == end) return 1;
    if (code > nextFree) return damaged();
    if (code == clear) {
      width = minCodeSize + 1;
      limit = 1 << width;
      nextFree = clear + 2;
      previous = -1;
      continue;
    }
    const int inCode = code;
    size_t top = 0;
    if (code == nextFree) {
      // The code being defined right now: the previous string plus its own first character.
      if (previous < 0 || nextFree >= kMaxCodes) return damaged();
      stack[top++] = static_cast<uint8_t>(first);
      code = previous;
    }
    while (code >= clear) {
      if (top >= stack.size() || code == end || code >= kMaxCodes) return damaged();
      stack[top++] = suffix[code];
      code = prefix[code];
    }
    if (code > 0xFF) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "GIF image data hold the colour index %d, above 255",
                     code);
      return 0;
    }
    first = code;
    sink.put(static_cast<uint8_t>(first));
    while (top > 0) sink.put(stack[--top]);
    if (nextFree < kMaxCodes && previous >= 0) {
      prefix[nextFree] = static_cast<uint16_t>(previous);
      suffix[nextFree] = static_cast<uint8_t>(first);
      if (++nextFree >= limit && width < kMaxCodeWidth) {
        ++width;
        limit <<= 1;
      }
    }
    previous = inCode;
  }
}

int ReadGifInfoFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  uint8_t packed = 0;
  if (!ReadToImage(gd, in, true, &packed)) return 0;
  if (gd->BitsPerPixel == 1) SetBlackWhitePalette(gd);
  return 1;
}

int ReadGifBitsFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  uint8_t packed = 0;
  if (!ReadToImage(gd, in, false, &packed)) return 0;
  if (!StoredRowsFit(gd)) return 0;
  int minCodeSize = in.u8();
  if (!in.ok()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "GIF file ends before its image data");
    return 0;
  }
  gd->ImageFlags = packed;
  return DecodeGifLzw(gd, in, minCodeSize);
}

}  // namespace graph
