#include "zkzp.h"

#include <zlib.h>

#include <string>
#include <string_view>

#include "arcreader.h"

namespace zkzp {
namespace {

using tess::ByteCursor;

// End of central directory record, "PK" 5 6, at least 22 bytes:
//
//   0  signature             4
//   4  this disk's number    2
//   6  disk of the directory 2
//   8  records on this disk  2
//  10  records in all        2
//  12  directory size        4
//  16  directory offset      4
//  20  comment length        2
//  22  comment               n
constexpr std::string_view kEndSignature("PK\x05\x06", 4);
constexpr size_t kEndRecordSize = 22;
constexpr size_t kEndDiskCountOffset = 8;
constexpr size_t kEndTotalCountOffset = 10;
constexpr size_t kEndDirSizeOffset = 12;
constexpr size_t kEndDirOffsetOffset = 16;
constexpr size_t kEndCommentLenOffset = 20;
// The comment length is 16-bit: the end record lies within the last 22 + 65,535 bytes.
constexpr size_t kMaxCommentBytes = 65535;

// Central directory record, "PK" 1 2, 46 bytes and then name, extra field and comment:
//
//   0  signature            4      24  uncompressed size    4
//   4  version made by      2      28  name length n        2
//   6  version needed       2      30  extra field length x 2
//   8  flags                2      32  comment length k     2
//  10  compression method   2      34  disk, attributes,
//  12  time (MS-DOS)        2          local header offset 12
//  14  date (MS-DOS)        2      46  name                 n
//  16  CRC, compressed size 8
constexpr std::string_view kDirSignature("PK\x01\x02", 4);
constexpr size_t kDirRecordSize = 46;
constexpr size_t kDirFlagsOffset = 8;
constexpr size_t kDirMethodOffset = 10;
constexpr size_t kDirTimeOffset = 12;
constexpr size_t kDirDateOffset = 14;
constexpr size_t kDirSizeOffset = 24;
constexpr size_t kDirNameLenOffset = 28;
// Records that may follow the last directory record: the Zip64 end record and its locator,
// the digital signature, and the end record itself. Meeting one ends the walk.
constexpr std::string_view kZip64LocatorSignature("PK\x06\x07", 4);
constexpr size_t kZip64LocatorSize = 20;
constexpr std::string_view kAfterDirSignatures[] = {
    std::string_view("PK\x05\x06", 4), std::string_view("PK\x06\x06", 4),
    std::string_view("PK\x06\x07", 4), std::string_view("PK\x05\x05", 4)};

// A directory smaller than this many bytes per member is read with this many per member: some
// writers stated too small a size.
constexpr uint64_t kMinBytesPerMember = 100;
// Our bound on the directory read into memory: far more than 65,535 records with names of
// ordinary length need, and a guard against a size field that claims gigabytes.
constexpr uint64_t kMaxDirectoryBytes = 256ull << 20;

struct EndRecord {
  uint64_t position = 0;  // file offset of the record
  uint32_t count = 0;     // members
  uint32_t dirSize = 0;
  uint32_t dirOffset = 0;
  bool zip64Marks = false;  // a field holds the all-ones mark that sends a reader to Zip64
};

// Looks backwards through `tail` (the file's last bytes, starting at file offset `tailStart`)
// for an end record whose comment fits in the file and whose directory can lie before it.
bool FindEndRecord(const ByteCursor& tail, uint64_t tailStart, uint64_t fileLength,
                   EndRecord* out) {
  if (tail.size() < kEndRecordSize) return false;
  for (size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    if (!tail.matches(at, kEndSignature)) continue;
    ByteCursor rec = tail.sub(at, kEndRecordSize);
    uint16_t diskCount = rec.u16leAt(kEndDiskCountOffset);
    uint16_t totalCount = rec.u16leAt(kEndTotalCountOffset);
    uint32_t size = rec.u32leAt(kEndDirSizeOffset);
    uint32_t offset = rec.u32leAt(kEndDirOffsetOffset);
    uint16_t commentLen = rec.u16leAt(kEndCommentLenOffset);
    uint64_t position = tailStart + at;
    if (!rec.ok() || position + kEndRecordSize + commentLen > fileLength) continue;
    if (size > position) continue;  // the directory cannot lie before the record
    out->position = position;
    // The count of this disk's records; an archive that wrote only the total (or a larger
    // total on its single disk) is walked by the larger one, the walk stopping at the end of
    // the directory anyway.
    out->count = diskCount > totalCount ? diskCount : totalCount;
    out->dirSize = size;
    out->dirOffset = offset;
    out->zip64Marks =
        diskCount == 0xFFFF || totalCount == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu;
    return true;
  }
  return false;
}

bool IsAfterDirectory(const ByteCursor& dir, size_t at) {
  for (std::string_view sig : kAfterDirSignatures)
    if (dir.matches(at, sig)) return true;
  return false;
}

// The Unicode path extra field (0x7075): version 1, the CRC-32 of the name it stands for,
// then that name in UTF-8. It counts only while the CRC still matches the stored name (a tool
// that renamed the member without updating the field leaves a stale one).
constexpr uint16_t kUnicodePathTag = 0x7075;
// General-purpose flag bit 11: the name (and comment) are UTF-8.
constexpr uint16_t kUtf8NameFlag = 1u << 11;

bool UnicodePath(std::string_view extra, std::string_view stored, std::string_view* out) {
  ByteCursor c(extra.data(), extra.size());
  while (c.remaining() >= 4) {
    uint16_t tag = c.u16le();
    uint16_t len = c.u16le();
    ByteCursor field = c.sub(c.pos(), len);
    c.skip(len);
    if (!c.ok() || tag != kUnicodePathTag || len < 5) continue;
    uint8_t version = field.u8();
    uint32_t crc = field.u32le();
    if (version != 1) continue;
    const uLong want =
        crc32(0L, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size()));
    if (want != crc) continue;
    *out = field.bytes(field.remaining());
    return true;
  }
  return false;
}

// Splits a member's name at its last '/' into file name and directory. Names are code page 437
// unless flagged UTF-8 or given again in a Unicode path field.
void SetName(ArcDataStruct* r, ArcEntry* e, std::string_view stored, uint16_t flags,
             std::string_view extra) {
  arc::NameCharset charset = arc::NameCharset::kOem437;
  std::string_view unicode;
  if (UnicodePath(extra, stored, &unicode)) {
    stored = unicode;
    charset = arc::NameCharset::kUtf8;
  } else if (flags & kUtf8NameFlag) {
    charset = arc::NameCharset::kUtf8;
  }
  size_t slash = stored.rfind('/');
  if (slash == std::string_view::npos) {
    arc::SetEntryName(r, e, {}, stored, " ", charset);
    return;
  }
  std::string_view dir = stored.substr(0, slash);
  std::string_view name = stored.substr(slash + 1);
  // "/name" keeps a directory of "/" rather than none.
  arc::SetEntryName(r, e, dir.empty() ? std::string_view("/") : dir, name, " ", charset);
}

// Walks the directory in `dir`: at most `count` records, stopping at its end. Answers the
// number of members listed, or -1 when a record is damaged.
long WalkDirectory(ArcDataStruct* r, ByteCursor dir, uint32_t count, ArcEntry* entries) {
  size_t at = 0;
  long listed = 0;
  while (static_cast<uint32_t>(listed) < count && at < dir.size()) {
    if (!dir.matches(at, kDirSignature)) {
      if (listed > 0 && IsAfterDirectory(dir, at)) break;
      return -1;
    }
    ByteCursor rec = dir.sub(at, dir.size() - at);
    uint16_t flags = rec.u16leAt(kDirFlagsOffset);
    uint16_t method = rec.u16leAt(kDirMethodOffset);
    uint16_t time = rec.u16leAt(kDirTimeOffset);
    uint16_t date = rec.u16leAt(kDirDateOffset);
    uint32_t size = rec.u32leAt(kDirSizeOffset);
    uint16_t nameLen = rec.u16leAt(kDirNameLenOffset);
    uint16_t extraLen = rec.u16le();
    uint16_t commentLen = rec.u16le();
    rec.seek(kDirRecordSize);
    std::string_view name = rec.bytes(nameLen);
    std::string_view extra = rec.bytes(extraLen);
    rec.skip(commentLen);
    if (!rec.ok()) return -1;  // the record runs past the directory
    ArcEntry* e = &entries[listed];
    arc::SetEntryMethod(e, MethodText(method));
    e->Time = time;
    e->Date = date;
    e->Size = size;
    SetName(r, e, name, flags, extra);
    listed++;
    at += rec.pos();
  }
  return listed;
}

}  // namespace

