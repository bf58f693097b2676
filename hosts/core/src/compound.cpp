// A small reader of compound (structured storage) files: just enough of the header, the sector
// allocation table and the directory to list the entries under the root storage. Every sector
// number, count and chain read from the file is checked against the file before use; chains
// that loop or run past the table end the walk with an error.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "hostcore/detect.h"

namespace hostcore {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Header fields (offsets in the first 512 bytes).
constexpr size_t kHeaderSize = 512;
constexpr size_t kOffSectorShift = 0x1E;
constexpr size_t kOffMiniSectorShift = 0x20;
constexpr size_t kOffMiniCutoff = 0x38;
constexpr size_t kOffFirstMiniFatSector = 0x3C;
constexpr size_t kOffFatSectors = 0x2C;
constexpr size_t kOffFirstDirSector = 0x30;
constexpr size_t kOffFirstDifatSector = 0x44;
constexpr size_t kOffDifatSectors = 0x48;
constexpr size_t kOffDifat = 0x4C;
// This list fills the header exactly: 0x4C + 109 * 4 = 512. A longer list goes on in separate list
// sectors, which Open follows.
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
// Equal in value to kFreeSect but used for directory links, where it means there is no neighbour
// or child.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// More directory entries than any real file holds; a bound against hostile directories.
constexpr size_t kMaxDirEntries = 1 << 20;

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift; a plain int would have a top byte of 0x80 or more
  // shifted into its sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Open must succeed before the other public methods are called, since it sets the sector sizes and
// fills the sector table they index. The source is held by reference and must outlive the reader.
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
    // Counts the sectors after the header block, with a partial last one counted as whole. With
    // 512-byte sectors, a file of 1300 bytes has 788 after the header, and (788 + 511) / 512 gives
    // 2.
    sectorCount_ = size > sectorSize_ ? (size - sectorSize_ + sectorSize_ - 1) / sectorSize_ : 0;
    uint32_t fatSectors = U32(h + kOffFatSectors);
    // This bound comes first because the count limits how long the list, and so the table built
    // from it, can grow.
    if (fatSectors > sectorCount_) return Fail(error, "more table sectors than the file holds");
    // The table's sector list: 109 entries in the header, then the chain of list sectors.
    std::vector<uint32_t> fatList;
    for (int i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i) {
      uint32_t s = U32(h + kOffDifat + 4 * i);
      // In the header a special number ends the list; in the list sectors below, special numbers
      // are skipped instead.
      if (s > kMaxRegSect) break;
      fatList.push_back(s);
    }
    uint32_t difat = U32(h + kOffFirstDifatSector);
    uint32_t difatCount = U32(h + kOffDifatSectors);
    std::vector<uint8_t> sector(sectorSize_);
    std::set<uint32_t> seen;
    // difatCount comes from the file and may be huge, but a repeated sector ends the walk, so the
    // number of rounds cannot exceed the sectors present.
    for (uint32_t n = 0; n < difatCount && fatList.size() < fatSectors; ++n) {
      if (difat > kMaxRegSect || difat >= sectorCount_ || !seen.insert(difat).second)
        return Fail(error, "bad sector-list chain");
      if (!ReadSector(difat, sector.data())) return Fail(error, "sector list outside the file");
      // The last four bytes of a list sector link to the next one: a 512-byte sector has 127
      // entries and its link at byte 508.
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
    int miniShift = U16(h + kOffMiniSectorShift);
    // A mini sector must not be larger than a sector. As both sizes are powers of two, each mini
    // sector then lies inside a single sector, which ReadStream relies on when it copies one.
    if (miniShift < 6 || miniShift > shift) return Fail(error, "bad mini sector size");
    miniSectorSize_ = size_t{1} << miniShift;
    miniCutoff_ = U32(h + kOffMiniCutoff);
    firstMiniFat_ = U32(h + kOffFirstMiniFatSector);
    return true;
  }

  // The sectors of the chain that starts at `s`, at most `limit` of them.
  bool Chain(uint32_t s, size_t limit, std::vector<uint32_t>* out, std::string* error) {
    std::set<uint32_t> seen;
    // Reaching `limit` is a success, so a caller that wants only the start of a stream is not
    // troubled by damage further along its chain. A chain that ends early also succeeds, with
    // fewer sectors.
    while (s != kEndOfChain && out->size() < limit) {
      if (s > kMaxRegSect || s >= fat_.size() || s >= sectorCount_ || !seen.insert(s).second)
        return Fail(error, "bad sector chain");
      out->push_back(s);
      s = fat_[s];
    }
    return true;
  }

