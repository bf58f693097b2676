// The test program links the readers' cores, which report through the frame: it supplies the
// frame's library entry. (Texts come from a loaded module's own table; the tests that read
// them load the real readers.)
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}
