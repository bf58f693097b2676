/*
 * Identifies a file by running a fixed sequence of tests on its bytes and returning the first that
 * fits. Detect loads up to 64 KiB into a Probe, and DetectProbe tries exact signatures, then
 * looser header checks, then text; a few tests go back to the source for bytes beyond that head.
 * Compound files are opened through the platform's structured storage and told apart by their root
 * streams. Each result is built by Make, Picture or Unknown, the first two on top of the type
 * table. The order of tests is part of the logic, because weak checks would claim files that a
 * stronger one recognises.
 */
#include "hostcore/detect.h"

#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frame/frame.h"

namespace hostcore {

// ---- Sources ---------------------------------------------------------------------------------

size_t MemorySource::ReadAt(uint64_t offset, void* out, size_t count) const {
  // Tested before the subtraction below, which would wrap for an offset past the end. With 10
  // bytes, offset 8 and count 16, the copy is 2 bytes.
  if (offset >= size_) return 0;
  size_t n = std::min<uint64_t>(count, size_ - offset);
  std::memcpy(out, data_ + offset, n);
  return n;
}

// Failure is reported through ok() and error() rather than thrown, so the caller must ask before
// it trusts the size.
FileSource::FileSource(const std::string& path) {
  OFSTRUCT of;
  file_ = OpenFile(path.c_str(), &of, OF_READ | OF_SHARE_DENY_NONE);
  if (file_ == HFILE_ERROR) {
    // The platform opens regular files only (without waiting, checked on the descriptor) and
    // answers EISDIR for anything else.
    error_ = of.nErrCode == EISDIR ? kNotRegular : of.nErrCode ? of.nErrCode : ENOENT;
    return;
  }
  // A file whose length cannot be had counts as one that failed to open. The handle is reset after
  // closing so that the destructor does not close it a second time.
  int64_t size = TessFileLength(file_);
  if (size < 0) {
    error_ = EIO;
    _lclose(file_);
    file_ = HFILE_ERROR;
    return;
  }
  size_ = static_cast<uint64_t>(size);
}

FileSource::~FileSource() {
  if (file_ != HFILE_ERROR) _lclose(file_);
}

size_t FileSource::ReadAt(uint64_t offset, void* out, size_t count) const {
  if (file_ == HFILE_ERROR || offset >= size_) return 0;
  // A failed read is answered as 0 bytes. Detect notices it by comparing the number of bytes
  // received with the number it asked for.
  int64_t got = TessReadAt(file_, offset, out, count);
  return got < 0 ? 0 : static_cast<size_t>(got);
}

// ---- Type table ----------------------------------------------------------------------------

namespace {

// A row's position is its type code, so rows may not be moved or removed. The format names also
// appear in Formats(), which splits the picture type into one row per picture format.
struct TypeRow {
  const char* format;  // short name (the corpus folders use the same names)
  const char* name;
  const char* reader;  // the parent's reader library, or nullptr
};

// Indexed by type code.
constexpr TypeRow kTypes[28] = {
    {"text", "plain text", "ZKA.DLL"},
    {"hex", "any file, shown in hexadecimal", nullptr},
    {"picture", "BMP, PCX, TIFF or GIF picture", nullptr},
    {"icon", "icon", nullptr},
    {"word", "Word document", "ZKWD.DLL"},
    {"wp5", "WordPerfect 5 document", "ZKWP.DLL"},
    {"amipro", "Ami Pro document", "ZKAM.DLL"},
    {"dbase", "dBASE table", "ZKDB.DLL"},
    {"paradox", "Paradox table", "ZKPX.DLL"},
    {"wks_wk1", "Lotus 1-2-3 WKS or WK1 worksheet", "ZKWK.DLL"},
    {"excel234", "Excel 2 to 4 worksheet", "ZKXL.DLL"},
    {"wk3_wk4", "Lotus WK3 or WK4 worksheet", "ZKWK3.DLL"},
    {"zip", "ZIP archive", "ZKZP.DLL"},
    {"lzh", "LZH archive", "ZKLZ.DLL"},
    {"qpw", "Quattro Pro for Windows notebook", "ZKQPW.DLL"},
    {"wav", "WAV sound", nullptr},
    {"wmf", "Windows metafile", nullptr},
    {"qawritewin", "Q&A Write for Windows document", "ZKQAW.DLL"},
    {"qawrite", "Q&A Write document", "ZKQW.DLL"},
    {"workswp", "Works word-processor document", "ZKWPS.DLL"},
    {"works_db", "Works database", "ZKWDB.DLL"},
    {"filter", "no format is named", nullptr},
    {"wp6", "WordPerfect 6 document", "ZKWP6.DLL"},
    {"works_ss", "Works 3 spreadsheet", "ZKMW3.DLL"},
    {"excel5", "Excel 5 workbook", "ZKXL5.DLL"},
    {"works3_db", "Works 3 database", "ZKWDB3.DLL"},
    {"oemtext", "plain text, shown in the OEM character set", "ZKA.DLL"},
    {"drawing", "no format is named", nullptr},
};

// Little-endian fields of the probe's head, whose length the caller has checked: through the
// shared cursor, like every other read of file bytes.
uint16_t U16(const uint8_t* p) {
  return tess::ByteCursor(p, 2).u16le();
}
uint32_t U32(const uint8_t* p) {
  return tess::ByteCursor(p, 4).u32le();
}

std::string Extension(const std::string& name) {
  auto slash = name.rfind('/');
  auto dot = name.rfind('.');
  // A dot before the last slash belongs to a directory: "a.d/readme" has no extension, while
  // "a.d/X.TAR.GZ" gives "gz".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// The comparison is exact, so the list must be in lower case and without dots, as Extension
// returns them.
bool ExtIn(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (ext == e) return true;
  return false;
}

// Bytes at the start of the file, enough for every header check.
constexpr size_t kHeadBytes = 64 * 1024;
// Used only for executables, whose loader may push the first archive header beyond the ordinary
// head.
constexpr size_t kSfxSearchBytes = 1024 * 1024;

// Filled by position in Detect and DetectProbe, so the order of the fields matters. The source is
// only referenced and has to outlive the probe.
struct Probe {
  const ByteSource& src;
  std::string name;
  std::string ext;
  std::vector<uint8_t> head;  // the first kHeadBytes (or the whole file)
  uint64_t size = 0;

  // The length is passed explicitly because many signatures contain zero bytes. A head too short
  // for the signature simply does not match.
  bool Starts(const void* sig, size_t n, size_t at = 0) const {
    return head.size() >= at + n && std::memcmp(head.data() + at, sig, n) == 0;
  }
  // Offset of `needle` in the head at or after `from`, or npos.
  size_t Find(const void* needle, size_t n, size_t from = 0) const {
    // The first test keeps head.size() - n from wrapping when the head is shorter than the needle.
    if (head.size() < n || from > head.size() - n) return std::string::npos;
    auto it =
        std::search(head.begin() + static_cast<long>(from), head.end(),
                    static_cast<const uint8_t*>(needle), static_cast<const uint8_t*>(needle) + n);
    return it == head.end() ? std::string::npos : static_cast<size_t>(it - head.begin());
  }
};

// DescribeType supplies the format and description from the type table; its own reason, "type
// given", is replaced by the evidence found.
Detection Make(int type, std::string reason) {
  Detection d = DescribeType(type);
  d.reason = std::move(reason);
  return d;
}

Detection Picture(const char* format, const char* ext, const char* description,
                  std::string reason) {
  // The table row for type 2 says only "picture", so the particular format is put over it.
  // MimeType looks for this format name among the rows of Formats().
  Detection d = Make(2, std::move(reason));
  d.format = format;
  d.description = description;
  d.pictureExtension = ext;
  return d;
}

// Leaves `readable` true, since an unrecognised file was still read. Callers that could not read
// the file clear it themselves.
Detection Unknown(std::string reason, std::string description = "unrecognised file") {
  Detection d;
  d.format = "unknown";
  d.description = std::move(description);
  d.reason = std::move(reason);
  return d;
}

// The bytes being identified, as the platform's structured storage reads them.
class SourceBytes final : public ILockBytes {
 public:
  explicit SourceBytes(const ByteSource& src) : src_(src) {}
  ULONG AddRef() override { return ++refs_; }
  // Nothing is deleted at zero: the object lives on the stack of DetectCompound, and the count
  // starts at 1 for that owner.
  ULONG Release() override { return --refs_; }
  HRESULT ReadAt(ULARGE_INTEGER at, void* out, ULONG cb, ULONG* got) override {
    *got = static_cast<ULONG>(src_.ReadAt(at.QuadPart, out, cb));
    // A read at or past the end also succeeds, and the shortfall shows only in `got`.
    return S_OK;
  }
  HRESULT Stat(STATSTG* st, DWORD) override {
    std::memset(st, 0, sizeof *st);
    st->cbSize.QuadPart = src_.Size();
    return S_OK;
  }

 private:
  const ByteSource& src_;
  ULONG refs_ = 1;
};

std::string StorageError() {
  char text[512];
  TessGetStorageError(text, sizeof text);
  return text;
}

struct RootEntry {
  std::string name;
  DWORD type;
};

// A storage of the same name does not count, because the callers go on to read the entry's bytes
// or take its presence as proof of a format.
bool IsStream(const std::vector<RootEntry>& entries, const char* name) {
  for (const auto& e : entries)
    if (e.type == STGTY_STREAM && strcasecmp(e.name.c_str(), name) == 0) return true;
  return false;
}

// The first `n` bytes of the root stream `name`; false (with the reason) when it cannot be read
// or is shorter.
bool StreamHead(IStorage* stg, const char* name, std::vector<uint8_t>* head, size_t n,
                std::string* error) {
  tess::StorageRef<IStream> stm;
  // The buffer is sized before the read, which writes straight into it. On success all `n` bytes
  // are present, so callers index up to n - 1 without further checks.
  head->assign(n, 0);
  ULONG got = 0;
  if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stm.out())) ||
      FAILED(stm->Read(head->data(), static_cast<ULONG>(n), &got))) {
    *error = StorageError();
    return false;
  }
  if (got < n) {
    *error = "the stream is shorter than its first record";
    return false;
  }
  return true;
}