std::string MethodText(unsigned method) {
  // The method numbers the ZIP format defines, in the words archivers use for them.
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduced";
    case 6: return "Imploded";
    case 7: return "Tokenized";
    case 8: return "Deflated";
    case 9: return "Deflate64";
    case 10: return "DCL Imploded";
    case 12: return "BZIP2";
    case 14: return "LZMA";
    case 16: return "z/OS CMPSC";
    case 18: return "TERSE";
    case 19: return "LZ77";
    case 20:
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES-encrypted";
    default: return "Method " + std::to_string(method);
  }
}

namespace {

// Answers true when `bytes` bytes at `offset` were read whole; a failed read sets the reason.
bool ReadWhole(HFILE f, uint64_t offset, void* out, size_t bytes, size_t* got = nullptr) {
  int64_t n = TessReadAt(f, offset, out, bytes);
  if (n < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the archive could not be read");
    if (got != nullptr) *got = 0;
    return false;
  }
  if (got != nullptr) *got = static_cast<size_t>(n);
  return static_cast<size_t>(n) == bytes;
}

bool IsDirectoryAt(HFILE f, uint64_t offset) {
  char sig[4] = {};
  return ReadWhole(f, offset, sig, sizeof sig) && std::string_view(sig, 4) == kDirSignature;
}

// An archive that keeps its real directory fields in the Zip64 end record: the end record
// holds an all-ones mark, or the Zip64 locator lies right before it.
bool IsZip64(HFILE f, const EndRecord& end) {
  if (end.zip64Marks) return true;
  if (end.position < kZip64LocatorSize) return false;
  char sig[4] = {};
  return ReadWhole(f, end.position - kZip64LocatorSize, sig, sizeof sig) &&
         std::string_view(sig, 4) == kZip64LocatorSignature;
}

}  // namespace