  // Up to `max` bytes from the start of a stream entry.
  bool ReadStream(const CompoundEntry& e, const CompoundEntry& root, size_t max,
                  std::vector<uint8_t>* out, std::string* error) {
    uint64_t want = std::min<uint64_t>(e.size, max);
    out->clear();
    std::vector<uint8_t> sector(sectorSize_);
    if (e.size >= miniCutoff_) {
      std::vector<uint32_t> chain;
      // Rounded up to whole sectors: 1000 wanted bytes take two sectors of 512, and the surplus 24
      // bytes are cut off after the copy.
      if (!Chain(e.start, (want + sectorSize_ - 1) / sectorSize_, &chain, error)) return false;
      for (uint32_t s : chain) {
        if (!ReadSector(s, sector.data())) return Fail(error, "stream outside the file");
        out->insert(out->end(), sector.begin(), sector.end());
      }
      if (out->size() > want) out->resize(want);
      return true;
    }
    // A small stream lives in the mini stream (the root entry's data) in 64-byte sectors
    // chained through the mini table.
    std::vector<uint32_t> miniFatSectors, rootChain;
    if (!Chain(firstMiniFat_, sectorCount_, &miniFatSectors, error)) return false;
    std::vector<uint32_t> miniFat;
    for (uint32_t s : miniFatSectors) {
      if (!ReadSector(s, sector.data())) return Fail(error, "mini table outside the file");
      for (size_t i = 0; i < sectorSize_ / 4; ++i) miniFat.push_back(U32(sector.data() + 4 * i));
    }
    if (!Chain(root.start, (root.size + sectorSize_ - 1) / sectorSize_, &rootChain, error))
      return false;
    std::set<uint32_t> seen;
    uint32_t m = e.start;
    std::vector<uint8_t> mini(miniSectorSize_);
    while (m != kEndOfChain && out->size() < want) {
      if (m >= miniFat.size() || !seen.insert(m).second) return Fail(error, "bad mini chain");
      // The mini sector number is turned into a place in the root's data. With sizes 64 and 512,
      // mini sector 10 starts at byte 640, which is byte 128 of the second sector in rootChain.
      uint64_t at = static_cast<uint64_t>(m) * miniSectorSize_;
      size_t index = static_cast<size_t>(at / sectorSize_);
      if (index >= rootChain.size()) return Fail(error, "mini sector outside the mini stream");
      if (!ReadSector(rootChain[index], sector.data())) return Fail(error, "mini stream outside");
      size_t within = static_cast<size_t>(at % sectorSize_);
      out->insert(out->end(), sector.begin() + static_cast<long>(within),
                  sector.begin() + static_cast<long>(within + miniSectorSize_));
      m = miniFat[m];
    }
    if (out->size() > want) out->resize(want);
    return true;
  }

  // The directory stream's bytes, following its chain.
  bool ReadDirectory(std::vector<uint8_t>* dir, std::string* error) {
    std::vector<uint8_t> sector(sectorSize_);
    std::set<uint32_t> seen;
    uint32_t s = firstDir_;
    // No length is consulted for the directory, so the walk goes to the end of the chain and the
    // entry bound below keeps it finite in size.
    while (s != kEndOfChain) {
      if (s > kMaxRegSect || s >= fat_.size() || s >= sectorCount_ || !seen.insert(s).second)
        return Fail(error, "bad directory chain");
      if (!ReadSector(s, sector.data())) return Fail(error, "directory outside the file");
      dir->insert(dir->end(), sector.begin(), sector.end());
      if (dir->size() / kDirEntrySize > kMaxDirEntries) return Fail(error, "directory too large");
      s = fat_[s];
      if (s == kFreeSect) return Fail(error, "directory chain runs into free sectors");
    }
    // Success therefore guarantees that entry 0 exists, and ListRoot reads it without a check of
    // its own.
    if (dir->size() < kDirEntrySize) return Fail(error, "empty directory");
    return true;
  }

