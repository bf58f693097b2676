// The skeleton every text filter is built from, on top of the buffer routines it shares with
// the viewer (<wpview/wpbuffer.h>): LineLength and the two WordWrap variants. Linked statically
// into each filter, so each library keeps its own copy of the globals below: the running line
// width and the tab-stop table are per library, shared by every window that uses it.
#pragma once

#include <wpview/wpbuffer.h>
#include <wpview/wpdata.h>

namespace wpf {

// What differs between the filters' shared routines.
struct FilterTraits {
  // Block reads (FirstPage, slides) set bDataReady.
  bool readSetsDataReady;
  // A tab moves the running width to the next tab stop (else it is measured like any byte).
  bool tabUsesStops;
  // Bytes LineLength measures as zero width.
  const BYTE* zeroWidth;
  int zeroWidthCount;
  // WordWrap's break characters besides NUL, which breaks in every filter.
  const BYTE* breakSet;
  int breakSetCount;
};

// LineLength: mode LL_RESET sets the running width to 0; otherwise the width of `character`
// (GetCharWidth in dc's current font) is added, except zero-width bytes; a tab moves to the
// first tab stop beyond the running width (with every stop 0: no change). Answers the width.
int16_t LineLength(const FilterTraits& t, HDC dc, int16_t character, int16_t mode);

// The end of a WordWrap search: with no break found (`count` used up) the position and count
// go back as they were and the answer is 0; otherwise the position moves behind the break and
// the answer is the signed change of position.
int16_t FinishWrap(WPDataStruct* r, int16_t* count, uint64_t savedPos, int16_t savedCount);
// WordWrap, plain-text variant: examines the character that did not fit first, skipping line
// ends, and looks back through the line for a break character.
int16_t WordWrapPlain(const FilterTraits& t, WPDataStruct* r, int16_t* count);
// WordWrap, common variant: starts at the character before the one that did not fit, and stops
// at the first byte of the document text.
int16_t WordWrapCommon(const FilterTraits& t, WPDataStruct* r, int16_t* count);

// The filter's running width (for tests).
int16_t RunningWidth();

}  // namespace wpf
