// Library entry and string table of a text filter: the filter only keeps its instance handle
// (the frame's LIBMAIN stores it) and holds the two texts of its file-open routine.
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN},
    {0, nullptr},
};
