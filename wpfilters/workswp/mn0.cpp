#include "mn0.h"

#include <cstring>
#include <vector>

namespace zkwps {
namespace {

// Compound file header fields (offsets from the file's start):
//   0   signature D0 CF 11 E0 A1 B1 1A E1       30  sector shift (9: 512, 12: 4096)
//   32  mini sector shift (6: 64 bytes)          44  number of FAT sectors
//   48  first directory sector                   56  mini stream cutoff (4096)
//   60  first MiniFAT sector                     64  number of MiniFAT sectors
//   68  first DIFAT sector                       72  number of DIFAT sectors
//   76  the first 109 FAT sector numbers
constexpr size_t kHeaderSize = 512;
constexpr size_t kSectorShiftAt = 30, kMiniShiftAt = 32, kFatCountAt = 44, kDirStartAt = 48,
                 kCutoffAt = 56, kMiniFatStartAt = 60, kDifatStartAt = 68, kDifatCountAt = 72,
                 kHeaderDifatAt = 76;
constexpr int kHeaderDifatEntries = 109;
// Directory entries are 128 bytes: name (UTF-16, 64 bytes), name length at 64, type at 66,
// first sector at 116, size at 120.
constexpr size_t kDirEntrySize = 128, kNameLenAt = 64, kTypeAt = 66, kStartAt = 116, kSizeAt = 120;
constexpr BYTE kTypeStream = 2;
constexpr DWORD kEndOfChain = 0xFFFFFFFE;
constexpr DWORD kMaxRegular = 0xFFFFFFFA;
// Our limit on the allocation table read for a word-processing document: 8 MB of FAT covers
// files of 1 GB and more with 512-byte sectors.
constexpr size_t kMaxFatEntries = 2u << 20;
// Inside the stream: the text's end offset at byte 38 and the text from byte 256.
constexpr DWORD kStreamEndAt = 38;
constexpr DWORD kStreamTextAt = 256;

DWORD Le32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

class Reader {
 public:
  Reader(HFILE f, DWORD len) : f_(f), len_(len) {}
  bool Read(uint64_t off, void* buf, size_t n) {
    if (off > len_ || n > len_ - off) return false;
    if (_llseek(f_, static_cast<LONG>(off), 0) == HFILE_ERROR && off != 0xFFFFFFFFu) return false;
    return _lread(f_, buf, static_cast<UINT>(n)) == n;
  }
  DWORD len() const { return len_; }

 private:
  HFILE f_;
  DWORD len_;
};

struct Storage {
  size_t sectorSize = 0, miniSize = 0;
  DWORD cutoff = 0;
  std::vector<DWORD> fat, miniFat;
  std::vector<DWORD> rootChain;  // the sectors of the mini stream

  uint64_t SectorOffset(DWORD s) const { return (static_cast<uint64_t>(s) + 1) * sectorSize; }

