// The reason the last open was refused, for the host to show in words.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tess/hooks.h>

namespace {

// Holds one refusal per thread: the first code set stays, with its text, until TessClearRefusal,
// so clear it before an attempt whose reason matters.
constexpr size_t kReasonBytes = 512;
thread_local int tCode = TESS_REFUSE_NONE;
thread_local char tText[kReasonBytes];

}  // namespace

void TessSetRefusal(int code, LPCSTR format, ...) {
  if (tCode != TESS_REFUSE_NONE || code == TESS_REFUSE_NONE) return;
  tCode = code;
  tText[0] = '\0';
  // The code alone still counts as a refusal; its text is then empty.
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(tText, sizeof tText, format, args);
  va_end(args);
}

int TessGetRefusal(LPSTR text, int size) {
  if (text != nullptr && size > 0) {
    size_t n = std::strlen(tText);
    // With size 8, a longer text is cut to 7 characters.
    if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
    std::memcpy(text, tText, n);
    text[n] = '\0';
  }
  return tCode;
}

void TessClearRefusal() {
  tCode = TESS_REFUSE_NONE;
  tText[0] = '\0';
}