Detection DetectCompound(const Probe& p) {
  // Declared before the storage references so that it is destroyed after them; they read through
  // it for as long as they live.
  SourceBytes bytes(p.src);
  tess::StorageRef<IStorage> stg;
  tess::StorageRef<IEnumSTATSTG> list;
  std::vector<RootEntry> entries;
  if (FAILED(StgOpenStorageOnILockBytes(&bytes, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                        0, stg.out())) ||
      FAILED(stg->EnumElements(0, nullptr, 0, list.out())))
    return Unknown("compound-file signature, but " + StorageError(), "damaged compound file");
  STATSTG st;
  ULONG fetched = 0;
  while (list->Next(1, &st, &fetched) == S_OK && fetched == 1) {
    // The name is copied into the entry first, because the enumerator's string belongs to the
    // caller and is freed next.
    entries.push_back({st.pwcsName, st.type});
    CoTaskMemFree(st.pwcsName);
  }
  // The stream names are compared without regard to case, as structured storage does.
  if (IsStream(entries, "WordDocument")) return Make(4, "compound file with a WordDocument stream");
  std::vector<uint8_t> head;
  std::string error;
  // Tested ahead of Workbook, so a file with both streams is judged by its Book stream alone.
  if (IsStream(entries, "Book")) {
    // Excel 5 writes a BIFF5 beginning-of-file record (version 0x0500) first in its Book
    // stream; a BIFF8 one there is a later writer's file.
    if (!StreamHead(stg.get(), "Book", &head, 8, &error))
      return Unknown("compound file whose Book stream cannot be read: " + error);
    // The version follows the record's 16-bit type and length. A stream starting 09 08 10 00 00 05
    // gives version 0x0500 and is taken as type 24.
    uint16_t version = U16(head.data() + 4);
    if (head[0] == 0x09 && version == 0x0500)
      return Make(24, "compound file with a Book stream (BIFF5)");
    char buf[96];
    std::snprintf(buf, sizeof buf, "Book stream starts with record 0x%02X%02X, version 0x%04X",
                  head[1], head[0], version);
    return Unknown(std::string(buf) + " (not Excel 5)", "workbook of a later Excel");
  }
  if (IsStream(entries, "MN0")) {
    // Works 3 keeps both its databases and its word-processor documents in an MN0 stream: a
    // database's stream is a run of records whose types are 0x54xx from the first one on.
    if (!StreamHead(stg.get(), "MN0", &head, 4, &error))
      return Unknown("compound file whose MN0 stream cannot be read: " + error);
    // Types are stored low byte first, so the second byte is the high half: 20 54 is record
    // 0x5420.
    if (head[1] == 0x54) return Make(25, "compound file with an MN0 stream of database records");
    return Make(19, "compound file with an MN0 stream (Works word processor)");
  }
  // Gathered for the last answer below, where the names help a person tell what the file is.
  // Storages are included along with streams.
  std::string names;
  for (const auto& e : entries) names += (names.empty() ? "" : ", ") + e.name;
  if (IsStream(entries, "Workbook"))
    return Unknown("compound file with a Workbook stream (Excel 97 or later)",
                   "Excel 97 or later workbook");
  if (IsStream(entries, "PerfectOffice_MAIN")) {
    // A WordPerfect 6 document, prefix and all, as the stream's bytes.
    if (!StreamHead(stg.get(), "PerfectOffice_MAIN", &head, 16, &error))
      return Unknown("compound file whose PerfectOffice_MAIN stream cannot be read: " + error);
    // The same product and version bytes are tested as for a plain file with this prefix. A stream
    // that fails falls through to the general answer below.
    if (std::memcmp(head.data(), "\xFFWPC", 4) == 0 && head[8] == 1 && head[10] == 2)
      return Make(22, "compound file with a PerfectOffice_MAIN stream (WordPerfect 6 or later)");
  }
  if (IsStream(entries, "PerfectOffice_MAIN") || IsStream(entries, "NativeContent_MAIN"))
    return Unknown("compound file with a PerfectOffice_MAIN/NativeContent_MAIN stream",
                   "WordPerfect Office document in a compound file");
  if (IsStream(entries, "CONTENTS"))
    return Unknown("compound file with a CONTENTS stream (Works 5 or later)",
                   "Works 5 or later document");
  return Unknown("compound file whose streams name no known format (" + names + ")",
                 "compound file");
}

