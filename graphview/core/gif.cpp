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
#include <algorithm>
#include <cstring>

#include "cursor.h"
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

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void SkipSubBlocks(Cursor& in) {
  for (;;) {
    if (in.atEnd()) return;
    uint8_t length = in.u8();
    if (length == 0) return;
    if (!in.skip(std::min<uint64_t>(length, in.remaining()))) return;
  }
}

void SkipGifExtension(Cursor& in) {
  uint8_t label = in.u8();
  uint8_t scratch[13];
  switch (label) {
    case kPlainTextLabel:
      if (in.readSome(scratch, 13) == 13) SkipSubBlocks(in);
      break;
    case kGraphicControlLabel: in.readSome(scratch, 6); break;
    case kApplicationLabel:
      if (in.readSome(scratch, 12) == 12) SkipSubBlocks(in);
      break;
    default: SkipSubBlocks(in); break;
  }
}

// Reads the screen and the blocks up to the first image descriptor. With `readTables` the
// colour tables go into Palette, else they are passed over. Answers false for a file that is
// not a GIF, a short read, or no image before the end.
bool ReadToImage(GraphDataStruct* gd, Cursor& in, bool readTables, uint8_t* descPacked) {
  uint8_t s[kScreenBytes];
  if (!in.seek(0) || !in.read(s, sizeof s)) return false;
  if (s[0] != 'G' || s[1] != 'I' || s[2] != 'F') return false;
  gd->Width = Le16(s + kScreenWidthAt);
  gd->Height = Le16(s + kScreenHeightAt);
  gd->BitsPerPixel = static_cast<WORD>((s[kScreenPackedAt] & 7) + 1);
  gd->BkIndex = s[kBackgroundAt];
  if (s[kScreenPackedAt] & kHasColourTable) {
    size_t bytes = 3u << ((s[kScreenPackedAt] & 7) + 1);
    if (readTables) {
      if (!in.read(gd->Palette, bytes)) return false;
    } else if (!in.skip(bytes)) {
      return false;
    }
  }
  for (;;) {
    if (in.atEnd()) return false;
    uint8_t introducer = in.u8();
    if (introducer == 0) return false;
    if (introducer == kExtensionIntroducer) {
      SkipGifExtension(in);
      continue;
    }
    if (introducer != kImageIntroducer) continue;
    uint8_t d[kDescriptorBytes];
    if (!in.read(d, sizeof d)) return false;
    gd->Width = Le16(d + kDescWidthAt);
    gd->Height = Le16(d + kDescHeightAt);
    uint8_t packed = d[kDescPackedAt];
    if (packed & kHasColourTable) {
      size_t bytes = 3u << ((packed & 7) + 1);
      if (readTables) {
        if (!in.read(gd->Palette, bytes)) return false;
      } else if (!in.skip(bytes)) {
        return false;
      }
      gd->BitsPerPixel = static_cast<WORD>((packed & 7) + 1);
    }
    if (gd->Width == 0 || gd->Height == 0) return false;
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
  explicit CodeReader(Cursor& in) : in_(in) {}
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
  Cursor& in_;
  uint8_t block_[256];
  size_t len_ = 0;
  size_t pos_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace

// Decodes the image data; answers 1 when the end code is reached, 0 on any failure.
int DecodeGifLzw(GraphDataStruct* gd, Cursor& in, int minCodeSize) {
  if (minCodeSize < 2 || minCodeSize > 8) return 0;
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

  for (;;) {
    int code;
    if (!codes.next(width, &code)) return 0;
    if (code == end) return 1;
    if (code > nextFree) return 0;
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
      if (previous < 0 || nextFree >= kMaxCodes) return 0;
      stack[top++] = static_cast<uint8_t>(first);
      code = previous;
    }
    while (code >= clear) {
      if (top >= stack.size() || code == end || code >= kMaxCodes) return 0;
      stack[top++] = suffix[code];
      code = prefix[code];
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

int ReadGifInfoFrom(GraphDataStruct* gd, ByteSource& src) {
  Cursor in(src);
  uint8_t packed = 0;
  if (!ReadToImage(gd, in, true, &packed)) return 0;
  if (gd->BitsPerPixel == 1) SetBlackWhitePalette(gd);
  return 1;
}

int ReadGifBitsFrom(GraphDataStruct* gd, ByteSource& src) {
  Cursor in(src);
  uint8_t packed = 0;
  if (!ReadToImage(gd, in, false, &packed)) return 0;
  if (!StoredRowsFit(gd)) return 0;
  int minCodeSize = in.u8();
  if (!in.ok()) return 0;
  gd->ImageFlags = packed;
  return DecodeGifLzw(gd, in, minCodeSize);
}

}  // namespace graph
