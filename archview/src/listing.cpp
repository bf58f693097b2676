#include <archview/listing.h>

#include <cstdio>
#include <cstring>

namespace arcview {
namespace {

// A field of the entry as text: at most its own width, even when a reader left no NUL.
struct Field {
  int length;
  const char* text;
};
template <size_t N>
Field FieldOf(const char (&f)[N]) {
  return {static_cast<int>(strnlen(f, N)), f};
}

}  // namespace

size_t FormatListingLine(const ArcEntry& e, int dateOrder, char* out, size_t outSize,
                         char* sizeText) {
  char size[16];
  std::snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(e.Size));
  if (sizeText != nullptr) std::memcpy(sizeText, size, std::strlen(size) + 1);
  if (outSize == 0) return 0;
  WORD date = e.Date;
  WORD time = e.Time;
  unsigned h = time >> 11;
  unsigned m = (time >> 5) & 0x3f;
  unsigned y = (date >> 9) + 80;
  unsigned mo = (date >> 5) & 0x0f;
  unsigned d = date & 0x1f;
  unsigned hh = h > 12 ? h - 12 : h;
  char c = h > 11 ? 'P' : 'A';
  Field name = FieldOf(e.Name), method = FieldOf(e.Method), path = FieldOf(e.Path);
  int n;
  switch (dateOrder) {
    case 0:
      n = std::snprintf(out, outSize, "\t%.*s\t%s\t%02u-%02u-%u   %02u:%02u%c   %.*s\t%.*s\t",
                        name.length, name.text, size, mo, d, y, hh, m, c, method.length,
                        method.text, path.length, path.text);
      break;
    case 1:
      n = std::snprintf(out, outSize, "\t%.*s\t%s\t%02u-%02u-%u   %02u:%02u%c   %.*s\t%.*s\t",
                        name.length, name.text, size, d, mo, y, hh, m, c, method.length,
                        method.text, path.length, path.text);
      break;
    case 2:
      n = std::snprintf(out, outSize, "\t%.*s\t%s\t%02u-%02u-%02u   %02u:%02u%c   %.*s\t%.*s\t",
                        name.length, name.text, size, y, mo, d, hh, m, c, method.length,
                        method.text, path.length, path.text);
      break;
    default: out[0] = '\0'; return 0;
  }
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < outSize ? static_cast<size_t>(n) : outSize - 1;
}

size_t TrimmedLine(const char* line, size_t length, const char** start) {
  size_t b = 0;
  if (length > 0 && line[0] == '\t') b = 1;
  size_t e = length;
  if (e > b && line[e - 1] == '\t') e--;
  *start = line + b;
  return e - b;
}

}  // namespace arcview