// Lotus-style records: 16-bit type, 16-bit length. Whether the first few records after the
// beginning-of-file record include the Works spreadsheet's own record types (0x54xx).
bool HasWorksRecords(const Probe& p) {
  size_t at = 0;
  for (int i = 0; i < 16 && at + 4 <= p.head.size(); ++i) {
    uint16_t type = U16(p.head.data() + at);
    uint16_t len = U16(p.head.data() + at + 2);
    // The first record is skipped because it is the beginning-of-file record. Its length of 2 puts
    // the second record at offset 4 + 2 = 6.
    if (i > 0 && (type >> 8) == 0x54) return true;
    at += 4 + len;
  }
  return false;
}

// The caller has checked that six bytes are present, enough for the record's type, its length and
// the version read here.
Detection DetectLotusBof(const Probe& p, uint16_t bofType) {
  uint16_t version = U16(p.head.data() + 4);
  std::string v = "beginning-of-file record, version 0x";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", version);
  v += hex;
  if (bofType == 0x00FF) {
    if (version == 0x0404) return Make(23, "Works spreadsheet beginning-of-file record 0x00FF");
    return Unknown(v + " after an 0x00FF record");
  }
  switch (version) {
    case 0x0404:
      // Works writes such files too: their cells are laid out as the Lotus reader reads them.
      if (HasWorksRecords(p)) return Make(9, v + " (WKS written by Works, with records 0x54xx)");
      return Make(9, v + " (WKS)");
    case 0x0405: return Make(9, v + " (Symphony WR1)");
    case 0x0406: return Make(9, v + " (WK1)");
    case 0x5120: return Make(9, v + " (Quattro WQ1)");
    case 0x1001:
    case 0x1002: return Make(14, v + " (Quattro Pro for Windows)");
    case 0x5121:
      return Unknown(v + " (Quattro Pro for DOS WQ2, not read)", "Quattro Pro WQ2 worksheet");
    default: return Unknown(v);
  }
}

