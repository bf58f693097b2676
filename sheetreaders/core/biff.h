// What the readers of BIFF record streams (BIFF2, 3 and 4 files; the BIFF5 "Book" stream)
// share: the record types, one decoder for every kind of cell record, RK numbers, the texts of
// booleans and error values, a formula's stored result and the STRING record that carries a
// text result, bounded MULRK reading, and the file's number formats and extended formats (XF),
// classified once when their records are read and kept with the record for the open file.
//
// Cell bodies (row and column first, 16 bits each, read unsigned):
//   BIFF2 records (types 0x00xx)  +4 three attribute bytes (format number in bits 0..5 of the
//                                 second, alignment in bits 0..2 of the third), value at +7
//   later records (0x02xx, RK)   +4 XF index (16), value at +6
// A label's length is one byte in BIFF2 records and 16 bits in the later ones; a length beyond
// the record gives the characters the record holds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "numfmt.h"
#include "sheetcore.h"

namespace shc::biff {

// Record types, whole (a BIFF2 record and its later form differ in the high byte).
constexpr uint16_t kDimensions2 = 0x0000, kDimensions = 0x0200;
constexpr uint16_t kBlank2 = 0x0001, kBlank = 0x0201;
constexpr uint16_t kInteger2 = 0x0002;
constexpr uint16_t kNumber2 = 0x0003, kNumber = 0x0203;
constexpr uint16_t kLabel2 = 0x0004, kLabel = 0x0204;
constexpr uint16_t kBoolErr2 = 0x0005, kBoolErr = 0x0205;
constexpr uint16_t kFormula2 = 0x0006, kFormula3 = 0x0206, kFormula4 = 0x0406;
constexpr uint16_t kFormula5 = 0x0006;  // BIFF5 writes FORMULA with the BIFF2 type number
constexpr uint16_t kString2 = 0x0007, kString = 0x0207;
constexpr uint16_t kBof2 = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409, kBof5 = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kProtect = 0x0012;
constexpr uint16_t kPassword = 0x0013;
constexpr uint16_t kWindowProtect = 0x0019;
constexpr uint16_t kFormat2 = 0x001E, kFormat4 = 0x041E;
constexpr uint16_t kArray2 = 0x0021, kArray = 0x0221;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kColWidth = 0x0024;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kTable2 = 0x0036, kTable = 0x0236;
constexpr uint16_t kXf2 = 0x0043, kXf3 = 0x0243, kXf4 = 0x0443, kXf5 = 0x00E0;
constexpr uint16_t kDefColWidth = 0x0055;
constexpr uint16_t kObjProtect = 0x0063;
constexpr uint16_t kColInfo = 0x007D;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kMulRk = 0x00BD, kMulBlank = 0x00BE;
constexpr uint16_t kShrFmla = 0x04BC, kShrFmla5 = 0x00BC;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kScenProtect = 0x00DD;

// The value an RK field stands for: bit 1 an integer in bits 2..31 (signed), else the upper 32
// bits of a double; bit 0 divides by 100.
double RkValue(uint32_t rk);

// "TRUE"/"FALSE" for a boolean, else the error value's text ("#NULL!", "#DIV/0!", "#VALUE!",
// "#REF!", "#NAME?", "#NUM!", "#N/A"); "" for an error code the formats do not define.
const char* BoolErrText(uint8_t value, bool isError);

// A formula's stored result (8 bytes): a number, or, when its top 16 bits are 0xFFFF, by its
// first byte a text that the next STRING record carries (0), a boolean (1, value in byte 2),
// an error (2, code in byte 2) or an empty text (3).
struct FormulaResult {
  enum Kind : uint8_t { Number, String, Boolean, Error, Empty } kind;
  double number;
  uint8_t value;  // the boolean or the error code
};
FormulaResult DecodeFormulaResult(tess::ByteCursor c);

// One cell record, decoded. `text` views the record's bytes in the window and lasts until the
// window moves.
struct CellValue {
  enum Kind : uint8_t { None, Blank, Number, Text, Boolean, Error, FormulaString };
  Kind kind = None;
  bool formula = false;  // the value is a formula's result
  bool biff2 = false;    // attributes instead of an XF index
  uint16_t row = 0, col = 0;
  uint16_t xf = 0;     // later records: the XF index
  uint8_t format = 0;  // BIFF2 records: the format number (bits 0..5 of attribute 2)
  uint8_t align = 0;   // BIFF2 records: the alignment (bits 0..2 of attribute 3)
  double number = 0;
  uint8_t value = 0;  // boolean or error code
  std::string_view text;
};

// True when `type` is a cell record of BIFF `biff` (2..5) that DecodeCell reads (MULRK and
// MULBLANK hold several cells: ReadMulRk).
bool IsCellRecord(uint16_t type, int biff);
// Decodes the cell record `rec` of a BIFF `biff` (2..5) stream. False when it is no cell
// record or too short for its fields.
bool DecodeCell(const Record& rec, int biff, CellValue* out);

// The text of a string result: the STRING record after `formula` (past any ARRAY, SHRFMLA or
// TABLE records between them). Moves the window; false when no STRING record follows.
bool FollowingString(WndDataStruct* r, const Record& formula, std::string* out);

// A MULRK record: row, first column and the count of (XF, RK) pairs that lie in columns
// 0..255. False when the record is shorter than one pair (12 bytes) or starts past column 255.
struct MulRk {
  uint16_t row, firstCol;
  int count;
};
bool ReadMulRk(tess::ByteCursor body, MulRk* out);
// A MULBLANK record (row, first column, an XF index a cell, the last column): as ReadMulRk,
// 8 bytes at the least.
bool ReadMulBlank(tess::ByteCursor body, MulRk* out);
// Pair `i` of a MULRK record (i below ReadMulRk's count).
bool MulRkCell(tess::ByteCursor body, int i, uint16_t* xf, double* value);

// A length-prefixed text at the cursor (`lengthBytes` 1 or 2), cut to the bytes there are.
std::string_view CountedText(tess::ByteCursor* c, int lengthBytes);

// Where a cell's text goes in its cell: an XF's horizontal alignment (0 general, 1 left,
// 2 centred, 3 right, 4 fill, 5 justified, 6 centred across the selection); general puts
// numbers right and texts left.
uint16_t CellAlignment(int xfAlignment, bool number);

// ---- Formats of the open file --------------------------------------------------------------

struct XfInfo {
  uint16_t format;  // format number
  uint8_t align;    // horizontal alignment
  uint8_t style;    // 1 for a style XF
};

// The number formats and extended formats of the open file, kept with the record (its
// FileData) from GetFormat to the next open.
class FileFormats {
 public:
  // Format `number` is `text` (a later record with the same number replaces it).
  void AddFormat(uint16_t number, std::string_view text);
  // The file's format `number`, else the built-in one, else General.
  const NumberFormat& Format(uint16_t number) const;
  bool HasFormat(uint16_t number) const { return formats_.count(number) != 0; }
  size_t FormatCount() const { return formats_.size(); }

  void AddXf(const XfInfo& xf) { xfs_.push_back(xf); }
  // XF `index` (from 0, in file order), or nullptr.
  const XfInfo* Xf(uint16_t index) const { return index < xfs_.size() ? &xfs_[index] : nullptr; }
  size_t XfCount() const { return xfs_.size(); }

  bool date1904 = false;  // day numbers count from 1 January 1904

 private:
  std::map<uint16_t, NumberFormat> formats_;
  std::vector<XfInfo> xfs_;
};

// The built-in format `number` classified (General for numbers without a built-in string).
const NumberFormat& BuiltinFormat(int number);

// The record's formats, made (empty) on first use; released with ReleaseFileData.
FileFormats* TakeFileFormats(WndDataStruct* r);
// The record's formats, or nullptr when none were made.
FileFormats* FileFormatsOf(WndDataStruct* r);
// A fresh, empty table: the one the record held is released first.
FileFormats* NewFileFormats(WndDataStruct* r);

// The text of a decoded cell that is no string result: a number by format `f`, a boolean or an
// error value as its text, a label's characters. `generalChars` bounds a General number.
std::string ValueText(const CellValue& v, const NumberFormat& f, bool date1904,
                      int generalChars = 0);

}  // namespace shc::biff
