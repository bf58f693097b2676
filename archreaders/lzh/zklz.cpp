#include "zklz.h"

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "arcreader.h"

namespace zklz {
namespace {

using tess::ByteCursor;

// Member headers. Levels 0 and 1 share their first 22 bytes:
//
//   0  header size h (bytes after the first two)  1     level 0: 22 name n
//   1  header checksum (sum of bytes 2 .. h + 1)  1              22+n CRC (2), extensions
//   2  method, "-lh5-"                            5     level 1: 22 name n
//   7  packed size z (level 1: with extensions)   4              22+n CRC (2)
//  11  original size                              4              24+n OS (1)
//  15  time, 17 date (MS-DOS)                     4              25+n size of the first
//  19  attribute                                  1                   extension header (2)
//  20  level                                      1     the next header starts h + z + 2
//  21  name length n                              1     after this one
//
// Level 2 keeps everything but method and sizes in extension headers:
//
//   0  whole header size H                        2     21  CRC (2)
//   2  method                                     5     23  OS (1)
//   7  packed size z (data only)                  4     24  size of the first extension
//  11  original size                              4         header (2)
//  15  modification time, Unix seconds            4     26  extension headers
//  19  reserved                                   1     the next header starts H + z after
//  20  level                                      1     this one
//
// Level 3 (the OS/2 archiver of the 2.x series) widens the sizes to 32 bits:
//
//   0  size of the size fields, 4                 2     21  CRC (2)
//   2  method                                     5     23  OS (1)
//   7  packed size z (data only)                  4     24  whole header size H (4)
//  11  original size                              4     28  size of the first extension
//  15  modification time, Unix seconds            4         header (4)
//  19  reserved                                   1     32  extension headers
//  20  level, 3                                   1     the next header starts H + z after
//
// An extension header of size s is: type (1), data (s - 3), size of the next one (2) (at
// level 3: data (s - 5) and a 4-byte size); a size of 0 ends the chain. Type 1 holds the file
// name, type 2 the directory, its parts separated by 0xFF.
constexpr size_t kMethodOffset = 2;
constexpr size_t kMethodBytes = 5;
constexpr size_t kPackedSizeOffset = 7;
constexpr size_t kOriginalSizeOffset = 11;
constexpr size_t kDosTimeOffset = 15;
constexpr size_t kDosDateOffset = 17;
constexpr size_t kUnixTimeOffset = 15;
constexpr size_t kLevelOffset = 20;
constexpr size_t kNameLenOffset = 21;
constexpr size_t kNameOffset = 22;
constexpr size_t kLevel2FirstExtSizeOffset = 24;
constexpr size_t kLevel2BaseBytes = 26;
constexpr size_t kLevel3SizeWidth = 4;
constexpr size_t kLevel3HeaderSizeOffset = 24;
constexpr size_t kLevel3FirstExtSizeOffset = 28;
constexpr size_t kLevel3BaseBytes = 32;
constexpr size_t kExtMinBytes = 3;
constexpr uint8_t kExtFileName = 0x01;
constexpr uint8_t kExtDirectory = 0x02;
constexpr uint8_t kDirSeparator = 0xFF;
constexpr char kPathSeparator = '\\';

// The window onto the file: headers are read through it, refilled as the walk moves on. A
// level-2 header is at most 65,535 bytes; our bound on the extension headers of a level-1
// header is the same, and the self-extracting search reads 64 KB plus a header.
constexpr size_t kWindowBytes = 2 * 65536 + 512;
constexpr size_t kMaxExtBytes = 65535;

class FileWindow {
 public:
  FileWindow(HFILE f, uint64_t length, uint8_t* buffer)
      : file_(f), length_(length), buffer_(buffer) {}
  uint64_t length() const { return length_; }
  // The bytes [pos, pos + n) as a cursor, reading them in when needed. A range past the end of
  // the file, or longer than the window, gives a failed cursor.
  ByteCursor at(uint64_t pos, size_t n) {
    uint64_t end;
    if (!tess::CheckedAdd<uint64_t>(pos, n, &end) || end > length_ || n > kWindowBytes)
      return Failed();
    if (pos < start_ || end > start_ + filled_) {
      uint64_t want = length_ - pos < kWindowBytes ? length_ - pos : kWindowBytes;
      int64_t got = TessReadAt(file_, pos, buffer_, want);
      if (got < 0) {
        TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the archive could not be read");
        got = 0;
      }
      filled_ = static_cast<size_t>(got);
      start_ = pos;
      if (end > start_ + filled_) {
        filled_ = 0;
        return Failed();
      }
    }
    return ByteCursor(buffer_ + (pos - start_), n);
  }
  // As many bytes as are there from `pos`, up to n.
  ByteCursor upTo(uint64_t pos, size_t n) {
    if (pos >= length_) return ByteCursor();
    uint64_t left = length_ - pos;
    return at(pos, left < n ? static_cast<size_t>(left) : n);
  }