Detection DetectLotus3(const Probe& p) {
  uint16_t version = U16(p.head.data() + 4);
  char buf[96];
  std::snprintf(buf, sizeof buf, "WK3 beginning-of-file record, version 0x%04X", version);
  if (version == 0x1000 || version == 0x1001 || version == 0x1002) return Make(11, buf);
  return Unknown(std::string(buf) + " (1-2-3 release 5 or later, not read)",
                 "Lotus 1-2-3 release 5 or later worksheet");
}

bool LooksExcelBof(const Probe& p) {
  if (p.head.size() < 8 || p.head[0] != 0x09) return false;
  uint8_t hi = p.head[1];
  // The high byte of the record type separates the generations: 0x0009, 0x0209 and 0x0409 pass,
  // while the 0x0809 of later workbooks does not. For example, 09 04 06 00 00 00 10 00 passes with
  // length 6 and kind 0x0010.
  if (hi != 0x00 && hi != 0x02 && hi != 0x04) return false;
  uint16_t len = U16(p.head.data() + 2);
  if (len < 4 || len > 16) return false;
  uint16_t kind = U16(p.head.data() + 6);  // worksheet, chart, macro sheet, workspace
  return kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100;
}

// An LZH header's method field "-lh5-", "-lz4-", "-pm0-" at `at`.
bool LzhMethodAt(const Probe& p, size_t at) {
  if (at + 5 > p.head.size()) return false;
  const uint8_t* m = p.head.data() + at;
  if (m[0] != '-' || m[4] != '-') return false;
  bool family = (m[1] == 'l' && (m[2] == 'h' || m[2] == 'z')) || (m[1] == 'p' && m[2] == 'm');
  // The method character is an unsigned byte, which keeps it within the range std::isalnum
  // accepts.
  return family && std::isalnum(m[3]);
}

