// A small reader of compound (structured storage) files: just enough of the header, the sector
// allocation table and the directory to list the entries under the root storage. Every sector
// number, count and chain read from the file is checked against the file before use; chains
// that loop or run past the table end the walk with an error.
#include <cstring>
#include <set>

#include "hostcore/detect.h"

namespace hostcore {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Header fields (offsets in the first 512 bytes).
constexpr size_t kHeaderSize = 512;
constexpr size_t kOffSectorShift = 0x1E;
constexpr size_t kOffFatSectors = 0x2C;
constexpr size_t kOffFirstDirSector = 0x30;
constexpr size_t kOffFirstDifatSector = 0x44;
constexpr size_t kOffDifatSectors = 0x48;
constexpr size_t kOffDifat = 0x4C;
constexpr int kHeaderDifatEntries = 109;

// Special sector numbers.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;

// Directory entries.
constexpr size_t kDirEntrySize = 128;
constexpr size_t kOffNameLength = 64;
constexpr size_t kOffEntryType = 66;
constexpr size_t kOffLeft = 68;
constexpr size_t kOffRight = 72;
constexpr size_t kOffChild = 76;
constexpr size_t kOffStart = 116;
constexpr size_t kOffSize = 120;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// More directory entries than any real file holds; a bound against hostile directories.
constexpr size_t kMaxDirEntries = 1 << 20;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class Reader {
 public:
  Reader(const ByteSource& src) : src_(src) {}

  bool Open(std::string* error) {
    uint8_t h[kHeaderSize];
    if (src_.ReadAt(0, h, kHeaderSize) != kHeaderSize) return Fail(error, "shorter than a header");
    if (std::memcmp(h, kSignature, 8) != 0) return Fail(error, "no compound-file signature");
    int shift = U16(h + kOffSectorShift);
    if (shift != 9 && shift != 12) return Fail(error, "sector size is neither 512 nor 4096");
    sectorSize_ = size_t{1} << shift;
    uint64_t size = src_.Size();
    sectorCount_ = size > sectorSize_ ? (size - sectorSize_ + sectorSize_ - 1) / sectorSize_ : 0;
    uint32_t fatSectors = U32(h + kOffFatSectors);
    if (fatSectors > sectorCount_) return Fail(error, "more table sectors than the file holds");
    // The table's sector list: 109 entries in the header, then the chain of list sectors.
    std::vector<uint32_t> fatList;
    for (int i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i) {
      uint32_t s = U32(h + kOffDifat + 4 * i);
      if (s > kMaxRegSect) break;
      fatList.push_back(s);
    }
    uint32_t difat = U32(h + kOffFirstDifatSector);
    uint32_t difatCount = U32(h + kOffDifatSectors);
    std::vector<uint8_t> sector(sectorSize_);
    std::set<uint32_t> seen;
    for (uint32_t n = 0; n < difatCount && fatList.size() < fatSectors; ++n) {
      if (difat > kMaxRegSect || difat >= sectorCount_ || !seen.insert(difat).second)
        return Fail(error, "bad sector-list chain");
      if (!ReadSector(difat, sector.data())) return Fail(error, "sector list outside the file");
      size_t per = sectorSize_ / 4 - 1;
      for (size_t i = 0; i < per && fatList.size() < fatSectors; ++i) {
        uint32_t s = U32(sector.data() + 4 * i);
        if (s > kMaxRegSect) continue;
        fatList.push_back(s);
      }
      difat = U32(sector.data() + 4 * per);
    }
    fat_.reserve(fatList.size() * (sectorSize_ / 4));
    for (uint32_t s : fatList) {
      if (s >= sectorCount_ || !ReadSector(s, sector.data()))
        return Fail(error, "table sector outside the file");
      for (size_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(U32(sector.data() + 4 * i));
    }
    firstDir_ = U32(h + kOffFirstDirSector);
    return true;
  }

  // The directory stream's bytes, following its chain.
  bool ReadDirectory(std::vector<uint8_t>* dir, std::string* error) {
    std::vector<uint8_t> sector(sectorSize_);
    std::set<uint32_t> seen;
    uint32_t s = firstDir_;
    while (s != kEndOfChain) {
      if (s > kMaxRegSect || s >= fat_.size() || s >= sectorCount_ || !seen.insert(s).second)
        return Fail(error, "bad directory chain");
      if (!ReadSector(s, sector.data())) return Fail(error, "directory outside the file");
      dir->insert(dir->end(), sector.begin(), sector.end());
      if (dir->size() / kDirEntrySize > kMaxDirEntries) return Fail(error, "directory too large");
      s = fat_[s];
      if (s == kFreeSect) return Fail(error, "directory chain runs into free sectors");
    }
    if (dir->size() < kDirEntrySize) return Fail(error, "empty directory");
    return true;
  }

 private:
  bool ReadSector(uint32_t s, uint8_t* out) {
    uint64_t offset = (static_cast<uint64_t>(s) + 1) * sectorSize_;
    size_t got = src_.ReadAt(offset, out, sectorSize_);
    if (got == 0) return false;
    if (got < sectorSize_) std::memset(out + got, 0, sectorSize_ - got);  // a short last sector
    return true;
  }
  static bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
  }

  const ByteSource& src_;
  size_t sectorSize_ = 512;
  uint64_t sectorCount_ = 0;
  std::vector<uint32_t> fat_;
  uint32_t firstDir_ = kEndOfChain;
};

CompoundEntry EntryAt(const std::vector<uint8_t>& dir, size_t index) {
  const uint8_t* e = dir.data() + index * kDirEntrySize;
  CompoundEntry out;
  size_t nameBytes = U16(e + kOffNameLength);
  if (nameBytes > 64) nameBytes = 64;
  for (size_t i = 0; i + 1 < nameBytes; i += 2) {
    uint16_t c = U16(e + i);
    if (c == 0) break;
    out.name += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  out.type = e[kOffEntryType];
  out.start = U32(e + kOffStart);
  out.size = U32(e + kOffSize);  // the high half is unused in 512-byte-sector files
  return out;
}

}  // namespace

bool ListCompoundRoot(const ByteSource& source, std::vector<CompoundEntry>* out,
                      std::string* error) {
  out->clear();
  Reader reader(source);
  if (!reader.Open(error)) return false;
  std::vector<uint8_t> dir;
  if (!reader.ReadDirectory(&dir, error)) return false;
  size_t count = dir.size() / kDirEntrySize;
  const uint8_t* root = dir.data();
  if (root[kOffEntryType] != 5) {
    if (error) *error = "first directory entry is not the root";
    return false;
  }
  // The root's children form a binary tree through the left and right links.
  std::vector<uint32_t> stack{U32(root + kOffChild)};
  std::set<uint32_t> seen;
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    if (i == kNoStream) continue;
    if (i >= count || i == 0 || !seen.insert(i).second) {
      if (error) *error = "directory tree points outside the directory";
      return false;
    }
    const uint8_t* e = dir.data() + i * kDirEntrySize;
    CompoundEntry entry = EntryAt(dir, i);
    if (entry.type == 1 || entry.type == 2) out->push_back(entry);
    stack.push_back(U32(e + kOffLeft));
    stack.push_back(U32(e + kOffRight));
  }
  return true;
}

}  // namespace hostcore
