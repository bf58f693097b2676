// Helpers of the filter tests: fixture files the tests write themselves, a record with its
// text buffer, and the stream drained as the viewer's select-all and copy would take it.
#pragma once

#include <tess/hooks.h>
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

// The stream as copy takes its characters, in UTF-8: the characters the filter names for a
// stand-in, else the code's Windows-1252 character. 767 becomes "\n".
template <class NextCharFn>
std::string DrainNamed(WPDataStruct* r, NextCharFn next, size_t limit = 1u << 20) {
  std::string out;
  auto put = [&out](uint32_t u) {
    if (u < 0x80) {
      out += static_cast<char>(u);
      return;
    }
    static const BYTE kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const int n = u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    out += static_cast<char>(kLead[n] | (u >> (6 * (n - 1))));
    for (int i = n - 2; i >= 0; i--) out += static_cast<char>(0x80 | ((u >> (6 * i)) & 0x3F));
  };
  for (size_t i = 0; i < limit; i++) {
    r->CharUnicode[0] = 0;
    int16_t c = next(r);
    if (c == WP_ENDOFTEXT) return out;
    if (c == WP_LINEEND)
      out += '\n';
    else if (r->CharUnicode[0] == 0)
      put(TessCharToUnicode(ANSI_CHARSET, static_cast<BYTE>(c & 0xFF)));
    for (int k = 0; c != WP_LINEEND && k < kCharUnicodeMax && r->CharUnicode[k] != 0; k++)
      put(r->CharUnicode[k]);
    r->uCurrOffset++;
  }
  return out + "<no end>";
}

}  // namespace wptest