// A plausible LZH member header starting at `h` (method at h + 2): a header size byte, and a
// header level at h + 20 of 0, 1 or 2; or level 3, whose first word is the width of its size
// fields, 4.
bool LzhHeaderAt(const Probe& p, size_t h) {
  // The second test makes the level byte at h + 20 readable; the method test alone covers only up
  // to h + 6.
  if (!LzhMethodAt(p, h + 2) || h + 21 > p.head.size()) return false;
  uint8_t level = p.head[h + 20];
  if (level == 3) return p.head[h] == 4 && p.head[h + 1] == 0;
  if (level > 2) return false;
  // The minimum applies to levels 0 and 1, where the first byte is the header's size. In level 2
  // it is the low half of a 16-bit size and may have any value.
  if (level < 2 && p.head[h] < 20) return false;
  return true;
}

bool HasZipEnd(const Probe& p) {
  // The end-of-central-directory record lies in the last 65,557 bytes.
  uint64_t tail = std::min<uint64_t>(p.size, 65557);
  std::vector<uint8_t> buf(tail);
  // Reads from the source, since the tail of a large file lies outside the head.
  size_t got = p.src.ReadAt(p.size - tail, buf.data(), buf.size());
  // Starts at the last offset with room for the 22-byte record and works backwards. With exactly
  // 22 bytes read, offset 0 alone is tried; with fewer, none is.
  for (size_t i = got >= 22 ? got - 22 + 1 : 0; i-- > 0;)
    if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6) return true;
  return false;
}

// One version byte is weak evidence, so the date, the header length and the total size must agree
// with it as well. That is also why DetectProbe asks this only after the signature tests.
bool LooksDbase(const Probe& p) {
  if (p.head.size() < 32) return false;
  static const uint8_t kVersions[] = {0x02, 0x03, 0x30, 0x31, 0x43, 0x63,
                                      0x83, 0x8B, 0xCB, 0xF5, 0xFB};
  if (!std::count(std::begin(kVersions), std::end(kVersions), p.head[0])) return false;
  uint8_t month = p.head[2], day = p.head[3];
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  uint32_t records = U32(p.head.data() + 4);
  uint16_t headerLen = U16(p.head.data() + 8), recordLen = U16(p.head.data() + 10);
  // The smallest header accepted is 65 bytes: 32 fixed, one 32-byte field description and a
  // terminator.
  if (headerLen < 65 || recordLen == 0) return false;
  if (p.head[0] != 0x02 && (headerLen - 1) % 32 != 0 && (headerLen - 264 - 1) % 32 != 0)
    return false;
  // Widened to 64 bits before multiplying so that a large record count cannot wrap. The file may
  // be one byte short: a 97-byte header with 10 records of 20 needs 297, so 296 bytes pass and 295
  // do not.
  uint64_t need = headerLen + static_cast<uint64_t>(records) * recordLen;
  return need <= p.size + 1;
}

bool LooksParadox(const Probe& p) {
  if (p.head.size() < 0x58) return false;
  uint16_t recordLen = U16(p.head.data());
  uint16_t headerLen = U16(p.head.data() + 2);
  uint8_t fileType = p.head[4], maxBlock = p.head[5], version = p.head[0x39];
  // The format has no signature, so its header fields are tested for plausible values instead. A
  // header length must be a multiple of 1024, such as 2048.
  if (recordLen == 0 || headerLen == 0 || headerLen % 0x400 != 0) return false;
  if (fileType != 0 && fileType != 2) return false;
  if (maxBlock < 1 || maxBlock > 32) return false;
  return version >= 3 && version <= 12;
}

bool LooksIcon(const Probe& p) {
  if (p.head.size() < 22 || !p.Starts("\0\0\1\0", 4)) return false;
  uint16_t count = U16(p.head.data() + 4);
  if (count == 0 || count > 256) return false;
  // Only directory entries that fit in the head are examined. A count of 1 puts the earliest image
  // at offset 22, right after the 6-byte header and one 16-byte entry.
  for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(p.head.size()); ++i) {
    const uint8_t* e = p.head.data() + 6 + 16 * i;
    uint32_t bytes = U32(e + 8), offset = U32(e + 12);
    // The end of the image is computed in 64 bits, so a large offset and size cannot wrap round to
    // a small sum.
    if (e[3] != 0 || bytes == 0 || offset < 6u + 16u * count || offset + uint64_t{bytes} > p.size)
      return false;
  }
  return true;
}

bool LooksMetafile(const Probe& p) {
  // These four bytes are enough by themselves. Without them the standard header is checked, whose
  // length of 9 is in 16-bit words and matches the 18 bytes required below.
  if (p.Starts("\xD7\xCD\xC6\x9A", 4)) return true;
  if (p.head.size() < 18) return false;
  uint16_t kind = U16(p.head.data()), header = U16(p.head.data() + 2);
  uint16_t version = U16(p.head.data() + 4);
  return (kind == 1 || kind == 2) && header == 9 && (version == 0x0100 || version == 0x0300);
}