int16_t ReadZipFile(ArcDataStruct* r) {
  arc::FreeWork(r);
  HFILE f = arc::OpenArchive(r);
  if (f == HFILE_ERROR) return ARC_READ_CANTOPEN;
  struct Closer {
    HFILE f;
    ArcDataStruct* r;
    ~Closer() {
      _lclose(f);
      arc::FreeWork(r);
    }
  } closer{f, r};

  int64_t length = TessFileLength(f);
  if (length < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the archive could not be read");
    return ARC_READ_BAD;
  }
  if (length < static_cast<int64_t>(kEndRecordSize)) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "not a ZIP archive: the file is too short");
    return ARC_READ_BAD;
  }
  uint64_t fileLength = static_cast<uint64_t>(length);

  // 1. The end record lies within the last 22 + 65,535 bytes.
  uint64_t tailBytes = kEndRecordSize + kMaxCommentBytes;
  if (tailBytes > fileLength) tailBytes = fileLength;
  uint64_t tailStart = fileLength - tailBytes;
  if (!arc::AllocWork(r, tailBytes)) return ARC_READ_NOMEMORY;
  size_t got = 0;
  ReadWhole(f, tailStart, r->Work, tailBytes, &got);
  EndRecord end;
  if (!FindEndRecord(ByteCursor(r->Work, got), tailStart, tailStart + got, &end)) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "not a ZIP archive: no end-of-directory record near the end of the file");
    return ARC_READ_BAD;
  }
  if (end.count == 0) {
    TessSetRefusal(TESS_REFUSE_EMPTY, "the archive is empty");
    return ARC_READ_BAD;
  }
  arc::FreeWork(r);

  // 2. The directory: at the stated offset, or, in an archive behind a stub whose offsets
  // count from the archive's own start, right before the end record.
  uint64_t want = end.dirSize;
  if (want < end.count * kMinBytesPerMember) want = end.count * kMinBytesPerMember;
  uint64_t base = end.dirOffset;
  if (!(base < end.position && IsDirectoryAt(f, base))) {
    uint64_t before = end.position - end.dirSize;
    if (end.dirSize == 0 || !IsDirectoryAt(f, before)) {
      if (IsZip64(f, end))
        TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "Zip64 archives are not supported");
      else
        TessSetRefusal(TESS_REFUSE_DAMAGED,
                       "the central directory is not where the end record places it");
      return ARC_READ_BAD;
    }
    base = before;
  }
  if (want > fileLength - base) want = fileLength - base;
  if (want > kMaxDirectoryBytes) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE, "the central directory is larger than %llu MB",
                   static_cast<unsigned long long>(kMaxDirectoryBytes >> 20));
    return ARC_READ_NOMEMORY;
  }

  if (!arc::AllocListing(r, end.count)) return ARC_READ_NOMEMORY;
  if (!arc::AllocWork(r, want)) {
    arc::FreeListing(r);
    return ARC_READ_NOMEMORY;
  }
  ReadWhole(f, base, r->Work, want, &got);

  // 3. One entry per directory record.
  long listed = WalkDirectory(r, ByteCursor(r->Work, got), end.count, r->Entries);
  if (listed <= 0) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "a record of the central directory is damaged");
    arc::FreeListing(r);
    return ARC_READ_BAD;
  }
  r->NumEntries = static_cast<WORD>(listed);
  return ARC_READ_OK;
}

}  // namespace zkzp
