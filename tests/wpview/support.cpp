// The test executable carries the frame (for hInst); it registers nothing.
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}
