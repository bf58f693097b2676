// Tiny writers of ZIP and LZH archives for fixtures and benchmarks. They write only what the
// directory readers look at (ZIP: central directory and end record, with empty local headers;
// LZH: member headers followed by `packed` filler bytes), with switches for the faults the tests
// need.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace arcfix {

using Bytes = std::string;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 0xff));
  b.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
inline uint16_t DosDate(int y, int mo, int d) {
  return static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d);
}
inline uint16_t DosTime(int h, int m, int s = 0) {
  return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2));
}

// ---- ZIP ------------------------------------------------------------------------------------

struct ZipMember {
  std::string name;
  uint16_t method = 0;
  uint16_t time = DosTime(12, 0);
  uint16_t date = DosDate(1994, 3, 5);
  uint32_t size = 0;
  std::string extra;
  std::string comment;
  uint16_t flags = 0;  // general-purpose flags of the directory record (bit 11: UTF-8 name)
};

struct ZipOptions {
  Bytes prefix;                     // bytes before the archive (a self-extracting stub)
  bool offsetsFromArchive = false;  // directory offset counted from the archive's own start
  std::string comment;              // archive comment
  long statedDirSize = -1;          // the end record's directory size (-1: the true one)
  long diskCount = -1;              // the end record's counts (-1: the number of members)
  long totalCount = -1;
  long dirOffset = -1;  // the end record's directory offset (-1: the true one)
};

// The fields the local and the central header share: method, time, date, CRC and compressed
// size (0), size, name length.
inline void PutZipCommonFields(Bytes& out, const ZipMember& m) {
  Put16(out, m.method);
  Put16(out, m.time);
  Put16(out, m.date);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, m.size);
  Put16(out, static_cast<uint32_t>(m.name.size()));
}

inline Bytes BuildZip(const std::vector<ZipMember>& members, const ZipOptions& o = {}) {
  Bytes out = o.prefix;
  std::vector<uint32_t> local;
  for (const ZipMember& m : members) {
    local.push_back(
        static_cast<uint32_t>(out.size() - (o.offsetsFromArchive ? o.prefix.size() : 0)));
    out += std::string("PK\x03\x04", 4);
    Put16(out, 20);
    Put16(out, 0);
    PutZipCommonFields(out, m);
    Put16(out, 0);
    out += m.name;
  }
  size_t dirStart = out.size();
  for (size_t i = 0; i < members.size(); i++) {
    const ZipMember& m = members[i];
    out += std::string("PK\x01\x02", 4);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, m.flags);
    PutZipCommonFields(out, m);
    Put16(out, static_cast<uint32_t>(m.extra.size()));
    Put16(out, static_cast<uint32_t>(m.comment.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, local[i]);
    out += m.name + m.extra + m.comment;
  }
  size_t dirSize = out.size() - dirStart;
  out += std::string("PK\x05\x06", 4);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(o.diskCount >= 0 ? o.diskCount : members.size()));
  Put16(out, static_cast<uint32_t>(o.totalCount >= 0 ? o.totalCount : members.size()));
  Put32(out, static_cast<uint32_t>(o.statedDirSize >= 0 ? o.statedDirSize : dirSize));
  uint32_t offset = static_cast<uint32_t>(dirStart - (o.offsetsFromArchive ? o.prefix.size() : 0));
  Put32(out, o.dirOffset >= 0 ? static_cast<uint32_t>(o.dirOffset) : offset);
  Put16(out, static_cast<uint32_t>(o.comment.size()));
  out += o.comment;
  return out;
}

// ---- LZH ------------------------------------------------------------------------------------

struct LzhMember {
  int level = 0;
  std::string method = "-lh0-";
  std::string name;       // level 0: the whole stored name; levels 1, 2: the file name
  std::string directory;  // levels 1, 2: the directory extension ('\xFF' between parts)
  uint32_t originalSize = 0;
  uint32_t packed = 0;  // filler bytes after the header
  uint16_t time = DosTime(12, 0);
  uint16_t date = DosDate(1994, 3, 5);
  uint32_t unixTime = 762868800;  // level 2: 1994-03-05 12:00:00 UTC
  long statedPacked = -1;         // the header's packed size (-1: the true one)
};

