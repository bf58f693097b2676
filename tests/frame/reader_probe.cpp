// A reader library for the binding tests: two entry points, looked up in mixed case.
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

TESS_EXPORT int TWICE(int n) noexcept {
  return 2 * n;
}
TESS_EXPORT int NEGATE(int n) noexcept {
  return -n;
}
