/*
 * Turns a listing record into column texts, joins them with tabs, and works out where the columns
 * go. LayOut measures the texts FieldsOf makes, the same ones LineText joins. No state is kept
 * between calls.
 */
#include <archview/listing.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace arcview {

ListingFields FieldsOf(const ArcDataStruct* r, const ArcEntry& e, int dateOrder) {
  ListingFields f;
  if (dateOrder < 0 || dateOrder > 2) return f;
  const unsigned h = e.Time >> 11, m = (e.Time >> 5) & 0x3f;
  const unsigned y = ((e.Date >> 9) + 80) % 100, mo = (e.Date >> 5) & 0x0f, d = e.Date & 0x1f;
  // Hour 13 becomes 01 with P, 12 stays 12 with P, and midnight shows as 00 with A.
  const unsigned hh = h > 12 ? h - 12 : h;
  char date[16], time[16], size[16];
  const unsigned first = dateOrder == 0 ? mo : dateOrder == 1 ? d : y;
  const unsigned second = dateOrder == 2 ? mo : dateOrder == 0 ? d : mo;
  const unsigned third = dateOrder == 2 ? d : y;
  std::snprintf(date, sizeof date, "%02u-%02u-%02u", first, second, third);
  std::snprintf(time, sizeof time, "%02u:%02u%c", hh, m, h > 11 ? 'P' : 'A');
  std::snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(e.Size));
  f.text[kColName] = ArcEntryName(r, e);
  f.text[kColSize] = size;
  f.text[kColDate] = date;
  f.text[kColTime] = time;
  // The bound keeps the read inside Method even when it holds no NUL.
  f.text[kColMethod].assign(e.Method, strnlen(e.Method, sizeof e.Method));
  f.text[kColDirectory] = ArcEntryPath(r, e);
  return f;
}

std::string LineText(const ListingFields& f) {
  // A member without a name still has a size text, at least "0", so it keeps its line.
  if (f.empty()) return {};
  std::string line = f.text[0];
  for (int c = 1; c < kColumnCount; ++c) line += '\t' + f.text[c];
  return line;
}

ListingLayout LayOut(const ArcDataStruct* r, int dateOrder,
                     const std::function<int(const std::string&)>& measure, int gap) {
  int widest[kColumnCount] = {};
  for (int i = 0; i < r->NumEntries && r->Entries != nullptr; ++i) {
    ListingFields f = FieldsOf(r, r->Entries[i], dateOrder);
    for (int c = 0; c < kColumnCount; ++c)
      if (!f.text[c].empty()) widest[c] = std::max(widest[c], measure(f.text[c]));
  }
  ListingLayout l;
  int x = 0;
  for (int c = 0; c < kColumnCount; ++c) {
    l.stops[c] = x;
    // With widths 50 and 30 and gap 10, the size column starts at 60, sizes end at 90 and dates
    // start at 100.
    x += widest[c] + (c + 1 < kColumnCount ? gap : 0);
    if (c == kColSize) l.sizeRight = l.stops[c] + widest[c];
  }
  l.width = x;
  return l;
}

}  // namespace arcview