 private:
  static ByteCursor Failed() {
    ByteCursor bad;
    bad.fail();
    return bad;
  }

  HFILE file_;
  uint64_t length_;
  uint8_t* buffer_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

struct Member {
  std::string method;
  uint32_t originalSize = 0;
  uint16_t date = 0, time = 0;
  std::string name;       // file name part
  std::string directory;  // directory part, parts joined by '\'
  uint64_t next = 0;      // where the next header starts
};

enum class Step { Member, End, Damaged };

bool LooksLikeMethod(std::string_view m) {
  if (m.size() != kMethodBytes || m[0] != '-' || m[4] != '-') return false;
  for (int i = 1; i <= 3; i++) {
    char c = m[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// MS-DOS date and time of a Unix time, in local time (as the MS-DOS stamps are).
void DosStamp(uint32_t unixTime, uint16_t* date, uint16_t* time) {
  std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80 || tm.tm_year > 80 + 127) {
    *date = 0;
    *time = 0;
    return;
  }
  *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// A stored name with '\', '/' or 0xFF between its parts: the directory in `dir` (parts joined
// by '\') and the last part in `name`.
void SplitStoredName(std::string_view stored, std::string* dir, std::string* name) {
  // Amiga archivers keep a comment behind the name, after a NUL.
  std::string whole(stored.substr(0, stored.find('\0')));
  // A stored name that starts with NUL is still a member: it is listed as "?".
  if (whole.empty() && !stored.empty()) whole = "?";
  for (char& c : whole)
    if (c == '/' || static_cast<uint8_t>(c) == kDirSeparator) c = kPathSeparator;
  size_t cut = whole.rfind(kPathSeparator);
  if (cut == std::string::npos) {
    *name = whole;
    return;
  }
  *name = whole.substr(cut + 1);
  std::string d = whole.substr(0, cut);
  if (!d.empty()) *dir = d;
}

// A directory extension: parts separated by 0xFF (a trailing one is usual).
std::string DirectoryText(std::string_view data) {
  std::string out;
  for (char c : data) {
    bool sep = static_cast<uint8_t>(c) == kDirSeparator || c == '\\' || c == '/';
    if (sep) {
      // A leading separator is the root: the directory is absolute.
      if (out.empty() || out.back() != kPathSeparator) out.push_back(kPathSeparator);
    } else if (c != '\0') {
      out.push_back(c);
    } else {
      break;
    }
  }
  while (out.size() > 1 && out.back() == kPathSeparator) out.pop_back();
  return out;
}

// Walks a chain of extension headers that starts with one of `size` bytes at `pos` and must
// stay below `limit`. Takes the file name and directory, and where the chain ends. False when a
// header is damaged (a size below 3, or running past the limit or the file).
// `sizeWidth` is 2, or 4 at level 3.
bool ReadExtensions(FileWindow& w, uint64_t pos, uint32_t size, uint64_t limit, Member* m,
                    uint64_t* chainEnd = nullptr, size_t sizeWidth = 2) {
  const size_t minBytes = 1 + sizeWidth;
  while (size != 0) {
    uint64_t end;
    if (size < minBytes || size > kMaxExtBytes || !tess::CheckedAdd<uint64_t>(pos, size, &end) ||
        end > limit)
      return false;
    ByteCursor ext = w.at(pos, size);
    uint8_t type = ext.u8();
    std::string_view data = ext.bytes(size - minBytes);
    uint32_t next = sizeWidth == 4 ? ext.u32le() : ext.u16le();
    if (!ext.ok()) return false;
    if (type == kExtFileName) {
      std::string dir;
      SplitStoredName(data, &dir, &m->name);
      if (!dir.empty()) m->directory = dir;
    } else if (type == kExtDirectory) {
      m->directory = DirectoryText(data);
    }
    pos = end;
    size = next;
  }
  if (chainEnd != nullptr) *chainEnd = pos;
  return true;
}

// Reads the header at `pos`. `strict` (the self-extracting search) also wants the level 0/1
// checksum to match.
Step ReadHeader(FileWindow& w, uint64_t pos, bool strict, Member* m) {
  ByteCursor first = w.upTo(pos, kLevel2BaseBytes);
  if (first.size() == 0 || first.peek8(0) == 0) return Step::End;
  if (first.size() < kNameOffset) return Step::Damaged;
  first.seek(kMethodOffset);
  std::string_view method = first.bytes(kMethodBytes);
  uint32_t packed = first.u32le();
  uint32_t original = first.u32le();
  uint16_t dosTime = first.u16le();
  uint16_t dosDate = first.u16le();
  first.seek(kLevelOffset);
  uint8_t level = first.u8();
  if (!first.ok() || !LooksLikeMethod(method) || level > 3) return Step::Damaged;

  *m = Member();
  m->method.assign(method);
  m->originalSize = original;

  if (level == 3) {
    ByteCursor base = w.at(pos, kLevel3BaseBytes);
    uint16_t sizeWidth = base.u16le();
    uint32_t unixTime = base.u32leAt(kUnixTimeOffset);
    uint32_t headerSize = base.u32leAt(kLevel3HeaderSizeOffset);
    uint32_t firstExt = base.u32leAt(kLevel3FirstExtSizeOffset);
    if (!base.ok() || sizeWidth != kLevel3SizeWidth || headerSize < kLevel3BaseBytes)
      return Step::Damaged;
    uint64_t headerEnd = pos + headerSize;
    if (headerEnd > w.length()) return Step::Damaged;
    if (!ReadExtensions(w, pos + kLevel3BaseBytes, firstExt, headerEnd, m, nullptr,
                        kLevel3SizeWidth))
      return Step::Damaged;
    DosStamp(unixTime, &m->date, &m->time);
    m->next = headerEnd + packed;
    return Step::Member;
  }

  if (level == 2) {
    ByteCursor base = w.at(pos, kLevel2BaseBytes);
    uint16_t headerSize = base.u16le();
    uint32_t unixTime = base.u32leAt(kUnixTimeOffset);
    uint16_t firstExt = base.u16leAt(kLevel2FirstExtSizeOffset);
    if (!base.ok() || headerSize < kLevel2BaseBytes) return Step::Damaged;
    uint64_t headerEnd = pos + headerSize;
    if (headerEnd > w.length()) return Step::Damaged;
    // Some writers (OS-9) state a size 2 bytes short of their extension chain: the data begins
    // where the chain ends.
    uint64_t chainEnd = 0;
    uint64_t limit = pos + kLevel2BaseBytes + kMaxExtBytes;
    if (limit > w.length()) limit = w.length();
    if (!ReadExtensions(w, pos + kLevel2BaseBytes, firstExt, limit, m, &chainEnd))
      return Step::Damaged;
    if (chainEnd > headerEnd) headerEnd = chainEnd;
    DosStamp(unixTime, &m->date, &m->time);
    m->next = headerEnd + packed;
    return Step::Member;
  }

  // Levels 0 and 1.
  uint8_t h = first.peek8(0);
  uint8_t nameLen = first.peek8(kNameLenOffset);
  size_t headerBytes = static_cast<size_t>(h) + 2;
  if (kNameOffset + nameLen > headerBytes) return Step::Damaged;
  ByteCursor header = w.at(pos, headerBytes);
  if (!header.ok()) return Step::Damaged;
  if (strict) {
    unsigned sum = 0;
    for (size_t i = 2; i < headerBytes; i++) sum += header.peek8(i);
    if ((sum & 0xff) != header.peek8(1)) return Step::Damaged;
  }
  header.seek(kNameOffset);
  SplitStoredName(header.bytes(nameLen), &m->directory, &m->name);
  m->date = dosDate;
  m->time = dosTime;
  uint64_t dataStart = pos + headerBytes;
  if (level == 1) {
    // The size of the first extension header is the base header's last two bytes.
    if (headerBytes < kNameOffset + nameLen + 5) return Step::Damaged;
    uint16_t firstExt = header.u16leAt(headerBytes - 2);
    uint64_t limit = dataStart + (packed < kMaxExtBytes ? packed : kMaxExtBytes);
    if (limit > w.length()) limit = w.length();
    if (!ReadExtensions(w, dataStart, firstExt, limit, m)) return Step::Damaged;
  }
  if (strict && m->name.empty() && m->directory.empty()) return Step::Damaged;
  m->next = dataStart + packed;
  return Step::Member;
}

// Finds where the chain starts: offset 0, or in a self-extracting archive offset 1945 when a
// header is there, else the first valid header within the first 64 KB. Answers false when a
// self-extracting archive holds none.
bool FindStart(FileWindow& w, bool selfExtracting, uint64_t* start) {
  *start = 0;
  if (!selfExtracting) return true;
  Member m;
  if (ReadHeader(w, kSfxHeaderOffset, true, &m) == Step::Member) {
    *start = kSfxHeaderOffset;
    return true;
  }
  for (uint64_t p = 0; p < kSfxSearchBytes && p + kNameOffset < w.length(); p++) {
    ByteCursor probe = w.upTo(p, kMethodOffset + kMethodBytes);
    if (!probe.matches(kMethodOffset, "-") || probe.peek8(kMethodOffset + 4) != '-') continue;
    if (ReadHeader(w, p, true, &m) == Step::Member) {
      *start = p;
      return true;
    }
  }
  return false;
}

bool IsSelfExtracting(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr || (slash != nullptr && dot < slash)) return false;
  return ::strcasecmp(dot + 1, "exe") == 0;
}

// One pass over the chain. With `entries` null it only counts; otherwise it fills at most
// `limit` entries. Both passes take exactly the same members. Answers the count, or -1 for a
// damaged archive (a header that starts but does not end within the file, or no valid first
// header).
long Walk(FileWindow& w, uint64_t start, ArcDataStruct* r, ArcEntry* entries, long limit) {
  uint64_t pos = start;
  long count = 0;
  while (count < limit) {
    Member m;
    Step s = ReadHeader(w, pos, false, &m);
    if (s == Step::End) break;
    if (s == Step::Damaged) {
      if (count == 0) {
        TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                       "not an LZH archive: no valid member header where the archive starts");
        return -1;
      }
      break;  // the chain ends in something that is not a header
    }
    if (m.name.empty() && m.directory.empty()) {
      if (count == 0) {
        TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "not an LZH archive: the first member has no name");
        return -1;
      }
      break;  // a member without any name: not a header we can list
    }
    if (entries != nullptr) {
      ArcEntry* e = &entries[count];
      arc::SetEntryMethod(e, m.method);
      e->Size = m.originalSize;
      e->Date = m.date;
      e->Time = m.time;
      arc::SetEntryName(r, e, m.directory, m.name, "");
    }
    count++;
    if (m.next <= pos) break;
    pos = m.next;
  }
  return count;
}

}  // namespace

int16_t ReadZipFile(ArcDataStruct* r) {
  r->NumEntries = 0;
  arc::FreeWork(r);
  struct Cleanup {
    ArcDataStruct* r;
    HFILE f = HFILE_ERROR;
    ~Cleanup() {
      if (f != HFILE_ERROR) _lclose(f);
      arc::FreeWork(r);
    }
  } cleanup{r};

  // Counting pass.
  cleanup.f = arc::OpenArchive(r);
  if (cleanup.f == HFILE_ERROR) return ARC_READ_CANTOPEN;
  int64_t length = TessFileLength(cleanup.f);
  if (length < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the archive could not be read");
    return ARC_READ_BAD;
  }
  if (!arc::AllocWork(r, kWindowBytes)) return ARC_READ_NOMEMORY;
  uint64_t start = 0;
  long count;
  {
    FileWindow w(cleanup.f, static_cast<uint64_t>(length), r->Work);
    if (!FindStart(w, IsSelfExtracting(r->ViewFile), &start)) {
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                     "no LZH archive found in the first 64 KB of this self-extracting file");
      return ARC_READ_BAD;
    }
    count = Walk(w, start, r, nullptr, kMaxArcEntries);
  }
  _lclose(cleanup.f);
  cleanup.f = HFILE_ERROR;
  if (count < 0) return ARC_READ_BAD;

  // Listing pass.
  cleanup.f = arc::OpenArchive(r);
  if (cleanup.f == HFILE_ERROR) return ARC_READ_CANTOPEN;
  if (!arc::AllocListing(r, static_cast<DWORD>(count))) return ARC_READ_NOMEMORY;
  FileWindow w(cleanup.f, static_cast<uint64_t>(length), r->Work);
  long listed = Walk(w, start, r, r->Entries, count);
  if (listed != count) {  // the file changed between the passes
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the archive changed while it was being read");
    arc::FreeListing(r);
    return ARC_READ_BAD;
  }
  r->NumEntries = static_cast<WORD>(count);
  return ARC_READ_OK;
}

}  // namespace zklz