  // Follows a chain, refusing loops and sectors beyond the table.
  bool Chain(const std::vector<DWORD>& table, DWORD start, size_t limit,
             std::vector<DWORD>* out) const {
    out->clear();
    for (DWORD s = start; s != kEndOfChain; s = table[s]) {
      if (s > kMaxRegular || s >= table.size() || out->size() >= limit) return false;
      out->push_back(s);
    }
    return true;
  }
};

bool LoadTables(Reader& rd, Storage* st, const BYTE* h) {
  int shift = h[kSectorShiftAt] | (h[kSectorShiftAt + 1] << 8);
  int mshift = h[kMiniShiftAt] | (h[kMiniShiftAt + 1] << 8);
  if ((shift != 9 && shift != 12) || mshift != 6) return false;
  st->sectorSize = size_t{1} << shift;
  st->miniSize = size_t{1} << mshift;
  st->cutoff = Le32(h + kCutoffAt);
  const size_t perSector = st->sectorSize / 4;
  // The FAT's sector numbers: 109 in the header, the rest in the DIFAT chain.
  DWORD fatCount = Le32(h + kFatCountAt);
  if (fatCount > kMaxFatEntries / perSector) return false;
  std::vector<DWORD> fatSectors;
  for (int i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; i++)
    fatSectors.push_back(Le32(h + kHeaderDifatAt + 4 * i));
  DWORD difat = Le32(h + kDifatStartAt);
  DWORD difatCount = Le32(h + kDifatCountAt);
  std::vector<BYTE> sec(st->sectorSize);
  for (DWORD n = 0; n < difatCount && fatSectors.size() < fatCount; n++) {
    if (difat > kMaxRegular || !rd.Read(st->SectorOffset(difat), sec.data(), sec.size()))
      return false;
    for (size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; i++)
      fatSectors.push_back(Le32(sec.data() + 4 * i));
    difat = Le32(sec.data() + 4 * (perSector - 1));
  }
  if (fatSectors.size() != fatCount) return false;
  for (DWORD s : fatSectors) {
    if (s > kMaxRegular || !rd.Read(st->SectorOffset(s), sec.data(), sec.size())) return false;
    for (size_t i = 0; i < perSector; i++) st->fat.push_back(Le32(sec.data() + 4 * i));
  }
  // The MiniFAT.
  std::vector<DWORD> chain;
  if (Le32(h + kMiniFatStartAt) != kEndOfChain) {
    if (!st->Chain(st->fat, Le32(h + kMiniFatStartAt), st->fat.size(), &chain)) return false;
    for (DWORD s : chain) {
      if (!rd.Read(st->SectorOffset(s), sec.data(), sec.size())) return false;
      for (size_t i = 0; i < perSector; i++) st->miniFat.push_back(Le32(sec.data() + 4 * i));
    }
  }
  return true;
}

bool NameIs(const BYTE* entry, const char* want) {
  size_t nameBytes = entry[kNameLenAt] | (entry[kNameLenAt + 1] << 8);
  size_t n = std::strlen(want);
  if (nameBytes != 2 * (n + 1)) return false;
  for (size_t i = 0; i < n; i++)
    if (entry[2 * i] != static_cast<BYTE>(want[i]) || entry[2 * i + 1] != 0) return false;
  return true;
}

}  // namespace

bool LocateMN0Text(HFILE file, DWORD fileLen, FileRange* out) {
  Reader rd(file, fileLen);
  BYTE h[kHeaderSize];
  static constexpr BYTE kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (!rd.Read(0, h, sizeof h) || std::memcmp(h, kSig, sizeof kSig) != 0) return false;
  Storage st;
  if (!LoadTables(rd, &st, h)) return false;

  // The directory: find the root entry (entry 0) and the stream "MN0".
  std::vector<DWORD> dirChain;
  if (!st.Chain(st.fat, Le32(h + kDirStartAt), st.fat.size(), &dirChain)) return false;
  std::vector<BYTE> sec(st.sectorSize);
  bool haveRoot = false, haveStream = false;
  DWORD streamStart = 0, streamSize = 0;
  for (DWORD s : dirChain) {
    if (!rd.Read(st.SectorOffset(s), sec.data(), sec.size())) return false;
    for (size_t off = 0; off + kDirEntrySize <= sec.size(); off += kDirEntrySize) {
      const BYTE* e = sec.data() + off;
      if (!haveRoot) {
        haveRoot = true;
        if (!st.Chain(st.fat, Le32(e + kStartAt), st.fat.size(), &st.rootChain)) return false;
        continue;
      }
      if (!haveStream && e[kTypeAt] == kTypeStream && NameIs(e, "MN0")) {
        haveStream = true;
        streamStart = Le32(e + kStartAt);
        streamSize = Le32(e + kSizeAt);
      }
    }
  }
  if (!haveStream || streamSize <= kStreamTextAt) return false;

  // Where each unit (sector or mini sector) of the stream lies in the file.
  const bool mini = streamSize < st.cutoff;
  const size_t unit = mini ? st.miniSize : st.sectorSize;
  std::vector<DWORD> chain;
  if (!st.Chain(mini ? st.miniFat : st.fat, streamStart, (streamSize + unit - 1) / unit + 1,
                &chain))
    return false;
  std::vector<uint64_t> unitAt;
  for (DWORD u : chain) {
    if (!mini) {
      unitAt.push_back(st.SectorOffset(u));
      continue;
    }
    uint64_t inMini = static_cast<uint64_t>(u) * st.miniSize;
    uint64_t big = inMini / st.sectorSize;
    if (big >= st.rootChain.size()) return false;
    unitAt.push_back(st.SectorOffset(st.rootChain[big]) + inMini % st.sectorSize);
  }
  if (unitAt.size() * unit < streamSize) return false;
  auto fileOffset = [&](uint64_t streamOff) { return unitAt[streamOff / unit] + streamOff % unit; };

  // The stream's own header: a single-stream document (its second byte FE), and the text end.
  BYTE sh[kStreamEndAt + 4];
  if (fileOffset(kStreamEndAt + 3) != fileOffset(0) + kStreamEndAt + 3) return false;
  if (!rd.Read(fileOffset(0), sh, sizeof sh) || sh[1] != 0xFE) return false;
  uint64_t textEnd = Le32(sh + kStreamEndAt);
  if (textEnd > streamSize) textEnd = streamSize;
  if (textEnd <= kStreamTextAt) textEnd = kStreamTextAt;

  // The text is shown as far as it runs on contiguously in the file.
  uint64_t start = fileOffset(kStreamTextAt);
  uint64_t pos = kStreamTextAt;
  while (pos < textEnd) {
    uint64_t unitEnd = (pos / unit + 1) * unit;
    uint64_t stop = unitEnd < textEnd ? unitEnd : textEnd;
    if (fileOffset(pos) != start + (pos - kStreamTextAt)) break;
    pos = stop;
  }
  uint64_t end = start + (pos - kStreamTextAt);
  if (end > fileLen) return false;
  out->start = static_cast<DWORD>(start);
  out->end = static_cast<DWORD>(end);
  return true;
}

}  // namespace zkwps
