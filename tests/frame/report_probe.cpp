// A library that reports through the frame, with the family's texts in its table.
#include "frame/frame.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

TESS_EXPORT void REPORT(HWND owner, UINT id, LPCSTR path) {
  FrameReport(owner, id, path);
}
TESS_EXPORT void REPORTEX(HWND owner, UINT id, UINT caption, UINT style) {
  FrameReportEx(owner, id, caption, style);
}
TESS_EXPORT HINSTANCE INSTANCE() {
  return hInst;
}

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_PRODUCT, TXT_PRODUCT},   {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN}, {IDS_OFFSETRANGE, TXT_OFFSETRANGE},
    {IDS_TOOLARGE, TXT_TOOLARGE}, {IDS_TOOLARGE_DB, TXT_TOOLARGE_DB},
    {IDS_CLIPBUSY, TXT_CLIPBUSY}, {0, nullptr}};
