// The test program links the readers' cores, which report through the frame: it is a module of
// its own with the frame's entry and the readers' two texts.
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) { return 1; }

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN},
    {0, nullptr},
};
