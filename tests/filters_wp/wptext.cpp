// wptext LIBRARY FILE [--utf8]
// Loads a text filter library (for example ZKWP.DLL) the way the viewer does, opens FILE with
// it and writes the document's text to standard output as the viewer's select-all and copy give
// it: the whole document text, every line end as carriage return and line feed except a final
// one, which is left out; 511 ends the text. --utf8 writes the Windows-1252 bytes as UTF-8
// instead, and a character the filter names beyond its byte as that character. Exit status: 0
// shown, 2 refused by ReadHeader, 1 usage or load error.
#include <tess/win.h>
#include <wpview/wpdata.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Windows-1252 0x80..0x9F as Unicode (unassigned bytes as themselves).
constexpr uint16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Unicode character `u` as UTF-8.
void PutUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// `b` as UTF-8, or the characters `unicode` it stands in for when the filter named them.
void PutNamed(std::string& out, BYTE b, const DWORD* unicode) {
  if (unicode[0] == 0) {
    PutUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    return;
  }
  for (int i = 0; i < kCharUnicodeMax && unicode[i] != 0; i++) PutUtf8(out, unicode[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wptext LIBRARY FILE [--utf8]\n");
    return 1;
  }
  const bool utf8 = argc > 3 && std::strcmp(argv[3], "--utf8") == 0;
  HINSTANCE lib = LoadLibrary(argv[1]);
  if (lib == nullptr) {
    std::fprintf(stderr, "wptext: cannot load %s\n", argv[1]);
    return 1;
  }
  auto rec = std::make_unique<WPDataStruct>();
  std::memset(rec.get(), 0, sizeof(WPDataStruct));
  WPDataStruct* r = rec.get();
  auto buf = std::make_unique<BYTE[]>(kDZBufSize);
  r->DZBuf = r->DZBufa = buf.get();
  r->DZBufb = buf.get() + kDZHalf;
  FARPROC* slots[5] = {
      reinterpret_cast<FARPROC*>(&r->NextChar), reinterpret_cast<FARPROC*>(&r->ReadHeader),
      reinterpret_cast<FARPROC*>(&r->FirstPage), reinterpret_cast<FARPROC*>(&r->WordWrap),
      reinterpret_cast<FARPROC*>(&r->LineLength)};
  for (int i = 0; i < 5; i++) {
    *slots[i] = GetProcAddress(lib, kFilterEntryNames[i]);
    if (*slots[i] == nullptr) {
      std::fprintf(stderr, "wptext: %s lacks %s\n", argv[1], kFilterEntryNames[i]);
      return 1;
    }
  }
  if (std::strlen(argv[2]) >= sizeof r->ViewFile) {
    std::fprintf(stderr, "wptext: path too long\n");
    return 1;
  }
  std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", argv[2]);
  if (r->ReadHeader(r) == 0) {
    std::fprintf(stderr, "wptext: %s refused\n", argv[2]);
    return 2;
  }
  r->FirstPage(r);
  // Select all: from the first character of the document to its end.
  const uint64_t end = r->dwDocEnd;
  std::string out;
  bool pendingLineEnd = false;  // a line end is written once something follows it
  out.reserve(1 << 16);
  int16_t c = r->NextChar(r);
  while (c != WP_ENDOFTEXT && WPCurrentPos(r) < end) {
    if (pendingLineEnd) out += "\r\n";
    pendingLineEnd = c == WP_LINEEND;
    if (!pendingLineEnd) {
      if (utf8)
        PutNamed(out, static_cast<BYTE>(c & 0xFF), r->CharUnicode);
      else
        out += static_cast<char>(c & 0xFF);
    }
    r->uCurrOffset++;
    r->CharUnicode[0] = 0;
    c = r->NextChar(r);
    if (out.size() >= (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  FreeLibrary(lib);
  return 0;
}
