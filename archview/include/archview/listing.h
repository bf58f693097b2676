// The listing line of one archive member, as the viewer paints, copies and prints it: the
// member's whole file name first, then its size, date, time, method and directory,
//   "<name>\t<size>\t<date>\t<hh>:<mm><A|P>\t<method>\t<directory>"
// with the date in the order of the profile's "iDate" (0 month-day-year, 1 day-month-year,
// 2 year-month-day, each part two digits, the year modulo 100; any other order gives an empty
// line). The columns start where the widest value of the column before them ends, measured in
// the font the line is drawn in, so every column is visible however long the names are.
#pragma once

#include <archview/arcdata.h>

#include <functional>
#include <string>

namespace arcview {

enum Column { kColName, kColSize, kColDate, kColTime, kColMethod, kColDirectory, kColumnCount };

struct ListingFields {
  std::string text[kColumnCount];
  bool empty() const { return text[kColName].empty() && text[kColSize].empty(); }
};

// The texts of member `e`'s columns (all empty for an unknown date order).
ListingFields FieldsOf(const ArcDataStruct* r, const ArcEntry& e, int dateOrder);
// The columns joined by tabs (nothing for an unknown date order), as copied.
std::string LineText(const ListingFields& f);

// Where each column starts (pixels from the line's start) and the widest line's width. The
// size column is flush right: a size starts at SizeStart(), and the column after it starts at
// stops[kColDate].
struct ListingLayout {
  int stops[kColumnCount] = {};
  int width = 0;      // the widest line
  int sizeRight = 0;  // where sizes end
  int SizeStart(int sizeWidth) const { return sizeRight - sizeWidth; }
};
// Measures every member's columns with `measure` (a text's width in pixels) and leaves `gap`
// pixels between columns.
ListingLayout LayOut(const ArcDataStruct* r, int dateOrder,
                     const std::function<int(const std::string&)>& measure, int gap);

}  // namespace arcview
