// The viewer frame, compiled into every deliverable: file type codes and the class table, the
// host protocol's message numbers, the shared string ids, library entry and exit, class
// registration and the reporting of errors by message box.
#pragma once

#include <tess/win.h>

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// File types. The host passes the code in the low byte of wParam of HM_OPEN.

enum FileType : BYTE {
  FT_TEXT = 0,
  FT_HEX = 1,
  FT_PICTURE = 2,
  FT_ICON = 3,
  FT_WORD = 4,
  FT_WP5 = 5,
  FT_AMIPRO = 6,
  FT_DBASE = 7,
  FT_PARADOX = 8,
  FT_LOTUS = 9,
  FT_EXCEL = 10,
  FT_LOTUS3 = 11,
  FT_ZIP = 12,
  FT_LZH = 13,
  FT_QUATTRO = 14,
  FT_WAV = 15,
  FT_METAFILE = 16,
  FT_QAWRITEWIN = 17,
  FT_QAWRITE = 18,
  FT_WORKSWP = 19,
  FT_WORKSDB = 20,
  FT_FILTER = 21,
  FT_WP6 = 22,
  FT_WORKSSS = 23,
  FT_EXCEL5 = 24,
  FT_WORKS3DB = 25,
  FT_OEMTEXT = 26,
  FT_DRAWING = 27,
};
constexpr int kFileTypeCount = 28;

// Window class name by file type code; the same table in every library.
extern const char* const ViewerClass[kFileTypeCount];

// ---------------------------------------------------------------------------------------------
// Host protocol. One row per private message: number, name, direction.
//   X(name, offset from WM_USER, true when the host sends it to the viewer)
#define TESS_HOST_MESSAGES(X)   \
  X(HM_SETWRAP, 2, true)        \
  X(HM_FIND, 3, true)           \
  X(HM_OPEN, 4, true)           \
  X(HM_FORGETFIND, 6, true)     \
  X(HM_FILELENGTH, 7, true)     \
  X(HM_GOTO, 8, true)           \
  X(HM_RECORDCOUNT, 9, true)    \
  X(HM_SHEETEXTENT, 13, true)   \
  X(HM_SETFONT, 14, true)       \
  X(HM_GETFONT, 15, false)      \
  X(HM_PLAYAGAIN, 16, true)     \
  X(HM_GETTEXTCOLOR, 17, false) \
  X(HM_GETBKCOLOR, 18, false)   \
  X(HM_COPY, 20, true)          \
  X(HM_SELECTALL, 21, true)     \
  X(HM_SELCHANGED, 22, false)   \
  X(HM_PRINT, 23, true)         \
  X(HM_CANCELPRINT, 24, true)   \
  X(HM_ZOOM, 25, true)          \
  X(HM_SOUNDTAKEN, 26, false)   \
  X(HM_PAGEINFO, 27, false)     \
  X(HM_SHOWPAGE, 29, true)      \
  X(HM_CURRENTPAGE, 30, true)   \
  X(HM_ALLOWHSCROLL, 31, false) \
  X(HM_ALLOWVSCROLL, 32, false) \
  X(HM_ALLOWSELECT, 34, false)  \
  X(HM_FINDOFFSET, 40, true)    \
  X(HM_GETPOSITION, 41, true)

enum HostMessage : UINT {
#define TESS_HM_ENUM(name, offset, toViewer) name = WM_USER + (offset),
  TESS_HOST_MESSAGES(TESS_HM_ENUM)
#undef TESS_HM_ENUM
};

// A debug name for a message number ("HM_OPEN", "WM_PAINT"), or nullptr.
const char* HostMessageName(UINT msg);

// Values carried by the messages.
constexpr WPARAM PRINT_ALL = 172;  // HM_PRINT wParam: print everything
constexpr WPARAM ZOOM_1 = 301;     // HM_ZOOM wParam 301..305: factor 1..5
constexpr WPARAM ZOOM_5 = 305;
constexpr LRESULT FIND_EMPTY = 99;       // the search text was empty
constexpr LRESULT FIND_NOTFOUND = 100;   // a new text was not found
constexpr LRESULT FIND_FOUND = 101;      // found and shown highlighted
constexpr LRESULT FIND_NOFURTHER = 102;  // a repeated search found no further match
constexpr LRESULT ARC_SHOWN = 1;         // archive open answers
constexpr LRESULT ARC_FAILED = 0;
constexpr LRESULT ARC_CANTOPEN = 3;
constexpr LRESULT ARC_NOMEMORY = 4;
// HM_FINDOFFSET answers the file offset of the first byte of the match last found and shown
// (hex viewer), or FIND_NO_OFFSET when no match is shown.
constexpr LRESULT FIND_NO_OFFSET = -1;

