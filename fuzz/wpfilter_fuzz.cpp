// A text filter under arbitrary bytes, driven as the viewer drives it: ReadHeader, FirstPage,
// the character stream laid out into lines with WordWrap at the wrap point, jumps back to
// recorded line starts (as a thumb jump does), and Home.
#include <tess/hooks.h>

#include <cstring>
#include <vector>

#include "frame/frame.h"
#include "fuzz_file.h"
#include "wpfilter.h"
#include FILTER_HEADER

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {

int SwallowBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}

constexpr int kWrapChars = 60;

// Lays out at most `budget` characters from the current position; answers the line starts.
std::vector<DWORD> LayOut(WPDataStruct* r, long budget) {
  std::vector<DWORD> starts{r->dwFilePtr + r->uCurrOffset};
  int16_t count = 0;
  for (long steps = 0; steps < budget; steps++) {
    int16_t c = FILTER_NS::NextChar(r);
    if (c == WP_ENDOFTEXT) break;
    if (r->uCurrOffset >= kDZBufSize) __builtin_trap();  // the filter left its buffer
    if (c == WP_LINEEND) {
      r->uCurrOffset++;
      FILTER_NS::LineLength(nullptr, 0, LL_RESET);
      count = 0;
      starts.push_back(r->dwFilePtr + r->uCurrOffset);
      continue;
    }
    FILTER_NS::LineLength(nullptr, c, LL_ADD);
    if (++count > kWrapChars) {
      int16_t n = count;
      FILTER_NS::WordWrap(r, &n);
      count = 0;
      FILTER_NS::LineLength(nullptr, 0, LL_RESET);
      starts.push_back(r->dwFilePtr + r->uCurrOffset);
      continue;
    }
    r->uCurrOffset++;
  }
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (TessSetMessageBoxHook(SwallowBox, nullptr), true);
  (void)once;
  static WPDataStruct r;
  static BYTE buffer[kDZBufSize];
  std::memset(&r, 0, sizeof r);
  std::memset(buffer, 0xEE, sizeof buffer);
  r.DZBuf = r.DZBufa = buffer;
  r.DZBufb = buffer + kDZHalf;
  const char* path = fuzz::WriteInput(data, size);
  std::strncpy(r.ViewFile, path, sizeof r.ViewFile - 1);

  if (FILTER_NS::ReadHeader(&r) == 0) return 0;
  FILTER_NS::FirstPage(&r);
  // Every character of the input can be at most a few steps of the stream.
  long budget = 4 * static_cast<long>(size) + 1000;
  std::vector<DWORD> starts = LayOut(&r, budget);
  // Jump back to recorded line starts, as the viewer's go-to does, and lay out from there.
  for (size_t i = 0; i < starts.size() && i < 8; i++) {
    DWORD at = starts[(i * 7919) % starts.size()];
    if (!wpf::BringIntoBuffer(&r, at, true)) break;
    LayOut(&r, 2000);
  }
  FILTER_NS::FirstPage(&r);  // Home
  LayOut(&r, 2000);
  return 0;
}
