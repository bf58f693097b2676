// Helpers of the filter tests: fixture files the tests write themselves, a record with its
// text buffer, and the stream drained as the viewer's select-all and copy would take it.
#pragma once

#include <unistd.h>
#include <wpview/wpdata.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace wptest {

using Bytes = std::vector<BYTE>;

// The bytes of a string literal, and concatenation.
inline Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A file under the test's temporary directory, removed with the object.
class Fixture {
 public:
  explicit Fixture(const Bytes& data, const char* name = "doc") {
    static int serial = 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "/tmp/tess-wpf-%d-%s-%d", static_cast<int>(getpid()), name,
                  serial++);
    path_ = buf;
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f != nullptr) {
      if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
  }
  ~Fixture() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A zero-filled record with its 8192-byte buffer, the path set.
struct Record {
  std::unique_ptr<WPDataStruct> r = std::make_unique<WPDataStruct>();
  std::unique_ptr<BYTE[]> buf = std::make_unique<BYTE[]>(kDZBufSize);
  explicit Record(const std::string& path) {
    std::memset(r.get(), 0, sizeof(WPDataStruct));
    r->DZBuf = r->DZBufa = buf.get();
    r->DZBufb = buf.get() + kDZHalf;
    std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", path.c_str());
  }
  WPDataStruct* operator->() { return r.get(); }
  WPDataStruct* get() { return r.get(); }
};

// The WordPerfect prefix: FF 'WPC', the document offset, product 1, type 10, a version.
inline Bytes WpcPrefix(DWORD docOffset, BYTE major) {
  Bytes b = {0xFF, 'W', 'P', 'C'};
  for (int i = 0; i < 4; i++) b.push_back(static_cast<BYTE>(docOffset >> (8 * i)));
  Bytes rest = {1, 10, major, 1, 0, 0, 0, 0};
  return b + rest;
}

// Drains the stream from the current position as the viewer does: a character or a line end is
// consumed by the caller, 511 is not. 767 becomes "\n". Stops after `limit` codes so that a
// filter that never ends fails the test instead of hanging it.
template <class NextCharFn>
std::string Drain(WPDataStruct* r, NextCharFn next, size_t limit = 1u << 24) {
  std::string out;
  for (size_t i = 0; i < limit; i++) {
    int16_t c = next(r);
    if (c == WP_ENDOFTEXT) return out;
    out += c == WP_LINEEND ? '\n' : static_cast<char>(c & 0xFF);
    r->uCurrOffset++;
  }
  out += "<no end>";
  return out;
}

}  // namespace wptest
