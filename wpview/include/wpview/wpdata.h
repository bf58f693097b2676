// The word-processing viewer's per-window record and the contract between the viewer and its
// text filters. Header-only: a filter includes it and needs nothing of the viewer at link time.
//
// The viewer owns one WPDataStruct per window. A filter receives a pointer to it on every call
// and works on its fields directly: the path of the open file, the 8192-byte window onto the
// file (two halves of 4096, the unit of sliding), the current position in that window, the
// bounds of the document text and the line index. The filter keeps no per-document state.
#pragma once

#include <tess/win.h>

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Sizes and limits.

constexpr int kViewFileChars = TESS_MAX_PATH;  // ViewFile: path and its NUL
constexpr int kFindStrChars = 60;              // szFindStr: 59 characters and the NUL
constexpr UINT kDZBufSize = 8192;              // the window onto the file
constexpr UINT kDZHalf = 4096;                 // one half of it: the unit of sliding
constexpr int kBlockEntries = 8192;            // BlockStart: entries of the line index
constexpr int kLinesPerBlock = 50;             // one index entry per fifty laid-out lines
constexpr int kLineStartEntries = 200;         // LineStart: at most 199 shown lines and a 0
constexpr int kMaxLineChars = 499;             // characters of one laid-out screen line
constexpr int kPrintLineChars = 299;           // characters of one printed line
constexpr int kThumbRange = 1000;              // vertical thumb 0..1000
constexpr int kTabStopCount = 30;              // the filters' tab-stop table (all 0)
constexpr int kFilterTypeCount = 27;           // file type codes 0..26 have a filter table row
constexpr int kCharUnicodeMax = 4;             // CharUnicode: the characters one code names

// ---------------------------------------------------------------------------------------------
// The character stream a filter's NextChar produces.
//   0..255  a character to show; the low byte is its code in the display character set
//   511     end of the document text; nothing is consumed
//   767     end of a line (a hard line break)
constexpr int16_t WP_ENDOFTEXT = 511;
constexpr int16_t WP_LINEEND = 767;

// LineLength modes.
constexpr int16_t LL_RESET = 200;  // set the running width to 0; the character is ignored
constexpr int16_t LL_ADD = 100;    // add the character's width

// ---------------------------------------------------------------------------------------------
// The record.

// One end of a selection.
struct MarkPoint {
  DWORD dwLineStart;  // file offset of the start of the line that holds the point
  DWORD dwOffset;     // file offset of the point
  int16_t Col;        // character column within that line (0 = before the first character)
  int16_t X;          // pixel position within the document line (window x minus XOffset)
};

struct WPDataStruct;

// The five entry points of a filter, looked up by the names in kFilterEntryNames.
//   ReadHeader(record): nonzero when the filter can show the file; sets the document bounds.
//   FirstPage(record): go to the document's start, fill the buffer, mark data ready, repaint.
//   NextChar(record): the code at dwFilePtr + uCurrOffset (not consumed), 511 at the end.
//   WordWrap(record, &count): break a line that became too wide; the signed change of
//     position, or 0 when the line holds no break character.
//   LineLength(dc, character, mode): the running width of the line in pixels.
typedef int16_t (*ReadHeaderProc)(WPDataStruct* record);
typedef void (*FirstPageProc)(WPDataStruct* record);
typedef int16_t (*NextCharProc)(WPDataStruct* record);
typedef int16_t (*WordWrapProc)(WPDataStruct* record, int16_t* count);
typedef int16_t (*LineLengthProc)(HDC dc, int16_t character, int16_t mode);
// An optional sixth entry point, "PassLines", for a filter that finds line ends faster than one
// NextChar call a character: from the current position, passes up to `lines` whole lines while
// the next line starts before file offset `before`, each ended exactly as the viewer lays out a
// line that is not wrapped (after its line end, or before its 500th character). Answers the
// lines passed, the position then on the next line's first character; sets *ended when the
// text ended inside a line (the position then at its end). When `marks` is not null, it is a
// ring of `room` places, the places of the line index: marks[i % room] gets the offset after the
// (50 x (i + 1))th line passed, so that the last `room` of them are there at the end (all of
// them when room >= lines / 50). Answers -1, the position unchanged, when it cannot pass lines
// of this document: the viewer lays them out character by character.
typedef int32_t (*PassLinesProc)(WPDataStruct* record, int32_t lines, uint64_t before, DWORD* marks,
                                 uint32_t room, BOOL* ended);

