// The hex viewer: any file as lines of 16 bytes (offset, bytes in hexadecimal, bytes as
// characters), shown through an 8192-byte window onto the file that slides in steps of 4096.
//
// Three layers:
//  - pure arithmetic and formatting (hexline.cpp): the line text, the search digits, the match
//    rectangles, scroll ranges and thumb positions; no file, no window;
//  - the record over the file (hexfile.cpp): open, slides, every move, go to, find; it reads
//    the file through the kernel but never touches a window, so tests drive it directly;
//  - the window (hexwnd.cpp): VIEWWNDPROC, painting, scroll bars, keys, host messages.
//
// Every file offset is a 32-bit unsigned value (files up to 4 GB - 1); sums and products of
// offsets are computed in 64 bits, so nothing wraps near the end of a 4 GB file.
#pragma once

#include <tess/win.h>

#include <cstdint>

// ---- Sizes of the layout --------------------------------------------------------------------

constexpr UINT kHexBufSize = 8192;                // the window onto the file
constexpr UINT kHexHalf = 4096;                   // it slides by half its size
constexpr int kHexLineBytes = 16;                 // bytes per line
constexpr int kHexLineChars = 99;                 // characters of a line's text
constexpr int kHexOffsetDigits = 8;               // columns 0..7: offset of the line's first byte
constexpr int kHexFirstByteCol = 10;              // byte i in hex at columns 10 + 3i, 11 + 3i
constexpr int kHexCharCol = 59;                   // byte i itself at column 59 + i
constexpr int kHexViewFileChars = TESS_MAX_PATH;  // path of the open file, with its NUL
constexpr int kHexFindChars = 31;                 // search digits, with the NUL
constexpr int kHexFindDigitsMax = kHexFindChars - 1;
constexpr int kHexFindBytesMax = kHexFindDigitsMax / 2;
constexpr int kHexVScrollLimit = 1000;  // the vertical bar has at most 1000 positions
constexpr int kHexHScrollColumns = 81;  // columns the horizontal range is measured against
constexpr int kHexHPage = 10;           // columns per horizontal page
constexpr DWORD kHexMaxFileLen = 0xFFFFFFFFu;

// ---- The per-window record --------------------------------------------------------------------

// One fixed block per window, allocated at WM_CREATE and kept locked; window word 0 holds its
// handle and window long 2 the pointer.
struct HexDataStruct {
  HGLOBAL hDZBuf;                    // fixed 8192-byte buffer
  BYTE* DZBuf;                       // the buffer
  BYTE* DZBufa;                      // its first half (bytes 0..4095)
  BYTE* DZBufb;                      // its second half (bytes 4096..8191)
  HWND hWndView;                     // the viewer window
  int CharWidth;                     // average character width of the font
  int CharHeight;                    // line height: the font's height + 1
  DWORD dwFilePtr;                   // file offset of buffer byte 0; a multiple of 4096
  DWORD dwFileLen;                   // length of the file
  BOOL bDataReady;                   // file data have been read; nothing is drawn before
  BOOL bFound;                       // the bytes of the last match are highlighted
  BOOL bHScroll;                     // the host allows the horizontal scroll bar (1055)
  BOOL bVScroll;                     // the host allows the vertical scroll bar (1056)
  int LinesPerWindow;                // client height / CharHeight
  int VScrollMax;                    // maximum of the vertical range
  int HScrollMax;                    // maximum of the horizontal range, in characters
  int HScrollPos;                    // horizontal position, in characters
  char ViewFile[kHexViewFileChars];  // path of the open file
  char szFindStr[kHexFindChars];     // search text: hexadecimal digits, NUL-terminated
  DWORD dwFindStart;                 // file offset of the first byte of the last match
  UINT uCurrOffset;                  // buffer index of the next byte to draw or compare
  UINT uTopOffset;                   // buffer index of the first byte of the top line
  COLORREF BkColor;                  // background colour last given by the host
};

// The top line's file offset (a multiple of 16).
inline DWORD HexTop(const HexDataStruct* hd) {
  return hd->dwFilePtr + hd->uTopOffset;
}

// ---- Pure layout and arithmetic (hexline.cpp) -------------------------------------------------

// The 99-character text of a line whose first byte is at `offset` and holds `count` (0..16)
// bytes: offset in 8 upper-case hex digits, two spaces, each byte as 2 hex digits and a space,
// the bytes themselves from column 59; every other position a space. No terminator.
void FormatHexText(char line[kHexLineChars], DWORD offset, const BYTE* bytes, int count);

// The value of one pair of search digits: '0'..'9' count 0..9, every other character its code
// - 55 ('A'..'F' give 10..15). Lower-case and other characters give values outside 0..255,
// which never match a byte.
int HexDigitPairValue(char high, char low);