// HM_GETPOSITION: where the view stands. lParam points to a ViewPosition that the viewer fills;
// the answer is 1 when it did (a document is shown), 0 otherwise (and from a viewer that does
// not tell).
enum PositionKind : int {
  POS_NONE = 0,
  POS_LINE = 1,    // `at`: the top line, from 1 (text and word processing)
  POS_CELL = 2,    // `at`: the cell cursor's column, `row` its row, both from 0 (sheets)
  POS_RECORD = 3,  // `at`: the first record shown, from 1; `count` the records (databases)
  POS_OFFSET = 4,  // `at`: the file offset of the top line; `count` the file length (hex)
  POS_PAGE = 5,    // `at`: the page shown, from 1; `count` the pages (pictures of several)
};
struct ViewPosition {
  int kind;        // PositionKind
  uint64_t at;     // as the kind says
  uint64_t row;    // POS_CELL: the row
  uint64_t count;  // how many there are, where the viewer knows it (else 0)
  // The whole view's size in pixels, where the viewer knows it without laying everything out
  // (hex: every line of the file); 0 x 0 otherwise.
  int wholeWidth, wholeHeight;
};

// ---------------------------------------------------------------------------------------------
// String ids shared by the family (each library holds the texts it shows).

enum StringId : UINT {
  IDS_PRODUCT = 400,
  IDS_ERROR = 414,
  IDS_PROTECTED = 416,
  IDS_CANTOPEN = 418,
  IDS_OFFSETRANGE = 425,
  IDS_NOMEMORY = 426,
  IDS_CLIPREFUSED_WP = 427,
  IDS_ONEPRINT = 428,
  IDS_CLIPBUSY = 429,
  IDS_CLIPNOMEMORY = 430,
  IDS_TOOLARGE = 431,
  IDS_CANTCOPY = 432,
  IDS_TOOLARGE_DB = 437,
  IDS_PLAYPROMPT = 439,
};

// Texts as the family words them.
#define TXT_PRODUCT "Tessaline"
#define TXT_ERROR "Error"
#define TXT_PROTECTED "Unable to read protected file."
#define TXT_CANTOPEN "Unable to open %s."
#define TXT_CANTREADDB "Unable to read database."
#define TXT_OFFSETRANGE "File offset must be less than or\n\requal to the file length."
#define TXT_NOMEMORY_VIEWER "Not enough memory to run file viewer."
#define TXT_NOMEMORY_SHEET "Not enough memory to read spreadsheet."
#define TXT_NOMEMORY_SELECTION "Not enough memory to copy selection to the clipboard."
#define TXT_ONEPRINT "Unable to print more than one spreadsheet at a time."
#define TXT_CLIPBUSY "Clipboard is busy.  Try copy operation at a later time."
#define TXT_NOMEMORY_CLIPDATA "Not enough memory to copy data to the clipboard."
#define TXT_CANTCOPYPICTURE "Unable to copy picture to the clipboard."
#define TXT_TOOLARGE "Selected area is too large.  Cannot copy such a large area to the clipboard."
#define TXT_CANTCOPY "Can't copy to clipboard."
#define TXT_TOOLARGE_DB \
  "Selected area is too large. Cannot copy such a large area to the clipboard."
#define TXT_PLAYPROMPT "Click on the Play button to play the sound file."

constexpr int kCaptionChars = 15;  // the caption is read into a 15-character buffer
constexpr int kMessageChars = 512;

// ---------------------------------------------------------------------------------------------
// Library entry and exit.

// The library's instance handle, stored by LIBMAIN. One per library (hidden symbol).
extern HINSTANCE hInst;

// Each library defines this: a viewer registers its class (FrameRegisterViewerClass) and
// answers the result; a reader or filter answers 1.
int FrameLibraryInit(HINSTANCE instance);

TESS_EXPORT int LIBMAIN(HINSTANCE hInstance, WORD wDataSeg, WORD wHeapSize, LPSTR lpszCmdLine);
TESS_EXPORT int WEP(int parameter);

// The viewer families that register a class.
enum class ViewerKind {
  Graphics,
  WordProcessing,
  Spreadsheet,
  Hex,
  Database,
  Archive,
  Metafile,
  Sound
};

struct ViewerClassRow {
  ViewerKind kind;
  FileType row;  // the ViewerClass row that names the class
  UINT style;
  bool appIcon;          // LoadIcon(NULL, IDI_APPLICATION), else none
  bool whiteBrush;       // stock WHITE_BRUSH, else COLOR_WINDOW + 1
  const char* menuName;  // names no resource; kept as registered
};
extern const ViewerClassRow kViewerClassRows[8];
constexpr int kViewerExtraBytes = 6;  // word 0: record handle; long 2: record pointer

// Registers the class of `kind` with window procedure `proc`; answers RegisterClass's result.
BOOL FrameRegisterViewerClass(HINSTANCE instance, ViewerKind kind, WNDPROC proc);

// ---------------------------------------------------------------------------------------------
// Reporting. The message box of the control library, imported by name.
TESS_API int MsgBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// The reporting sequence: caption 414 and text `id` from this library's own table, the text
// formatted with `path` where it holds %s, then MsgBox(owner, text, caption, MB_ICONSTOP).
void FrameReport(HWND owner, UINT id, LPCSTR path = nullptr);
// The same with caption id `captionId` and a style.
void FrameReportEx(HWND owner, UINT id, UINT captionId, UINT style, LPCSTR path = nullptr);