 private:
  bool ReadSector(uint32_t s, uint8_t* out) {
    // Sector 0 begins after the header block, hence the added one. The sum is made in 64 bits
    // because a sector number times its size can pass 32.
    uint64_t offset = (static_cast<uint64_t>(s) + 1) * sectorSize_;
    size_t got = src_.ReadAt(offset, out, sectorSize_);
    if (got == 0) return false;
    // Callers reuse one buffer for many sectors, so without the fill the end of a short one would
    // show bytes of the sector before.
    if (got < sectorSize_) std::memset(out + got, 0, sectorSize_ - got);  // a short last sector
    return true;
  }
  static bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
  }

  const ByteSource& src_;
  size_t sectorSize_ = 512;
  size_t miniSectorSize_ = 64;
  uint32_t miniCutoff_ = 4096;
  uint32_t firstMiniFat_ = kEndOfChain;
  uint64_t sectorCount_ = 0;
  std::vector<uint32_t> fat_;
  uint32_t firstDir_ = kEndOfChain;
};

CompoundEntry EntryAt(const std::vector<uint8_t>& dir, size_t index) {
  const uint8_t* e = dir.data() + index * kDirEntrySize;
  CompoundEntry out;
  size_t nameBytes = U16(e + kOffNameLength);
  if (nameBytes > 64) nameBytes = 64;
  // The stored length counts bytes of UTF-16 including the closing zero: "Book" has length 10, and
  // the loop stops at the zero unit at byte 8. Units outside printable ASCII become '?', so such
  // names cannot be matched exactly.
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

namespace {

// Opens the reader as well as listing, so ReadStream may be used on it after a success. After a
// failure `out` can still hold the entries found before the bad link.
bool ListRoot(Reader& reader, std::vector<CompoundEntry>* out, CompoundEntry* rootEntry,
              std::string* error) {
  out->clear();
  if (!reader.Open(error)) return false;
  std::vector<uint8_t> dir;
  if (!reader.ReadDirectory(&dir, error)) return false;
  size_t count = dir.size() / kDirEntrySize;
  const uint8_t* root = dir.data();
  if (root[kOffEntryType] != 5) {
    if (error) *error = "first directory entry is not the root";
    return false;
  }
  if (rootEntry) *rootEntry = EntryAt(dir, 0);
  // The root's children form a binary tree through the left and right links.
  std::vector<uint32_t> stack{U32(root + kOffChild)};
  std::set<uint32_t> seen;
  // An explicit stack takes the place of recursion, so a tree that is one long branch cannot
  // exhaust the call stack.
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    if (i == kNoStream) continue;
    // Entry 0 is the root and cannot be its own descendant. An entry met twice means a loop or a
    // shared branch, and either fails the whole listing.
    if (i >= count || i == 0 || !seen.insert(i).second) {
      if (error) *error = "directory tree points outside the directory";
      return false;
    }
    const uint8_t* e = dir.data() + i * kDirEntrySize;
    CompoundEntry entry = EntryAt(dir, i);
    // Entries of other types are left out, yet their links are still followed. A storage's own
    // child link is not, so the contents of nested storages do not appear.
    if (entry.type == 1 || entry.type == 2) out->push_back(entry);
    stack.push_back(U32(e + kOffLeft));
    stack.push_back(U32(e + kOffRight));
  }
  return true;
}

}  // namespace

bool ListCompoundRoot(const ByteSource& source, std::vector<CompoundEntry>* out,
                      std::string* error) {
  Reader reader(source);
  return ListRoot(reader, out, nullptr, error);
}

// The first stream in walk order whose name matches, ignoring case, is read. At most maxBytes are
// returned, and the root entry is fetched along with the list because small streams are stored in
// its data.
bool ReadCompoundStream(const ByteSource& source, const std::string& name, size_t maxBytes,
                        std::vector<uint8_t>* out, std::string* error) {
  Reader reader(source);
  std::vector<CompoundEntry> entries;
  CompoundEntry root;
  if (!ListRoot(reader, &entries, &root, error)) return false;
  for (const auto& e : entries)
    if (e.type == 2 && strcasecmp(e.name.c_str(), name.c_str()) == 0)
      return reader.ReadStream(e, root, maxBytes, out, error);
  if (error) *error = "no stream " + name;
  return false;
}

}  // namespace hostcore
