// What both Works database readers are built on: the window onto the record stream, the header
// and index passes, the record index, the heading bar and rows, keys, thumb, go-to and find.
// A reader supplies a Format: where its record stream comes from (a plain file, or a stream of
// a compound file), how its cell records are laid out, which record types are cells, and the
// texts of its cells.
//
// The record stream is a sequence of records, each a 16-bit little-endian type, a 16-bit
// length n and n bytes of data. Positions in the stream are 64-bit; the window holds the bytes
// from dwFilePtr on (kDBBufSize of them when the stream has that many, more when a record
// longer than the rest of the window is read at its own offset), uCurrOffset is the current
// position inside it.
#pragma once

#include <dbview/dbdata.h>
#include <tess/bytes.h>

#include <cstdint>
#include <string>

namespace wdb {

// Record types both formats share.
constexpr uint16_t kEnd = 0x0001;
constexpr uint16_t kHeader = 0x0006;
constexpr uint16_t kFieldWidth = 0x0008;
constexpr uint16_t kFieldName = 0x000B;
constexpr uint16_t kBlank = 0x000C;
constexpr uint16_t kInteger = 0x000D;
constexpr uint16_t kNumber = 0x000E;
constexpr uint16_t kText = 0x000F;
constexpr uint16_t kFormula = 0x0010;
constexpr uint16_t kTableCell = 0x0018;
constexpr uint16_t kString = 0x0033;

// The cell types both formats have (blank, integer, number, text, formula, and two that hold
// nothing shown).
bool IsCommonCell(uint16_t type);

// One record, read at its position: its data lies in the window.
struct Record {
  uint16_t type = 0;
  uint16_t length = 0;
  uint64_t pos = 0;       // stream offset of its type word
  tess::ByteCursor data;  // the n bytes after the header
};

enum class Align { Left, Right };

// What a cell shows or gives.
enum class Use {
  Display,  // drawn in its row
  Field,    // GetField: copy and print
  Search,   // compared with the search text
};

struct CellText {
  std::string text;
  Align align = Align::Left;
  bool drawn = false;  // the row shows it (types without a value show nothing)
};

struct Format {
  // Reads up to `want` bytes at stream offset `pos` into `out`; answers the count read (short at
  // the end of the stream) or -1, and stores the stream's length in *length.
  int64_t (*readAt)(DBDataStruct* r, uint64_t pos, void* out, size_t want, uint64_t* length);
  // The record types that are cells: the header pass stops at the first, the index pass indexes
  // them.
  bool (*isCell)(uint16_t type);
  // Where a cell record keeps its field and record numbers (offsets in its data).
  size_t fieldAt, recordAt;
  // A header record the common pass does not know (may be null).
  void (*headerRecord)(DBDataStruct* r, const Record& rec);
  // The text of a cell record for `field`.
  CellText (*cellText)(DBDataStruct* r, const Record& rec, int field, Use use);
  // Cells drawn in a box of their field, clipped (else drawn at their place unclipped).
  bool clipCells;
};

// ---- Entry points, shared -------------------------------------------------------------------

int16_t AllocateMem(DBDataStruct* r);
// The header pass and the index pass; 0 (with the refusal reason set and the family's message
// shown once) when the stream cannot be read or holds no database.
int16_t Initialize(const Format& f, DBDataStruct* r);
void GetFieldLens(DBDataStruct* r, HDC dc);
void DrawHeadingBar(DBDataStruct* r, HDC dc);
int16_t ShowPage(const Format& f, DBDataStruct* r, HDC dc);
void DZKey(HWND hwnd, UINT key);
void DoThumb(DBDataStruct* r, int16_t unused, int32_t pos);
int16_t Goto(DBDataStruct* r, int32_t record);
int16_t FindString(const Format& f, HWND hwnd, int16_t matchCase, LPCSTR text);
void GetField(const Format& f, DBDataStruct* r, int16_t field, int32_t record);

// ---- Pieces the readers and tests use ---------------------------------------------------------

// The stored cell (record, field), brought into the window; false when there is none or it
// cannot be read.
bool ReadCell(const Format& f, DBDataStruct* r, int32_t record, int field, Record* out);
// The number of stored cells in the index (chained nodes with an offset, heads included).
uint32_t CountCells(const DBDataStruct* r);

// Texts both formats use.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies `text` into szDispRec, cut to fit.
void CopyText(DBDataStruct* r, std::string_view text);
// A text cell's display text by its alignment prefix, for a field `width` characters wide.
CellText PrefixedText(char prefix, std::string_view text, int width);
// "$1,234.50" for a positive value, "($1,234.50)" for zero and below.
std::string Currency(const std::string& digits, bool positive);
// "12:05 PM", "12:00 AM": the twelve-hour time of day of x's fraction (with seconds when asked).
std::string TwelveHourTime(double x, bool seconds);
// The stored text of a text cell at `at` of its data (up to a NUL or the end of the record).
std::string_view StoredText(const Record& rec, size_t at);

}  // namespace wdb
