// The frame compiled into the filter cores asks every module for its library entry; the test
// program is a module without one.
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}
