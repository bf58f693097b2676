// Helpers shared by the hex viewer's tests: files written by the tests themselves, sparse
// files of any size, and the lines an independent dump tool gives for a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hextest {

// A fresh path under the test's temporary directory.
std::string TempPath(const std::string& name);
void WriteBytes(const std::string& path, const std::string& bytes);
// A file of `size` bytes, all zero except the given (offset, bytes) pieces; made sparse with
// ftruncate so that gigabytes cost nothing.
void MakeSparse(const std::string& path, uint64_t size,
                const std::vector<std::pair<uint64_t, std::string>>& pieces = {});

// The 99-character lines of the viewer's layout, by line offset, built from the output of
// `xxd -u -g1` (offset and hexadecimal bytes; the character column is made from the bytes,
// since the dump tool prints dots where the viewer draws the byte itself).
std::map<uint64_t, std::string> DumpLines(const std::string& path);

}  // namespace hextest