struct WPDataStruct {
  char ViewFile[kViewFileChars];       // path of the open file
  char szFindStr[kFindStrChars];       // current search text; empty means none
  int16_t TopLine;                     // line of the view's top within block TopBlock, 0..49
  int16_t CharWidth;                   // average character width of the font, pixels
  int16_t CharHeight;                  // height of one text line, pixels
  int16_t Zoom;                        // zoom factor 1..5
  int16_t XOffset;                     // horizontal scroll, 0 or negative pixels
  int16_t WrapWidth;                   // width beyond which a wrapped line is broken
  int16_t FileType;                    // file type code of the open file
  int16_t bDataReady;                  // a filter has put document text into the buffer
  int16_t bFound;                      // the last found text is shown highlighted
  int16_t bHScroll;                    // host answer: horizontal scroll bar allowed
  int16_t bVScroll;                    // host answer: vertical scroll bar allowed
  int16_t bSelect;                     // host answer: mouse selection allowed
  WORD uCurrOffset;                    // index in DZBuf of the current character
  int16_t TopBlock;                    // BlockStart entry of the block holding the top line
  int16_t VScrollPos;                  // vertical thumb position 0..1000
  int16_t LastLine;                    // whole lines that fit in the window, minus one
  int16_t bWordWrap;                   // lines are broken at WrapWidth
  HINSTANCE hInstViewer;               // the loaded filter library, 0 when none
  HGLOBAL hDZBuf;                      // memory handle of the text buffer
  HWND hWndView;                       // the viewer window
  LPBYTE DZBuf;                        // the 8192-byte text buffer
  LPBYTE DZBufa;                       // its first half (DZBuf)
  LPBYTE DZBufb;                       // its second half (DZBuf + 4096)
  DWORD dwFindStart;                   // file offset of the first character of the found text
  DWORD dwDocStart;                    // file offset of the first byte of document text
  DWORD dwDocEnd;                      // file offset just past the document text
  DWORD dwFindEnd;                     // file offset of the last character of the found text
  DWORD BlockStart[kBlockEntries];     // line index: where line 50 x b begins; 0 = not yet known
  DWORD dwFileLen;                     // length of the file in bytes
  DWORD dwFilePtr;                     // file offset of DZBuf's first byte
  COLORREF BkColor;                    // background colour (host answer 1042)
  COLORREF TextColor;                  // text colour (host answer 1041)
  MarkPoint MarkBegin;                 // anchor of the selection
  MarkPoint MarkEnd;                   // moving end of the selection
  int16_t bMarked;                     // a selection exists
  DWORD LineStart[kLineStartEntries];  // file offsets of the lines on screen; 0 after the last
  int16_t printflag;                   // a print job runs; 1048 clears it
  FirstPageProc FirstPage;             // the filter's entry points
  WordWrapProc WordWrap;
  LineLengthProc LineLength;
  ReadHeaderProc ReadHeader;
  NextCharProc NextChar;
  // The root stream of a compound file the document is read from, "" for the file itself. A
  // filter whose text lies in a stream names it in ReadHeader; every file offset above (and
  // dwFileLen) is then an offset in that stream. The viewer clears it before ReadHeader.
  char DocStream[32];
  BYTE TextEncoding;        // plain text: how its bytes are characters (TE_x)
  PassLinesProc PassLines;  // the filter's optional "PassLines", nullptr when it has none
  // The document's file kept open for one long operation of the viewer (wpf::DocFileHold):
  // while nHeldFile > 0 the buffer's reads use hHeldFile instead of opening the file again.
  // Nothing stays open between two calls of the window procedure.
  HFILE hHeldFile;
  int16_t nHeldFile;
  // A large piece of the held file read at once (kHeldPiece bytes at most, while held): the
  // scans of a long operation and the buffer's refills inside it read from it.
  LPBYTE HeldPiece;
  uint64_t HeldPieceAt;  // file offset of HeldPiece[0]
  DWORD HeldPieceBytes;  // bytes of it read
  // The Unicode text the code NextChar last answered stands for, when that code (a byte of the
  // display character set) is only a stand-in for it: up to kCharUnicodeMax characters (a
  // letter and its marks, a stacked syllable), ending at the first 0; CharUnicode[0] is 0 when
  // the code is the character itself. A filter that knows its characters sets it (WPNameChar);
  // the viewer clears CharUnicode[0] before each call, so a filter that does not know leaves it
  // 0. Copy takes it.
  DWORD CharUnicode[kCharUnicodeMax];
};