bool LooksPcx(const Probe& p) {
  // The first byte is also a line feed, so text may begin with it. A file that opens with two line
  // feeds is turned away by the version test.
  if (p.head.size() < 128 || p.head[0] != 0x0A) return false;
  uint8_t version = p.head[1], encoding = p.head[2], bits = p.head[3];
  return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
         encoding <= 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// Text: no NUL byte and few control characters besides the usual ones in the first block.
bool LooksText(const Probe& p, std::string* why) {
  size_t controls = 0;
  for (uint8_t c : p.head) {
    if (c == 0) {
      *why = "holds NUL bytes";
      return false;
    }
    // Bytes from 0x80 up are not counted, so text in any 8-bit character set or UTF-8 can pass.
    if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A && c != 0x0B &&
        c != 0x1B && c != 0x08)
      ++controls;
  }
  // At most one byte in a hundred may be a control: 10 in 1000 pass, 11 do not. In a file shorter
  // than 100 bytes a single one is too many.
  if (controls * 100 > p.head.size()) {
    *why = "too many control characters for text";
    return false;
  }
  return true;
}

// UTF-16 text: a byte-order mark, then units that are characters (no NUL unit, few controls).
bool LooksUtf16(const Probe& p) {
  const auto& h = p.head;
  bool le = p.Starts("\xFF\xFE", 2), be = p.Starts("\xFE\xFF", 2);
  // Four bytes are the mark and one unit; a mark with nothing after it is not accepted as text.
  if ((!le && !be) || h.size() < 4) return false;
  size_t units = 0, controls = 0;
  // An odd byte left at the end is ignored, which also covers a head cut in the middle of a unit.
  for (size_t i = 2; i + 1 < h.size(); i += 2, ++units) {
    uint16_t u = le ? static_cast<uint16_t>(h[i] | (h[i + 1] << 8))
                    : static_cast<uint16_t>((h[i] << 8) | h[i + 1]);
    if (u == 0) return false;
    if (u < 32 && u != '\t' && u != '\n' && u != '\r' && u != '\f') ++controls;
  }
  return units > 0 && controls * 100 <= units;
}

