// String resources, the classic formatter and the small string helpers.
#include <tess/kernel.h>
#include <time.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/modules.h"

// Looks up a module's strings by id, formats text, and offers small C-string and clock helpers.
// LoadString walks the table up to the entry with null text and copies the first match; an absent
// id leaves the buffer empty and returns 0. The four wsprintf variants run Format, which parses
// each field and sends it through EmitField into a Sink; they differ in whether the caller gives
// the bound. Nothing here keeps state between calls.
int LoadString(HINSTANCE h, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  for (const TessStringEntry* e = tess::ModuleStrings(h); e != nullptr && e->text != nullptr; ++e) {
    if (e->id != id) continue;
    // At most size - 1 characters, then the NUL; the answer is the count copied.
    size_t n = std::strlen(e->text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, e->text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  return 0;
}

namespace {

// Output into a bounded buffer; everything past the bound is counted but not written.
struct Sink {
  char* p;
  size_t cap;  // characters that may be written, not counting the NUL
  size_t n = 0;
  // n goes on rising past cap, so Format has to clamp it before placing the NUL.
  void put(char c) {
    if (n < cap) p[n] = c;
    n++;
  }
  void fill(char c, int count) {
    for (int i = 0; i < count; ++i) put(c);
  }
};

// Text longer than width is written whole. Left alignment pads with spaces, whatever pad says.
// Zeros go after the sign of a signed number: "-5" in width 4 becomes "-005".
void EmitField(Sink& out, const char* text, size_t len, int width, bool left, char pad,
               bool signAware) {
  int padding = width > static_cast<int>(len) ? width - static_cast<int>(len) : 0;
  if (left) {
    for (size_t i = 0; i < len; ++i) out.put(text[i]);
    out.fill(' ', padding);
    return;
  }
  if (pad == '0' && signAware && len > 0 && text[0] == '-') {
    out.put('-');
    out.fill('0', padding);
    for (size_t i = 1; i < len; ++i) out.put(text[i]);
    return;
  }
  out.fill(pad, padding);
  for (size_t i = 0; i < len; ++i) out.put(text[i]);
}

int Format(char* buffer, size_t size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0) return 0;
  // One byte is held back for the NUL, so a size of 1 yields an empty string.
  Sink out{buffer, size - 1};
  for (const char* f = format; f != nullptr && *f != '\0'; ++f) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    ++f;
    bool left = false, hash = false;
    char pad = ' ';
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        pad = '0';
      else if (*f == '#')
        hash = true;
      else
        break;
    }
    int width = 0;
    // The bound is tested before each digit, so width ends at 40959 at most (4095 * 10 + 9) and
    // cannot overflow.
    while (std::isdigit(static_cast<unsigned char>(*f)) && width < 4096)
      width = width * 10 + (*f++ - '0');
    // -1 means no precision was given; a '.' without digits means 0, so "%.s" prints nothing. Only
    // %s uses the value.
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      while (std::isdigit(static_cast<unsigned char>(*f)) && precision < 4096)
        precision = precision * 10 + (*f++ - '0');
    }
    if (*f == 'l' || *f == 'h') ++f;  // 'l': 32-bit, which every integer here is
    char digits[40];
    switch (*f) {
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        // With a precision, s needs no NUL within that many characters, since strnlen stops there.
        size_t len = precision >= 0 ? strnlen(s, static_cast<size_t>(precision)) : strlen(s);
        EmitField(out, s, len, width, left, ' ', false);
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        EmitField(out, &c, 1, width, left, ' ', false);
        break;
      }
      case 'd':
      case 'i': {
        int32_t v = static_cast<int32_t>(va_arg(args, int));
        int len = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(v));
        EmitField(out, digits, static_cast<size_t>(len), width, left, pad, true);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = static_cast<uint32_t>(va_arg(args, unsigned int));
        const char* conv = *f == 'u' ? "%lu" : (*f == 'x' ? "%lx" : "%lX");
        int len = 0;
        // The prefix counts towards the width: 255 under "%#x" is the 4-character field "0xff".
        // Zero gets no prefix.
        if (hash && *f != 'u' && v != 0) {
          digits[0] = '0';
          digits[1] = *f;
          len = 2;
        }
        len += std::snprintf(digits + len, sizeof digits - static_cast<size_t>(len), conv,
                             static_cast<unsigned long>(v));
        EmitField(out, digits, static_cast<size_t>(len), width, left, pad, false);
        break;
      }
      case '%': out.put('%'); break;
      // Stepping back lets the loop's own ++f land on the NUL and stop; otherwise it would read
      // past the end of the format.
      case '\0': --f; break;  // a lone % at the end
      // An unknown conversion prints its own letter and takes no argument.
      default: out.put(*f); break;
    }
  }
  // The result is the number of characters stored, not the length the full text would have had, as
  // snprintf would return.
  size_t written = out.n < out.cap ? out.n : out.cap;
  buffer[written] = '\0';
  return static_cast<int>(written);
}

// wsprintf and wvsprintf are given no size, so their callers must supply 1024 bytes to hold the
// longest result, 1023 characters and the NUL.
constexpr size_t kClassicLimit = 1024;

}  // namespace

int wvsprintfn(LPSTR buffer, size_t size, LPCSTR format, va_list args) {
  return Format(buffer, size, format, args);
}

int wsprintfn(LPSTR buffer, size_t size, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = Format(buffer, size, format, args);
  va_end(args);
  return n;
}

int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  return Format(buffer, kClassicLimit, format, args);
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = Format(buffer, kClassicLimit, format, args);
  va_end(args);
  return n;
}

int lstrlen(LPCSTR s) {
  return s == nullptr ? 0 : static_cast<int>(std::strlen(s));
}
LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  return std::strcpy(dst, src);
}
LPSTR lstrcat(LPSTR dst, LPCSTR src) {
  return std::strcat(dst, src);
}
int lstrcmp(LPCSTR a, LPCSTR b) {
  return std::strcmp(a, b);
}

// size includes the NUL: "abcdef" with size 4 gives "abc".
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int size) {
  if (dst == nullptr || size <= 0) return dst;
  size_t n = strnlen(src, static_cast<size_t>(size - 1));
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return dst;
}

namespace {
// Changes a to z alone, whatever the locale; bytes above 127 stay as they are.
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
}  // namespace

// Compares upper-cased bytes as unsigned, so '_' (95) sorts after 'a' (taken as 65). Equal bytes
// end the loop only at the NUL.
int lstrcmpi(LPCSTR a, LPCSTR b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(UpperAscii(*a));
    unsigned char y = static_cast<unsigned char>(UpperAscii(*b));
    if (x != y || x == 0) return x < y ? -1 : (x > y ? 1 : 0);
  }
}

LPSTR AnsiUpper(LPSTR s) {
  for (char* p = s; p != nullptr && *p != '\0'; ++p) *p = UpperAscii(*p);
  return s;
}

// Counts milliseconds on a clock that wall-time changes do not move. The 32-bit count wraps after
// about 49.7 days, so compare two readings by unsigned subtraction.
DWORD GetTickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000u);
}
