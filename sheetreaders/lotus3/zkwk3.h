// The Lotus WK3/WK4 worksheet reader: every sheet of the file's one record stream is a page. The
// six entry points of the reader contract, and the two number encodings of the format.
#pragma once

#include <sheetview/sheetdata.h>
#include <tess/bytes.h>

namespace zkwk3 {

void Initialize(WndDataStruct* r);
int16_t GetFormat(WndDataStruct* r);
void FillCells(WndDataStruct* r);
uint16_t GetFormattedCells(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset);
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod);
void DispCellInfo(WndDataStruct* r);

// An 80-bit extended real (64-bit mantissa with its integer bit, then the sign and a 15-bit
// exponent biased by 16,383), read from `c` as a double.
enum class Real { Number, Overflow, Error };
Real ReadExtended(tess::ByteCursor& c, double* out);

// A small number cell's word: an integer when bit 0 is clear (the word shifted right by one),
// else the word shifted right by four times the factor that bits 1..3 pick.
double SmallNumber(uint16_t word, bool* integer);

}  // namespace zkwk3