constexpr DWORD kHeldPiece = 256 * 1024;

// How the plain-text filter reads a file's bytes as characters (TextEncoding).
constexpr BYTE TE_ANSI = 0;     // one byte a character, Windows-1252
constexpr BYTE TE_UTF8 = 1;     // UTF-8
constexpr BYTE TE_UTF16LE = 2;  // UTF-16, least significant byte first
constexpr BYTE TE_UTF16BE = 3;  // UTF-16, most significant byte first
constexpr BYTE TE_OEM437 = 4;   // one byte a character, code page 437

// Names the `n` Unicode characters (n <= kCharUnicodeMax) the code about to be answered stands
// in for.
inline void WPNameChars(WPDataStruct* r, const DWORD* chars, int n) {
  for (int i = 0; i < kCharUnicodeMax; i++) r->CharUnicode[i] = i < n ? chars[i] : 0;
}
inline void WPNameChar(WPDataStruct* r, DWORD cp) {
  WPNameChars(r, &cp, 1);
}

// The absolute file position of the current character. Computed in 64 bits: near the end of a
// file of almost 4 GB, dwFilePtr + uCurrOffset does not fit 32 bits.
inline uint64_t WPCurrentPos(const WPDataStruct* r) {
  return static_cast<uint64_t>(r->dwFilePtr) + r->uCurrOffset;
}

// ---------------------------------------------------------------------------------------------
// Filters by file type code (0..26). An empty name: the type has no filter.

inline constexpr const char* kFilterTable[kFilterTypeCount] = {
    "ZKA.DLL",                                        // 0 plain text
    "",          "", "",                              // 1..3
    "ZKWD.DLL",                                       // 4 Word
    "ZKWP.DLL",                                       // 5 WordPerfect 5
    "ZKAM.DLL",                                       // 6 Ami Pro
    "",          "", "", "", "", "", "", "", "", "",  // 7..16
    "ZKQAW.DLL",                                      // 17 Q&A Write for Windows
    "ZKQW.DLL",                                       // 18 Q&A Write
    "ZKWPS.DLL",                                      // 19 Works word processor
    "",          "",                                  // 20, 21
    "ZKWP6.DLL",                                      // 22 WordPerfect 6
    "",          "", "",                              // 23..25
    "ZKA.DLL",                                        // 26 plain text in the OEM character set
};

// The filter's library file for a type code, or nullptr when the type has none.
inline const char* WPFilterFor(int type) {
  if (type < 0 || type >= kFilterTypeCount || kFilterTable[type][0] == '\0') return nullptr;
  return kFilterTable[type];
}

// The names the viewer binds, in the order it looks them up.
inline constexpr const char* kFilterEntryNames[5] = {"NextChar", "ReadHeader", "FirstPage",
                                                     "WordWrap", "LineLength"};
// The optional entry point, bound when the filter exports it.
inline constexpr const char* kPassLinesName = "PassLines";