Detection DetectProbe(const Probe& p) {
  const auto& h = p.head;
  // An empty file is shown as plain text rather than reported as unknown.
  if (p.size == 0) return Make(0, "empty file");

  // The answer is final: a damaged compound file is reported as such and not offered to the weaker
  // tests below.
  if (p.Starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return DetectCompound(p);

  // A file with the prefix but fewer than 16 bytes goes on to the later tests, since the product
  // and version bytes may be missing.
  if (p.Starts("\xFFWPC", 4) && h.size() >= 16) {
    uint8_t product = h[8], major = h[10];
    if (product == 1 && major == 0) return Make(5, "WordPerfect prefix, version 5");
    if (product == 1 && major == 2) return Make(22, "WordPerfect prefix, version 6 or later");
    char buf[96];
    std::snprintf(buf, sizeof buf, "WordPerfect prefix of product %u, version %u", product, major);
    return Unknown(buf, "WordPerfect Corporation file");
  }
  if (p.Starts("\xDB\xA5\x2D\x00", 4)) return Make(4, "Word for Windows 2 header");
  if (p.Starts("\x9B\xA5\x21\x00", 4)) return Make(4, "Word for Windows 1 header");
  if (p.Starts("\x31\xBE\x00\x00\x00\xAB", 6)) return Make(4, "Word for DOS / Write header");
  if (p.Starts("[ver]", 5)) return Make(6, "Ami Pro [ver] section");
  if (p.Starts("TBWP\0", 5)) return Make(17, "Q&A Write for Windows TBWP signature");
  if (h.size() >= 18 && h[0] == 0x01 && h[1] == 0xFE && h[17] == 0x1B)
    return Make(19, "Works word-processor single-stream header");

  // These three signatures are a record type and length, low byte first, and the version comes
  // after them. Six bytes are required because the called functions read it unchecked.
  if (p.Starts("\0\0\2\0", 4) && h.size() >= 6) return DetectLotusBof(p, 0);
  if (p.Starts("\xFF\0\2\0", 4) && h.size() >= 6) return DetectLotusBof(p, 0x00FF);
  if (p.Starts("\0\0\x1A\0", 4) && h.size() >= 6) return DetectLotus3(p);
  if (LooksExcelBof(p)) return Make(10, "BIFF2/3/4 beginning-of-file record");
  if (p.Starts("\x20\x54\x02\x00", 4)) return Make(20, "Works database header record 0x5420");

  if (p.Starts("PK\3\4", 4) || p.Starts("PK\5\6", 4) || p.Starts("PK\7\x08", 4))
    return Make(12, "ZIP local header signature");
  if (LzhHeaderAt(p, 0)) return Make(13, "LZH member header");

  // Two letters can begin ordinary text, so the size field of the bitmap header at offset 14 must
  // confirm them. Otherwise the file continues down the list.
  if (p.Starts("BM", 2) && h.size() >= 18) {
    uint32_t info = U32(h.data() + 14);
    bool known = info == 12 || info == 16 || info == 40 || info == 52 || info == 56 || info == 64 ||
                 info == 108 || info == 124;
    if (known) return Picture("bmp", "BMP", "BMP picture", "BM signature and bitmap header");
    // A header of a size no writer used: the name may still say BMP, but the file-header's
    // reserved words must be zero as every writer leaves them.
    if (ExtIn(p.ext, {"bmp", "dib", "rle"}) && U32(h.data() + 6) == 0) {
      Detection d = Picture("bmp", "BMP", "BMP picture", "BM signature, odd header size");
      d.byExtension = true;
      return d;
    }
  }
  if (p.Starts("GIF87a", 6) || p.Starts("GIF89a", 6))
    return Picture("gif", "GIF", "GIF picture", "GIF signature");
  if (p.Starts("II*\0", 4) || p.Starts("MM\0*", 4))
    return Picture("tiff", "TIF", "TIFF picture", "TIFF byte-order mark and 42");
  if (LooksPcx(p)) return Picture("pcx", "PCX", "PCX picture", "PCX manufacturer byte and header");
  // RIFF is a container for several kinds of data, so the form name at offset 8 has to be WAVE.
  if (p.Starts("RIFF", 4) && p.Starts("WAVE", 4, 8)) return Make(15, "RIFF WAVE header");
  if (LooksMetafile(p)) return Make(16, "metafile header");
  if (LooksIcon(p)) return Make(3, "icon directory");

  // Executables may carry an archive: a self-extracting LZH has a member header after its
  // loader; a self-extracting ZIP keeps its central directory at the end.
  if (p.Starts("MZ", 2)) {
    // The loader of a self-extracting archive can be large: look through the first megabyte.
    Probe wide{p.src, p.name, p.ext, {}, p.size};
    wide.head.resize(std::min<uint64_t>(p.size, kSfxSearchBytes));
    // The second resize trims the buffer to the bytes really read, so the search does not run over
    // the zeros added by the first.
    wide.head.resize(p.src.ReadAt(0, wide.head.data(), wide.head.size()));
    // The method field sits two bytes into a member header, so the search starts at 2 and each hit
    // is tested from two bytes earlier: a hit at 20002 means a header at 20000. Chance hits in
    // program code fail the header test and the search moves on by one byte.
    for (size_t at = wide.Find("-l", 2, 2); at != std::string::npos;
         at = wide.Find("-l", 2, at + 1))
      if (at >= 2 && LzhHeaderAt(wide, at - 2)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "self-extracting LZH, first header at %zu", at - 2);
        return Make(13, buf);
      }
    if (HasZipEnd(p)) return Make(12, "self-extracting ZIP (end-of-central-directory record)");
    // An executable without an archive stops here, so the looser tests below do not see it.
    return Unknown("DOS/Windows executable", "executable");
  }
  // An end record in the tail may belong to an archive embedded in some other file, so the
  // extension must agree before the whole is called a ZIP.
  if (HasZipEnd(p) && ExtIn(p.ext, {"zip", "exe", "jar"})) {
    Detection d = Make(12, "end-of-central-directory record");
    d.byExtension = true;
    return d;
  }
  if (LooksDbase(p)) return Make(7, "dBASE header");
  if (LooksParadox(p)) return Make(8, "Paradox table header");
  // The marker is looked for anywhere in the head, not at a fixed place. It contains zero bytes,
  // so the text test would refuse a file that has it.
  if (p.Find("\x02\x00\xF0\x0F\x00\x00", 6) != std::string::npos)
    return Make(18, "Q&A Write text marker 02 00 F0 0F 00 00");

  std::string why;
  // Comes before the plain text test, which rejects NUL bytes; in UTF-16 every ASCII character
  // contains one.
  if (LooksUtf16(p)) return Make(0, "UTF-16 text (byte-order mark)");
  if (LooksText(p, &why)) return Make(0, "text (no NUL bytes, few control characters)");
  return Unknown("no known signature; " + why);
}

}  // namespace