// CRC-16 of LZH (polynomial 0xA001, reflected, initial 0).
inline uint16_t LzhCrc16(const Bytes& b) {
  uint16_t crc = 0;
  for (char ch : b) {
    crc ^= static_cast<uint8_t>(ch);
    for (int i = 0; i < 8; i++)
      crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

inline Bytes LzhHeader(const LzhMember& m) {
  Bytes h;
  // The extension headers of levels 1 and 2: each is type, data, size of the next one.
  std::vector<std::pair<uint8_t, std::string>> exts;
  if (m.level == 2) exts.push_back({0x00, std::string(2, '\0')});
  if (m.level == 2 && !m.name.empty()) exts.push_back({0x01, m.name});
  if (m.level >= 1 && !m.directory.empty()) exts.push_back({0x02, m.directory});
  Bytes extBytes;
  for (size_t i = 0; i < exts.size(); i++) {
    extBytes.push_back(static_cast<char>(exts[i].first));
    extBytes += exts[i].second;
    Put16(extBytes, i + 1 < exts.size() ? static_cast<uint32_t>(exts[i + 1].second.size() + 3) : 0);
  }
  uint32_t firstExt = exts.empty() ? 0 : static_cast<uint32_t>(exts[0].second.size() + 3);
  if (m.level == 2) {
    uint32_t total = 26 + static_cast<uint32_t>(extBytes.size());
    // A header size whose low byte is 0 would read as the end of the archive: pad it.
    if ((total & 0xff) == 0) {
      extBytes.push_back(0);
      total++;
    }
    Put16(h, total);
    h += m.method;
    Put32(h, m.statedPacked >= 0 ? static_cast<uint32_t>(m.statedPacked) : m.packed);
    Put32(h, m.originalSize);
    Put32(h, m.unixTime);
    h.push_back(0x20);
    h.push_back(2);
    Put16(h, 0);
    h.push_back('U');
    Put16(h, firstExt);
    h += extBytes;
    // The common extension header (the first one) holds the CRC of the whole header, computed
    // with that field 0.
    uint16_t crc = LzhCrc16(h);
    h[27] = static_cast<char>(crc & 0xff);
    h[28] = static_cast<char>(crc >> 8);
    return h;
  }
  h.push_back(0);  // size, set below
  h.push_back(0);  // checksum, set below
  h += m.method;
  uint32_t packed = m.packed + (m.level == 1 ? static_cast<uint32_t>(extBytes.size()) : 0);
  Put32(h, m.statedPacked >= 0 ? static_cast<uint32_t>(m.statedPacked) : packed);
  Put32(h, m.originalSize);
  Put16(h, m.time);
  Put16(h, m.date);
  h.push_back(0x20);
  h.push_back(static_cast<char>(m.level));
  h.push_back(static_cast<char>(m.name.size()));
  h += m.name;
  Put16(h, 0);  // CRC
  if (m.level == 1) {
    h.push_back('M');
    Put16(h, firstExt);
  }
  h[0] = static_cast<char>(h.size() - 2);
  unsigned sum = 0;
  for (size_t i = 2; i < h.size(); i++) sum += static_cast<uint8_t>(h[i]);
  h[1] = static_cast<char>(sum & 0xff);
  if (m.level == 1) h += extBytes;
  return h;
}

inline Bytes BuildLzh(const std::vector<LzhMember>& members, const Bytes& prefix = {},
                      bool endMarker = true) {
  Bytes out = prefix;
  for (const LzhMember& m : members) {
    out += LzhHeader(m);
    out += std::string(m.packed, 'x');
  }
  if (endMarker) out.push_back(0);
  return out;
}

// Writes a file of `length` bytes that holds `pieces` (offset, bytes) and zeros elsewhere; the
// zeros are holes, so a file of gigabytes takes no room.
inline bool WriteSparseFile(const std::string& path, uint64_t length,
                            const std::vector<std::pair<uint64_t, Bytes>>& pieces) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  for (const auto& [at, bytes] : pieces)
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                   static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace arcfix
