// Basic types, handles, structures and constants of the platform layer.
//
// The viewers are written against the classic 16-bit window-system interface. This layer gives
// that interface its historical names and numeric values, adapted to a native 64-bit process:
// handles and pointers are native width, WPARAM/LPARAM/LRESULT are pointer-sized (the LOWORD and
// HIWORD packings of the 16-bit protocol still apply to their low 32 bits), and window slots
// "word 0" and "long 2" hold native-width values.
#pragma once

#include <cstddef>
#include <cstdint>

// C linkage keeps the symbol's name unmangled, so a lookup by plain text name can find it. It also
// rules out overloading: two functions marked with this cannot share a name.
#define TESS_API extern "C" __attribute__((visibility("default")))
// On a const table at namespace scope this does more than set visibility. Such an object would
// have internal linkage in C++, and extern "C" directly on the declaration makes it external, so a
// module's string or ordinal table can be found from outside.
#define TESS_EXPORT extern "C" __attribute__((visibility("default")))

#define FAR
#define NEAR
#define PASCAL
#define CALLBACK
#define WINAPI
// Unlike the empty qualifiers above, this one keeps its meaning, so const checking still applies
// wherever it is used.
#define CONST const

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

// An int, not bool: a true answer may be some other nonzero value, so test it for nonzero instead
// of comparing it with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits on purpose: the native long is 64 bits wide on common 64-bit Unix systems and
// would change the size of the packed records and the wrap-around of packed values.
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
// Unsigned, while LPARAM and LRESULT are signed. All three are as wide as a pointer, so a handle
// or an address passes through a message whole; storing one in a DWORD on the way would cut it.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef int* LPINT;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;

typedef void* HANDLE;
// Each use declares a distinct struct that is left incomplete and makes the handle a pointer to
// it. Passing an HDC where an HWND is expected is therefore a compile error, which a plain void*
// would let through.
#define TESS_DECLARE_HANDLE(name) \
  struct name##__;                \
  typedef struct name##__* name
TESS_DECLARE_HANDLE(HWND);
TESS_DECLARE_HANDLE(HINSTANCE);
TESS_DECLARE_HANDLE(HGLOBAL);
TESS_DECLARE_HANDLE(HLOCAL);
TESS_DECLARE_HANDLE(HDC);
TESS_DECLARE_HANDLE(HFONT);
TESS_DECLARE_HANDLE(HPEN);
TESS_DECLARE_HANDLE(HBRUSH);
TESS_DECLARE_HANDLE(HBITMAP);
TESS_DECLARE_HANDLE(HPALETTE);
TESS_DECLARE_HANDLE(HRGN);
TESS_DECLARE_HANDLE(HCURSOR);
TESS_DECLARE_HANDLE(HICON);
TESS_DECLARE_HANDLE(HMENU);
TESS_DECLARE_HANDLE(HMETAFILE);
typedef HINSTANCE HMODULE;
// As void* it accepts a pen, brush, font or bitmap handle without a cast. The way back needs an
// explicit cast, and the compiler cannot check that it names the right kind.
typedef void* HGDIOBJ;
// A plain int whose failure value is -1, so compare with HFILE_ERROR; a test for zero or nonzero
// does not detect failure.
typedef int HFILE;
#define HFILE_ERROR (-1)

// The platform's longest path, its NUL included (PATH_MAX): every path field of a record
// (ViewFile, module and reader paths) holds this many bytes, so any real path fits; a longer
// one is refused by the open, never cut.
#define TESS_MAX_PATH 4096

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Carries no real signature: cast it to the function's true type before calling, since calling
// through a mismatched type is undefined.
typedef void (*FARPROC)();
typedef BOOL (*ABORTPROC)(HDC, int);

// Going through uintptr_t lets the argument be a pointer or an integer. The result is unsigned, so
// a signed coordinate must be cast to int16_t: for 0xFFF60005 LOWORD gives 5 and HIWORD gives
// 65526, which as int16_t is -10.
#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((uintptr_t)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((uintptr_t)(w)) >> 8) & 0xff))
// Both halves are cut to 16 bits first, so a negative low half cannot spill its sign into the high
// one, and the shift is done on an unsigned DWORD to avoid signed overflow. MAKELONG(5, -10) joins
// 0x0005 and 0xFFF6 into 0xFFF60005.
#define MAKELONG(lo, hi) ((LONG)(((DWORD)(WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
// The DWORD step zero-extends the value, so the upper 32 bits of the LPARAM are clear even when
// the high half is negative.
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | (((WORD)(BYTE)(hi)) << 8)))
// The number itself becomes the pointer value, so the result must not be dereferenced. Identifiers
// are cut to 16 bits, which is what lets IS_INTRESOURCE tell them from real strings.
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
// NULL also passes this test, because its value is 0; code that treats NULL differently has to
// check for it first.
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
// Red lands in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each component is cut to a byte,
// so 256 becomes 0 instead of saturating at 255.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r)) | (((WORD)(BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xff))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xff))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xff))

