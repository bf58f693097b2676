/*
 * Produces files on disk and the expected text for them. The writers replace whatever a path held,
 * and DumpLines reads a path back through xxd, so a file must be complete before it is dumped.
 * Calls share no state but the files, and nothing here deletes them.
 */
#include "hexfixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hextest {

// The process id keeps parallel test processes apart; within one process the same name gives the
// same path.
std::string TempPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "/hex_" + std::to_string(getpid()) + "_" + name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void MakeSparse(const std::string& path, uint64_t size,
                const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // Sets the length first, so ranges no piece covers read as zeros; a piece reaching past size
  // would lengthen the file.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("ftruncate");
  for (const auto& [offset, bytes] : pieces)
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("pwrite");
  ::close(fd);
}

std::map<uint64_t, std::string> DumpLines(const std::string& path) {
  std::map<uint64_t, std::string> lines;
  std::string command = "xxd -u -g1 '" + path + "'";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("xxd");
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) {
    // "0000ABC0: 41 42 43 ...  ABC..." : the offset, then up to 16 byte pairs.
    std::string row(buf);
    size_t colon = row.find(':');
    if (colon == std::string::npos) continue;
    uint64_t offset = std::strtoull(row.substr(0, colon).c_str(), nullptr, 16);
    std::string line(99, ' ');
    char head[16];
    std::snprintf(head, sizeof head, "%08llX", static_cast<unsigned long long>(offset));
    line.replace(0, 8, head);
    size_t at = colon + 2;
    // A short last row is padded with blanks, so a space where a pair should start ends the bytes.
    // Byte 15 puts its digits in columns 55 and 56 and its character in column 74.
    for (int i = 0; i < 16 && at + 1 < row.size() && row[at] != ' '; ++i, at += 3) {
      std::string pair = row.substr(at, 2);
      line[10 + 3 * i] = pair[0];
      line[11 + 3 * i] = pair[1];
      line[59 + i] = static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    lines[offset] = line;
  }
  ::pclose(p);
  return lines;
}

}  // namespace hextest