const std::vector<FormatInfo>& Formats() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Codes 21 and 27, which name no format, have no row.
  static const std::vector<FormatInfo> formats = {
      {0, "text", "plain text", "txt asc", "text/plain"},
      {1, "hex", "any file, shown in hexadecimal", "", "application/octet-stream"},
      {2, "bmp", "BMP picture", "bmp dib", "image/bmp"},
      {2, "pcx", "PCX picture", "pcx", "image/vnd.zbrush.pcx"},
      {2, "tiff", "TIFF picture", "tif tiff", "image/tiff"},
      {2, "gif", "GIF picture", "gif", "image/gif"},
      {3, "icon", "icon", "ico", "image/vnd.microsoft.icon"},
      {4, "word", "Word document", "doc", "application/msword"},
      {5, "wp5", "WordPerfect 5 document", "wp wp5 wpd doc", "application/vnd.wordperfect"},
      {6, "amipro", "Ami Pro document", "sam", "application/x-amipro"},
      {7, "dbase", "dBASE table", "dbf", "application/x-dbf"},
      {8, "paradox", "Paradox table", "db", "application/x-paradox"},
      {9, "wks_wk1", "Lotus 1-2-3 WKS or WK1 worksheet", "wks wk1 wrk wr1 wq1",
       "application/vnd.lotus-1-2-3"},
      {10, "excel234", "Excel 2 to 4 worksheet", "xls xlw", "application/vnd.ms-excel"},
      {11, "wk3_wk4", "Lotus WK3 or WK4 worksheet", "wk3 wk4", "application/vnd.lotus-1-2-3"},
      {12, "zip", "ZIP archive", "zip", "application/zip"},
      {13, "lzh", "LZH archive", "lzh lha exe", "application/x-lzh-compressed"},
      {14, "qpw", "Quattro Pro for Windows notebook", "wb1 wb2", "application/x-quattro-pro"},
      {15, "wav", "WAV sound", "wav", "audio/vnd.wave"},
      {16, "wmf", "Windows metafile", "wmf", "image/wmf"},
      {17, "qawritewin", "Q&A Write for Windows document", "", "application/x-qa-write"},
      {18, "qawrite", "Q&A Write document", "", "application/x-qa-write"},
      {19, "workswp", "Works word-processor document", "wps", "application/vnd.ms-works"},
      {20, "works_db", "Works database", "wdb", "application/vnd.ms-works"},
      {22, "wp6", "WordPerfect 6 document", "wpd wp6", "application/vnd.wordperfect"},
      {23, "works_ss", "Works 3 spreadsheet", "wks", "application/vnd.ms-works"},
      {24, "excel5", "Excel 5 workbook", "xls", "application/vnd.ms-excel"},
      {25, "works3_db", "Works 3 database", "wdb", "application/vnd.ms-works"},
      {26, "oemtext", "plain text, shown in the OEM character set", "txt", "text/plain"},
  };
  return formats;
}

std::string MimeType(const Detection& d) {
  // A picture's row is the one of its format ("bmp", "tiff", ...); other types have one row.
  for (const FormatInfo& f : Formats())
    if (f.type == d.type && (d.type != FT_PICTURE || d.format == f.format)) return f.mimeType;
  return "application/octet-stream";
}

Detection DescribeType(int type) {
  Detection d;
  // 28 is the length of kTypes, so this test guards the indexing below. It also turns -1 into an
  // unknown result.
  if (type < 0 || type >= 28) return Unknown("type code out of range");
  d.type = type;
  d.format = kTypes[type].format;
  d.description = kTypes[type].name;
  d.reason = "type given";
  return d;
}

const char* ReaderLibraryFor(int type) {
  // nullptr covers both a code out of range and a type without a reader library, so the answer
  // alone does not tell them apart.
  return type >= 0 && type < 28 ? kTypes[type].reader : nullptr;
}

const char* TypeName(int type) {
  return type >= 0 && type < 28 ? kTypes[type].name : "unknown";
}

Detection Detect(const ByteSource& source, const std::string& name) {
  Probe p{source, name, Extension(name), {}, source.Size()};
  size_t want = static_cast<size_t>(std::min<uint64_t>(p.size, kHeadBytes));
  p.head.resize(want);
  // Shrinks the head to what arrived. If a file of 100,000 bytes yields 40,000 of the 65,536
  // wanted, it is reported as unreadable instead of being judged on part of its head.
  p.head.resize(source.ReadAt(0, p.head.data(), want));
  if (p.head.size() < want) {
    // A failed read is not a short file: its bytes would be taken for another format.
    Detection d = Unknown("the file could not be read", "unreadable file");
    d.readable = false;
    return d;
  }
  return DetectProbe(p);
}

Detection DetectFile(const std::string& path) {
  FileSource src(path);
  // kNotRegular is not an errno value, so it gets its own wording and only real error numbers
  // reach strerror.
  if (!src.ok()) {
    Detection d = Unknown(
        src.error() == FileSource::kNotRegular ? "not a regular file" : std::strerror(src.error()),
        "unreadable file");
    d.readable = false;
    return d;
  }
  // The path serves a second time as the name from which the extension is taken.
  return Detect(src, path);
}

}  // namespace hostcore
