// Test helpers for the word-processing viewer and its filters: fixture files, a record with its
// buffer, and the character stream drained as text.
#pragma once

#include <unistd.h>
#include <wpview/wpdata.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace wptest {

// Writes `bytes` to a fresh file under the test's temporary directory; answers its path.
inline std::string WriteFixture(const std::string& name, const std::string& bytes) {
  const char* tmp = std::getenv("TMPDIR");
  // Per process: ctest runs the tests of one binary in parallel processes, and checkouts may
  // test at once, so a fixed name would be shared and overwritten.
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/wptest-" +
                     std::to_string(::getpid()) + "-" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A zero-filled record of `Record` (WPDataStruct or a type that begins with one) with its own
// 8192-byte buffer and the path set.
template <typename Record>
struct Owned {
  std::unique_ptr<Record> rec = std::make_unique<Record>();
  std::unique_ptr<BYTE[]> buf = std::make_unique<BYTE[]>(kDZBufSize);
  WPDataStruct* r() { return reinterpret_cast<WPDataStruct*>(rec.get()); }
  explicit Owned(const std::string& path) {
    std::memset(static_cast<void*>(rec.get()), 0, sizeof(Record));
    WPDataStruct* d = r();
    d->DZBuf = d->DZBufa = buf.get();
    d->DZBufb = buf.get() + kDZHalf;
    std::snprintf(d->ViewFile, sizeof d->ViewFile, "%s", path.c_str());
    d->Zoom = 1;
  }
};

// The stream from the current position to its end, as the viewer consumes it: 767 as "\n".
template <typename NextChar>
std::string DrainStream(WPDataStruct* r, NextChar next, size_t limit = 1u << 30) {
  std::string out;
  for (int16_t c; out.size() < limit && (c = next(r)) != WP_ENDOFTEXT; r->uCurrOffset++)
    out += c == WP_LINEEND ? '\n' : static_cast<char>(c & 0xFF);
  return out;
}

}  // namespace wptest