// ---------------------------------------------------------------------------------------------
// Structures

struct RECT {
  // By the interface's convention right and bottom lie just outside the area, so the width is
  // right - left with no 1 added.
  int left, top, right, bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct POINT {
  int x, y;
};
typedef POINT* LPPOINT;

struct SIZE {
  int cx, cy;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct CREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // Height comes before width and y before x, so a positional initializer must follow this order.
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
};

#define LF_FACESIZE 32
// The font description exchanged with the host: 50 bytes, laid out as the 16-bit original.
#pragma pack(push, 1)
struct LOGFONT {
  int16_t lfHeight;
  int16_t lfWidth;
  int16_t lfEscapement;
  int16_t lfOrientation;
  int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
#pragma pack(pop)
// The sum is 5 two-byte fields, 8 single bytes and the 32-byte face name: 10 + 8 + 32 = 50.
static_assert(sizeof(LOGFONT) == 50, "LOGFONT is 50 bytes");
typedef LOGFONT* LPLOGFONT;

struct TEXTMETRIC {
  int tmHeight;
  int tmAscent;
  int tmDescent;
  int tmInternalLeading;
  int tmExternalLeading;
  int tmAveCharWidth;
  int tmMaxCharWidth;
  int tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  int tmOverhang;
  int tmDigitizedAspectX;
  int tmDigitizedAspectY;
};

// Device-independent bitmaps keep their file layout.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  WORD bfType;
  // Packing puts this field at offset 2; natural alignment would move it to 4 and grow the header
  // to 16 bytes. Being misaligned, it should be read through the struct and not through a DWORD
  // pointer.
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
struct BITMAPINFOHEADER {
  // BITMAPCOREHEADER starts with a size field too, so this value can be read first to tell the two
  // apart: 40 here, 12 there.
  DWORD biSize;
  int32_t biWidth;
  // Signed because the format gives the sign a meaning: positive means the rows are stored
  // bottom-up, negative top-down. Take the absolute value before sizing a buffer.
  int32_t biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // The format allows 0 here for BI_RGB, so the size may have to be computed. Rows are padded to 4
  // bytes: 10 pixels at 24 bits are 240 bits, and (240 + 31) / 32 * 4 gives 32 bytes.
  DWORD biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  // In the format, 0 stands for the full table of the bit depth, such as 256 entries at 8 bits,
  // not for an empty one.
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct BITMAPCOREHEADER {
  DWORD bcSize;
  // Width and height are unsigned 16-bit here, so this older header cannot express a top-down
  // bitmap by a negative height.
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
// Blue comes first, the reverse of COLORREF and PALETTEENTRY, so colours must be converted field
// by field and not copied as raw bytes.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // The first element of a table that runs on past the struct. Allocate sizeof(BITMAPINFOHEADER)
  // plus 4 bytes per colour: 256 colours need 40 + 1024 = 1064 bytes.
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

// An in-memory record outside the packed section; it holds a native pointer, so it must not be
// read from or written to a file as bytes.
struct BITMAP {
  int bmType;
  int bmWidth;
  int bmHeight;
  int bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  void* bmBits;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // The first of palNumEntries entries. The 4 bytes before it plus 4 per entry give the size to
  // allocate, 1028 bytes for 256 entries.
  PALETTEENTRY palPalEntry[1];
};

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  int lbHatch;
};

struct BANDINFOSTRUCT {
  BOOL fGraphics;
  BOOL fText;
  RECT rcGraphics;
};

#define OFS_MAXPATHNAME 128
struct OFSTRUCT {
  // The struct's size, 8 + 128 = 136, fits in this byte. Raising OFS_MAXPATHNAME above 247 would
  // overflow it.
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  BYTE reserved[4];
  char szPathName[OFS_MAXPATHNAME];
};

// What the print dialog hands over. The viewers read only hDC.
struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
};
typedef PRINTDLG* LPPRINTDLG;

// ---------------------------------------------------------------------------------------------
// Messages

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSEWHEEL 0x020A
#define WM_USER 0x0400

#define SB_LINEUP 0
// Shares its value with SB_LINEUP, as the other horizontal names do with their vertical ones, so
// one switch can serve both scroll messages.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// VK_PRIOR is the Page Up key and VK_NEXT is Page Down.
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

#define WS_OVERLAPPED 0x00000000L
// With a 64-bit long this constant is positive, but the same bit stored in a LONG style field
// makes that field negative. Test the bit with & instead of comparing for equality.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L

#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
// The same number as IDC_ARROW: what it names depends on whether a cursor or an icon is being
// asked for.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXFRAME 32
#define SM_CYFRAME 33

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_YESNO 0x0004
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP 0x0010
#define MB_ICONQUESTION 0x0020
// Icon values are a numbered choice, not separate bits: 0x0030 contains both 0x0010 and 0x0020.
// Mask with 0x00F0 and compare.
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION 0x0040
#define IDOK 1
#define IDCANCEL 2

#define CF_TEXT 1
#define CF_BITMAP 2
// UTF-16 text, host byte order, ending in a 0 unit; lines end in CR LF as in CF_TEXT.
#define CF_UNICODETEXT 13

// ---------------------------------------------------------------------------------------------
// Kernel constants

#define GMEM_FIXED 0x0000
// GMEM_FIXED is 0 and cannot be tested with &; a block is fixed when this bit is absent.
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040

#define OF_READ 0x0000
// Access modes are values, not flags, and OF_READ is 0, so mask the low bits and compare. The
// sharing values work the same way in the next hex digit.
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000
// Short macro names such as READ and WRITE replace any identifier spelled the same in code that
// includes this header.
#define READ 0
#define WRITE 1
#define READ_WRITE 2

// ---------------------------------------------------------------------------------------------
// GDI constants

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
// Pens, fonts and the palette continue the brushes' numbering, so a single index identifies a
// stock object of any kind.
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16

#define TRANSPARENT 1
#define OPAQUE 2

// Each code is a truth table plus 1, where bit 2*pen + destination holds the result. R2_XORPEN is
// 7, and 6 is binary 0110, set where exactly one of the two is 1.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

#define ALTERNATE 1
#define WINDING 2

// Regions and their combination.
#define RGN_ERROR 0
// An empty region is a valid result and differs from RGN_ERROR. The combination modes below reuse
// the numbers 1 to 3, so the two sets must not be mixed.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1

#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

#define ABSOLUTE 1
#define RELATIVE 2

#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Bits 16 to 23 are the truth table, built from pattern 0xF0, source 0xCC and destination 0xAA.
// SRCAND is 0xCC & 0xAA = 0x88, and SRCINVERT is 0xCC ^ 0xAA = 0x66.
#define SRCCOPY 0x00CC0020UL
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define SRCERASE 0x00440328UL
#define NOTSRCCOPY 0x00330008UL
#define NOTSRCERASE 0x001100A6UL
#define MERGECOPY 0x00C000CAUL
#define MERGEPAINT 0x00BB0226UL
#define PATCOPY 0x00F00021UL
#define PATPAINT 0x00FB0A09UL
#define PATINVERT 0x005A0049UL
#define DSTINVERT 0x00550009UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

#define ETO_GRAYED 1
#define ETO_OPAQUE 2
#define ETO_CLIPPED 4

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, as TA_BASELINE contains TA_BOTTOM. Mask with TA_CENTER or TA_BASELINE
// and compare, or centred text is taken for right-aligned.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
// Not zero, so a LOGFONT that was merely cleared asks for ANSI_CHARSET and not for the default
// set.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// The family sits in the high four bits and the pitch in the low two, so FIXED_PITCH | FF_MODERN
// is 0x31. Families are values too: FF_MODERN is 0x30, which includes the bits of FF_ROMAN and
// FF_SWISS.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define DIB_RGB_COLORS 0
// With this the colour table holds 16-bit palette indexes instead of RGBQUADs, so an entry takes 2
// bytes, not 4.
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
// Pixels per logical inch, used to turn point sizes into pixels: 12 points at 96 per inch is 12 *
// 96 / 72 = 16.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define RASTERCAPS 38
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define DT_PLOTTER 0
// These device kinds share the DT_ prefix and small values with the text-drawing flags:
// DT_RASDISPLAY equals DT_CENTER, so the compiler will not catch a mix-up.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define BANDINFO 24
// The error codes are negative, so a plain nonzero test would take a failure for success.
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
