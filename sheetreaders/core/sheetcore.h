// The core every worksheet reader is built on: reading records through the record's window onto
// the file, building and searching the cell index, finding the cell to paint for a grid
// position, and the small text routines every format uses (cell names, thousands separators,
// overflow fill, day numbers and times of day).
//
// A record, in every format read here, is a 16-bit little-endian type, a 16-bit little-endian
// body length and the body. Positions in the file are 64-bit; the window holds the bytes from
// dwFilePtr on (uWindowLen of them), and uCurrOffset is the current position inside it.
#pragma once

#include <sheetview/sheetdata.h>
#include <tess/bytes.h>
#include <tess/hooks.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace shc {

// ---- The file window -----------------------------------------------------------------------

inline uint64_t CurrentPos(const WndDataStruct* r) {
  return r->dwFilePtr + r->uCurrOffset;
}

// Opens ViewFile, takes its length into dwFileLen, fills the whole window from offset 0 and
// closes the file; uCurrOffset = 0. False (with the refusal reason set) when the file cannot be
// opened or read.
bool OpenWindow(WndDataStruct* r);

// The same over the root stream `stream` (its name compared ignoring case) of the compound file
// ViewFile: dwFileLen is the stream's length and every later refill reads the stream, opening
// the storage and the stream for that read alone and releasing both after it. False (with the
// refusal reason set) when the storage or the stream cannot be opened or read, or the name is
// longer than WindowStream holds. OpenWindow goes back to reading the file itself.
bool OpenStreamWindow(WndDataStruct* r, const char* stream);

// Refills the window from `pos` (at least `atLeast` bytes when the file has them). The file is
// opened for this read alone.
bool FillWindow(WndDataStruct* r, uint64_t pos, uint32_t atLeast = 0);

// Slides the window forward by one half: the second half moves over the first and the bytes
// that follow the window are read behind it. dwFilePtr grows and uCurrOffset shrinks by half.
bool NextClump(WndDataStruct* r, int direction);

// Brings [at, at + n) into the window: by sliding forward when that is enough, else by a refill
// from the half-window boundary below `at` or, for a record longer than the rest of such a
// window, from `at` itself. Sets uCurrOffset to `at`'s place. False when the file does not hold
// those bytes or cannot be read.
bool Bring(WndDataStruct* r, uint64_t at, uint32_t n);

// One record, as read at the current position.
struct Record {
  uint16_t type;
  uint16_t length;
  uint64_t pos;           // file offset of its type word
  tess::ByteCursor body;  // the body's bytes in the window
  BYTE rk = 0;            // PositionOnCell: the cell's place in a record of several cells
};
enum class ReadResult { Ok, End, Damaged, CantRead };

// Reads the record at the current position (header and body in the window). End: the file
// ends before another header; Damaged: the body runs past the end of the file.
ReadResult ReadRecord(WndDataStruct* r, Record* out);
// Moves the current position past `rec`.
void Advance(WndDataStruct* r, const Record& rec);

// ---- The cell index ------------------------------------------------------------------------

// Allocates LastRow + 1 row heads (with the row tails) as fixed global blocks; false when
// LastRow is out of range or memory is short. Any index the record held is released first.
bool AllocRowHeads(WndDataStruct* r);
// Makes room in the index for the rows up to `lastRow` (LastRow is left as it is): the row heads
// and the tails move to larger blocks and every row's chain comes along; with no index yet, the
// row heads are allocated. False when lastRow is beyond kMaxRows or memory is short (the index
// is then kept as it was).
bool GrowRowHeads(WndDataStruct* r, int32_t lastRow);
// Releases every chained cell, the row heads and the tails; hCellArray = 0 afterwards.
void ReleaseCellIndex(WndDataStruct* r);
// Adds the cell (row, col) whose record starts at `pos`. A cell that is already indexed takes
// the new position (a later record of the same cell stands for it). Out of memory or a row
// without a head: the cell is left out.
void InsertCell(WndDataStruct* r, uint32_t row, BYTE col, uint64_t pos, BYTE rk = 0);
// The indexed cell at (col, row), or nullptr when it has no record.
Cell* FindCell(WndDataStruct* r, int col, int32_t row);
// Brings the record of `cell` into the window and reads it (with the cell's RKOffset).
bool PositionOnCell(WndDataStruct* r, const Cell* cell, Record* out);

// The walk of GetFormattedCells: from *cell, the first cell of the row whose column is at least
// *dispCol; *dispCol advances to it and the widths of the columns passed are added to
// *strOffset. Answers that cell (also stored in *cell), or nullptr when the row has no such
// cell or the offset passed CharsPerScreen.
Cell* NextCellToPaint(WndDataStruct* r, Cell** cell, int16_t* dispCol, int32_t* strOffset);

// ---- Texts ---------------------------------------------------------------------------------

// Column letters and the 1-based row: "A1", "AB12", "IV8192".
std::string CellName(int col, int32_t row);
// Column letters alone ("A", "Z", "AA", "ZZ", "AAA").
std::string ColumnName(int col);

// Thousands separators in the integer digits of a number text with `decimals` decimal places
// (a leading minus sign is kept apart): "1234567.50" -> "1,234,567.50".
std::string AddCommas(std::string_view text, int decimals);

// "%.*f"; decimals are bounded to 0..15.
std::string FixedText(double x, int decimals);
// Scientific notation with `decimals` decimal places and an exponent of at least two digits.
std::string ScientificText(double x, int decimals);
// A number as the General format shows it: the whole value (up to 15 significant digits,
// trailing zeros dropped) when `maxChars` is 0, else as many digits as fit in maxChars
// characters, in scientific notation when the whole part does not fit; "" when nothing fits.
std::string GeneralText(double x, int maxChars);

// The calendar date of day number v (day 1 is 1 January 1900; 1900 counts as a leap year, as
// the formats have it; from 1 March 1900 on the Gregorian rule). False for a day number before
// day 1 or after 31 December 9999.
bool FillDateStruct(double v, DateStruct* out, bool fullNames = false);
// The time of day of v's fraction, rounded to the second (23:59:59.7 is the next midnight).
void FillTimeStruct(double v, TimeStruct* out);

// Copies `text` into a field of `size` bytes, cut to fit, with control characters (TAB, CR, LF,
// NUL and the rest below 32) shown as blanks: a cell's text never breaks a row of copied cells.
void CopyCellText(char* out, size_t size, std::string_view text);
// `count` copies of `c` (bounded by the field).
void FillCellText(char* out, size_t size, char c, int count);

// ---- Reader plumbing -----------------------------------------------------------------------

// Tells the host how many pages the file has and which one is shown (message 1051 to the
// viewer window's parent).
void SendPageInfo(WndDataStruct* r);
// Releases the reader's data for the open file (FileData) through its FreeFileData.
void ReleaseFileData(WndDataStruct* r);
// Shows a reader message box (string `id`, caption 414) with bInError set while it is open.
void ReportError(WndDataStruct* r, UINT id);

}  // namespace shc