// Turns a host's search text into the stored digits: an odd count gets a "0" appended.
// Answers the number of digits, or -1 when the text has more than 30 digits (it cannot be
// held; the search is refused rather than cut short).
int HexNormalizeFindText(const char* text, char out[kHexFindChars]);

// The rectangles that invert the part of the match on the line drawn at row `row` whose first
// byte is at `lineOffset`. Answers how many of `out` were filled (0, 1 or 2); a rectangle
// scrolled out of sight to the left is left out.
struct HexMatchGeometry {
  int CharWidth, CharHeight, HScrollPos;
  DWORD dwFindStart;
  int n;  // bytes of the search text
};
int HexMatchRects(const HexMatchGeometry& g, DWORD lineOffset, int row, RECT out[2]);

// VScrollMax: lines of the file beyond one window, at most 1000, 0 when the file has no more
// lines than the window.
int HexVScrollMax(DWORD fileLen, int linesPerWindow);
// HScrollMax: 81 - (client width + vertical bar width + 2 sizing frames) / CharWidth, >= 0.
int HexHScrollMax(int clientWidth, int vBarWidth, int frameWidth, int charWidth);
// The thumb for top line offset `top`: top * vmax / divisor, 0 when divisor <= 0, kept in
// 0..vmax. The product is 64-bit.
int HexThumbPos(DWORD top, int vmax, int64_t divisor);
// The divisors: after line and page moves dwFileLen - 16 * LinesPerWindow; after go to and
// find dwFileLen.
inline int64_t HexMoveDivisor(DWORD fileLen, int lpw) {
  return static_cast<int64_t>(fileLen) - 16 * static_cast<int64_t>(lpw);
}

// ---- The record over the file (hexfile.cpp) ---------------------------------------------------

// Opens the record's file read-only with sharing; on failure reports 418 with the path (when
// `report`) and answers HFILE_ERROR.
HFILE HexOpen(HexDataStruct* hd, bool report);

// Reads the file into a fresh state: HScrollPos, dwFilePtr, uTopOffset and bFound to 0, the
// length, the first 8192 bytes, bDataReady. Answers false (bDataReady 0; 418 reported when
// `report`) when the file cannot be opened or is longer than 4 GB - 1.
bool HexLoadFile(HexDataStruct* hd, bool report);

// Brings the buffer to file offset `filePtr` (a multiple of 4096): one step forward or back
// moves a half and reads the other, a longer way reads the whole window at once (the same bytes
// as stepping there). Clears bFound when `clearFound`. A failed open changes nothing.
bool HexSlideTo(HexDataStruct* hd, DWORD filePtr, bool clearFound, bool report);
// The single steps of the window: forward (second half over the first, the next 4096 bytes
// into the second half) and backward (only when dwFilePtr >= 4096). Both clear bFound and
// adjust uTopOffset and uCurrOffset by 4096.
bool SlideHexBuffer(HexDataStruct* hd, bool forward);

// Moves. Each answers true when the top line moved (the window then redraws and sets the
// vertical thumb); false when nothing changed.
bool HexLineDown(HexDataStruct* hd);
bool HexLineUp(HexDataStruct* hd);
bool HexPageDown(HexDataStruct* hd);
bool HexPageUp(HexDataStruct* hd);
bool HexEnd(HexDataStruct* hd);  // the thumb then goes to VScrollMax
bool HexThumb(HexDataStruct* hd, int pos);

enum class HexGotoResult { Refused, Unchanged, Moved };
// Go to `offset` (the host's full 64-bit value: anything above dwFileLen is refused, nothing
// is cut to 32 bits). Refused changes nothing; the window beeps and reports 425.
HexGotoResult HexGotoOffset(HexDataStruct* hd, uint64_t offset);

// Find the bytes of `text` (hexadecimal digits); answers 99, 100, 101 or 102. On 101 the top
// shows the match, bFound is set and HScrollPos is 0.
LRESULT HexFindText(HexDataStruct* hd, const char* text);

// Lines of the view. HexBeginLines moves the top up so that the window ends at the end of the
// file where it can and starts at the top; HexNextLine gives the next line's text and file
// offset, false once the line that reaches the end of the file has been given (or when the
// bytes cannot be read); HexEndLines brings the buffer back over the top line when drawing slid
// it past. Slides made for drawing keep the highlight: they do not move the view.
DWORD HexBeginLines(HexDataStruct* hd);  // answers the top line's offset
bool HexNextLine(HexDataStruct* hd, char line[kHexLineChars], DWORD* offset);
void HexEndLines(HexDataStruct* hd, DWORD top);
