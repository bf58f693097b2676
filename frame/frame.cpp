/*
 * Carries a library of the viewer family through loading and registers its window class. LIBMAIN
 * stores the instance handle and hands over to the library's own FrameLibraryInit, which in a
 * viewer calls FrameRegisterViewerClass with its kind and window procedure. That function finds
 * the kind's row in kViewerClassRows, and the row's file type in turn picks the class name from
 * ViewerClass. HostMessageName stands apart from this path and only turns message numbers into
 * text.
 */
#include "frame/frame.h"

#include <cstring>
#include <new>

HINSTANCE hInst = nullptr;

// Indexed by the FileType code, so the order must follow that enum. Several types share a class:
// 7, 8, 20 and 25 all give ZOKDBASE.
const char* const ViewerClass[kFileTypeCount] = {
    "ZOKWPRO",  "ZOKHEX",   "ZOKGRAPH", "ZOKICON",  "ZOKWPRO",  "ZOKWPRO", "ZOKWPRO",
    "ZOKDBASE", "ZOKDBASE", "ZOKSPRED", "ZOKSPRED", "ZOKSPRED", "ZOKCOMP", "ZOKCOMP",
    "ZOKSPRED", "ZOKWAV",   "ZOKWMF",   "ZOKWPRO",  "ZOKWPRO",  "ZOKWPRO", "ZOKDBASE",
    "ZOKFILT",  "ZOKWPRO",  "ZOKSPRED", "ZOKSPRED", "ZOKDBASE", "ZOKWPRO", "ZOKDWGVR",
};

// Searched by kind, so the order of rows is free. The file type only selects a name: FT_DBASE is
// 7, and ViewerClass[7] is ZOKDBASE.
const ViewerClassRow kViewerClassRows[8] = {
    {ViewerKind::Graphics, FT_PICTURE, CS_GLOBALCLASS, true, true, "ZKGraph"},
    {ViewerKind::WordProcessing, FT_WORD, CS_GLOBALCLASS, false, false, nullptr},
    {ViewerKind::Spreadsheet, FT_LOTUS3, CS_GLOBALCLASS | CS_BYTEALIGNWINDOW, false, false,
     nullptr},
    {ViewerKind::Hex, FT_HEX, CS_GLOBALCLASS, false, false, nullptr},
    {ViewerKind::Database, FT_DBASE, CS_GLOBALCLASS, false, false, nullptr},
    {ViewerKind::Archive, FT_ZIP, CS_GLOBALCLASS, false, false, nullptr},
    {ViewerKind::Metafile, FT_METAFILE, CS_GLOBALCLASS, true, true, "ZKGRAPH"},
    {ViewerKind::Sound, FT_WAV, CS_GLOBALCLASS, true, true, "ZKGraph"},
};

const char* HostMessageName(UINT msg) {
  switch (msg) {
// Turns each row of the message list into a case, so HM_OPEN with offset 4 becomes WM_USER + 4
// returning "HM_OPEN". Two rows with one offset would not compile.
#define TESS_HM_NAME(name, offset, toViewer) \
  case WM_USER + (offset): return #name;
    TESS_HOST_MESSAGES(TESS_HM_NAME)
#undef TESS_HM_NAME
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SIZE: return "WM_SIZE";
    case WM_PAINT: return "WM_PAINT";
    case WM_ERASEBKGND: return "WM_ERASEBKGND";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_HSCROLL: return "WM_HSCROLL";
    case WM_VSCROLL: return "WM_VSCROLL";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    default: return nullptr;
  }
}

int LIBMAIN(HINSTANCE hInstance, WORD /*wDataSeg*/, WORD wHeapSize, LPSTR /*lpszCmdLine*/) {
  // In 16-bit Windows, -1 means the current data segment, which is left locked at startup when the
  // library has a local heap.
  if (wHeapSize != 0) UnlockSegment(static_cast<UINT>(-1));
  hInst = hInstance;
  return FrameLibraryInit(hInstance);
}

int WEP(int /*parameter*/) {
  return 1;
}

BOOL FrameRegisterViewerClass(HINSTANCE instance, ViewerKind kind, WNDPROC proc) {
  for (const ViewerClassRow& row : kViewerClassRows) {
    if (row.kind != kind) continue;
    WNDCLASS wc{};
    wc.style = row.style;
    wc.lpfnWndProc = proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = kViewerExtraBytes;
    wc.hInstance = instance;
    wc.hIcon = row.appIcon ? LoadIcon(nullptr, IDI_APPLICATION) : nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Windows accepts a system colour index plus one in place of a brush handle; the one added
    // keeps index 0 apart from a null brush.
    wc.hbrBackground = row.whiteBrush ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                                      : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = row.menuName;
    wc.lpszClassName = ViewerClass[row.row];
    return RegisterClass(&wc);
  }
  // A kind without a row registers nothing and reports failure.
  return FALSE;
}
