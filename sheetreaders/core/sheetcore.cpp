/*
 * Reads a worksheet file through a window buffered in r->DZBuf, indexes its cells by file offset
 * and makes the texts shown for them. OpenWindow or OpenStreamWindow has to succeed first; then
 * ReadRecord and Advance walk the records, with Bring moving the window when bytes lie outside it.
 * The index needs AllocRowHeads or GrowRowHeads before InsertCell, and holds offsets, not values:
 * FindCell or NextCellToPaint yields an entry, and PositionOnCell reads its record again. All of
 * this state lives in WndDataStruct, so reading a cell also moves the reading position.
 */
#include "sheetcore.h"

#include <tess/fixed_block.h>
#include <tess/storage.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/frame.h"

namespace shc {

// ---- The file window -----------------------------------------------------------------------

namespace {

// Reads up to `want` bytes at `pos` of the record's stream; the stream's length goes to *length.
// Answers the count read, -1 on failure (the reason in TessGetStorageError). The storage and the
// stream are open only for this read.
int64_t ReadStreamAt(const WndDataStruct* r, uint64_t pos, void* out, size_t want,
                     uint64_t* length) {
  // Declared before the stream, so it is destroyed after it: the stream goes first, then the
  // storage that holds it.
  tess::StorageRef<IStorage> storage;
  if (FAILED(StgOpenStorage(r->ViewFile, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                            storage.out())))
    return -1;
  tess::StorageRef<IStream> stream;
  // Compound files require STGM_SHARE_EXCLUSIVE for opening a stream, whatever sharing mode the
  // storage itself was opened with.
  if (FAILED(storage->OpenStream(r->WindowStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 stream.out())))
    return -1;
  STATSTG stat;
  // STATFLAG_NONAME leaves the name out of the answer, so there is no name string to free
  // afterwards.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return -1;
  LARGE_INTEGER at;
  // Seek takes a signed offset; without the limit a position above INT64_MAX would turn negative.
  at.QuadPart = pos > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(pos);
  ULONG got = 0;
  // Read counts in 32 bits, so a larger request is refused instead of being cut. Near the stream's
  // end fewer bytes than asked for is a success, and the caller has to look at the count.
  if (want > 0xffffffffu || FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr)) ||
      FAILED(stream->Read(out, static_cast<ULONG>(want), &got)))
    return -1;
  *length = stat.cbSize.QuadPart;
  return got;
}

// Reads up to `want` bytes at `pos` into the window's storage; answers the count read, -1 on
// failure. The file (or the storage and its stream) is open only for this read.
int64_t ReadFileAt(WndDataStruct* r, uint64_t pos, void* out, size_t want) {
  // An empty WindowStream means a plain file. For a stream the length is refreshed with each
  // successful read; for a plain file dwFileLen stays as OpenWindow set it.
  if (r->WindowStream[0] != '\0') {
    uint64_t length;
    int64_t got = ReadStreamAt(r, pos, out, want, &length);
    if (got >= 0) r->dwFileLen = length;
    return got;
  }
  OFSTRUCT of;
  HFILE f = OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) return -1;
  int64_t got = TessReadAt(f, pos, out, want);
  _lclose(f);
  return got;
}

}  // namespace

// Clears WindowStream first, so that later reads through ReadFileAt go to the file itself and not
// to a stream opened earlier. The window is emptied before the file is touched, so a failure
// leaves no old bytes counted as valid.
bool OpenWindow(WndDataStruct* r) {
  r->WindowStream[0] = '\0';
  r->dwFilePtr = 0;
  r->uCurrOffset = 0;
  r->uWindowLen = 0;
  OFSTRUCT of;
  HFILE f = OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be opened");
    return false;
  }
  int64_t len = TessFileLength(f);
  // A failed length query becomes a failed read, so both take the one refusal below, after the
  // handle is closed.
  int64_t got = len < 0 ? -1 : TessReadAt(f, 0, r->DZBuf, kDZBufSize);
  _lclose(f);
  if (got < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be read");
    return false;
  }
  r->dwFileLen = static_cast<uint64_t>(len);
  r->uWindowLen = static_cast<uint32_t>(got);
  return true;
}

bool OpenStreamWindow(WndDataStruct* r, const char* stream) {
  r->dwFilePtr = 0;
  r->uCurrOffset = 0;
  r->uWindowLen = 0;
  r->WindowStream[0] = '\0';
  size_t n = std::strlen(stream);
  // The name must fit together with its terminator. WindowStream is already empty here, so a
  // refused name selects no stream.
  if (n == 0 || n >= sizeof r->WindowStream) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "no stream \"%s\" can be read", stream);
    return false;
  }
  // Stored before the read because ReadStreamAt takes the stream's name from r.
  std::memcpy(r->WindowStream, stream, n + 1);
  uint64_t length;
  int64_t got = ReadStreamAt(r, 0, r->DZBuf, kDZBufSize, &length);
  if (got < 0) {
    char why[200];
    TessGetStorageError(why, sizeof why);
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the stream \"%s\" cannot be read: %s", stream, why);
    return false;
  }
  r->dwFileLen = length;
  r->uWindowLen = static_cast<uint32_t>(got);
  return true;
}

// Loads the window from pos with at least kDZBufSize bytes requested. It answers true even when
// the file ends sooner, so callers compare uWindowLen with what they need. uCurrOffset is left
// alone and refers to the old window until the caller sets it, as Bring does.
bool FillWindow(WndDataStruct* r, uint64_t pos, uint32_t atLeast) {
  uint32_t want = atLeast > kDZBufSize ? atLeast : kDZBufSize;
  if (want > kDZBufCapacity) return false;
  int64_t got = ReadFileAt(r, pos, r->DZBuf, want);
  if (got < 0) {
    // A failed read may have overwritten part of the buffer, so none of it counts as valid any
    // more.
    r->uWindowLen = 0;
    return false;
  }
  r->dwFilePtr = pos;
  r->uWindowLen = static_cast<uint32_t>(got);
  return true;
}

// Slides the window forward by half: the bytes from kDZHalf on move to the front and the read
// continues where the old window ended. This saves reading the kept part again. Backward moves are
// not offered; Bring reloads for those.
bool NextClump(WndDataStruct* r, int direction) {
  if (direction != 1 || r->uWindowLen < kDZHalf) return false;
  uint32_t kept = r->uWindowLen - kDZHalf;
  std::memmove(r->DZBufa, r->DZBufb, kept);
  int64_t got = ReadFileAt(r, r->dwFilePtr + r->uWindowLen, r->DZBuf + kept, kDZBufSize - kept);
  if (got < 0) return false;
  r->dwFilePtr += kDZHalf;
  r->uWindowLen = kept + static_cast<uint32_t>(got);
  // The same file position now lies kDZHalf lower in the buffer; a position in the dropped half
  // becomes the window's start.
  r->uCurrOffset = r->uCurrOffset >= kDZHalf ? r->uCurrOffset - kDZHalf : 0;
  return true;
}

// Makes the n bytes at `at` available in one piece and sets uCurrOffset to them. Pointers into
// DZBuf taken earlier may show other bytes afterwards.
bool Bring(WndDataStruct* r, uint64_t at, uint32_t n) {
  uint64_t end;
  // The checked addition keeps a huge offset from wrapping round to a small end that would seem to
  // lie in the window.
  if (n > kDZBufCapacity || !tess::CheckedAdd(at, static_cast<uint64_t>(n), &end)) return false;
  auto inWindow = [&] { return at >= r->dwFilePtr && end <= r->dwFilePtr + r->uWindowLen; };
  if (!inWindow()) {
    // Reading on through the file: one slide is enough when the bytes lie in the half after
    // the window.
    bool slid = r->uWindowLen == kDZBufSize && at >= r->dwFilePtr + kDZHalf &&
                end <= r->dwFilePtr + kDZHalf + kDZBufSize && NextClump(r, 1) && inWindow();
    if (!slid) {
      // Starting on a multiple of kDZHalf keeps some bytes before `at` in reach. Were kDZHalf
      // 1,000 and kDZBufSize 2,000, 100 bytes at 2,600 would load from 2,000; 1,500 bytes there
      // would end at 4,100, which is 2,100 from that base, so the window would start at 2,600
      // instead.
      uint64_t base = at - at % kDZHalf;
      if (end - base > kDZBufSize) base = at;  // a long record: the window starts with it
      // The second inWindow test catches a file that ends before `end`, which FillWindow reports
      // as success.
      if (!FillWindow(r, base, static_cast<uint32_t>(end - base)) || !inWindow()) return false;
    }
  }
  r->uCurrOffset = static_cast<uint32_t>(at - r->dwFilePtr);
  return true;
}

// Reads the record at the current position: a type and a length of 16 bits each, low byte first,
// then the body. The position stays on the header, so a second call gives the same record until
// Advance is called. Use the body before anything moves the window, since its cursor is built on
// DZBuf.
ReadResult ReadRecord(WndDataStruct* r, Record* out) {
  uint64_t pos = CurrentPos(r);
  // Fewer than four bytes left is an end, not damage. Testing pos first keeps the unsigned
  // subtraction from wrapping.
  if (pos >= r->dwFileLen || r->dwFileLen - pos < 4) return ReadResult::End;
  if (!Bring(r, pos, 4)) return ReadResult::CantRead;
  tess::ByteCursor head(r->DZBuf + r->uCurrOffset, 4);
  out->type = head.u16le();
  out->length = head.u16le();
  out->pos = pos;
  // In a file of 100 bytes, a header at 90 leaves 6 bytes for the body; a length of 10 is
  // therefore Damaged.
  if (out->length > r->dwFileLen - pos - 4) return ReadResult::Damaged;
  // This may move the window and overwrite the header's bytes, which is why type and length were
  // copied out before.
  if (!Bring(r, pos, 4u + out->length)) return ReadResult::CantRead;
  out->body = tess::ByteCursor(r->DZBuf + r->uCurrOffset + 4, out->length);
  return ReadResult::Ok;
}

void Advance(WndDataStruct* r, const Record& rec) {
  // Worked out from the record's file position, not from the old uCurrOffset, so it holds even
  // when the window has slid meanwhile. The result may lie at the window's end; the next
  // ReadRecord brings the bytes in.
  r->uCurrOffset = static_cast<uint32_t>(rec.pos + 4 + rec.length - r->dwFilePtr);
}

// ---- The cell index ------------------------------------------------------------------------

namespace {

// Takes the next free cell from the newest chunk and puts a new chunk in front when that is full.
// Chunks are not moved or resized, so pointers between cells stay valid until ReleaseCellIndex.
// The cell's fields are left for the caller to set.
Cell* NewCell(WndDataStruct* r) {
  CellChunk* chunk = r->CellChunks;
  if (chunk == nullptr || chunk->used == kCellsPerChunk) {
    HGLOBAL h = nullptr;
    chunk = tess::AllocFixedBlock<CellChunk>(&h, 1);
    if (chunk == nullptr) return nullptr;
    chunk->hSelf = h;
    chunk->Older = r->CellChunks;
    chunk->used = 0;
    r->CellChunks = chunk;
  }
  return &chunk->cells[chunk->used++];
}

}  // namespace

// Builds an empty index for rows 0 to LastRow, which must be set before; a LastRow of 9 gives 10
// heads. Any earlier index is dropped first, even when the new one then fails.
bool AllocRowHeads(WndDataStruct* r) {
  ReleaseCellIndex(r);
  if (r->LastRow < 0 || r->LastRow >= kMaxRows) return false;
  size_t rows = static_cast<size_t>(r->LastRow) + 1;
  Cell* heads = tess::AllocFixedBlock<Cell>(&r->hCellArray, rows);
  if (heads == nullptr) return false;
  Cell** tails = tess::AllocFixedBlock<Cell*>(&r->hCellTails, rows);
  if (tails == nullptr) {
    tess::FreeFixedBlock(&r->hCellArray);
    return false;
  }
  for (size_t i = 0; i < rows; i++) {
    // The head doubles as the cell of column 0. Offset -1 says that no record was seen for it, and
    // the tail of an empty row is its own head.
    heads[i] = Cell{static_cast<uint32_t>(i), -1, 0, 0, nullptr, nullptr};
    tails[i] = &heads[i];
  }
  r->CellArray = heads;
  r->CellTails = tails;
  r->IndexRows = static_cast<uint32_t>(rows);
  r->FindHint = nullptr;
  return true;
}

bool GrowRowHeads(WndDataStruct* r, int32_t lastRow) {
  if (lastRow < 0 || lastRow >= kMaxRows) return false;
  auto rows = static_cast<size_t>(lastRow) + 1;
  if (r->CellArray == nullptr) {
    // AllocRowHeads takes its size from LastRow, so the wanted row is lent to it and the old value
    // put back.
    int32_t kept = r->LastRow;
    r->LastRow = lastRow;
    bool ok = AllocRowHeads(r);
    r->LastRow = kept;
    return ok;
  }
  if (rows <= r->IndexRows) return true;
  // The new arrays are filled completely before the old ones are freed, so running out of memory
  // leaves the old index usable.
  HGLOBAL hHeads = nullptr, hTails = nullptr;
  Cell* heads = tess::AllocFixedBlock<Cell>(&hHeads, rows);
  Cell** tails = heads ? tess::AllocFixedBlock<Cell*>(&hTails, rows) : nullptr;
  if (tails == nullptr) {
    tess::FreeFixedBlock(&hHeads);
    return false;
  }
  for (size_t i = 0; i < rows; i++) {
    if (i < r->IndexRows) {
      heads[i] = r->CellArray[i];
      // Heads move to the new array while the other cells stay in their chunks. Two kinds of
      // pointer therefore need mending: a tail that was its own head, and the Last of the first
      // cell after the head.
      tails[i] = r->CellTails[i] == &r->CellArray[i] ? &heads[i] : r->CellTails[i];
      if (heads[i].Next != nullptr) heads[i].Next->Last = &heads[i];
    } else {
      heads[i] = Cell{static_cast<uint32_t>(i), -1, 0, 0, nullptr, nullptr};
      tails[i] = &heads[i];
    }
  }
  tess::FreeFixedBlock(&r->hCellArray);
  tess::FreeFixedBlock(&r->hCellTails);
  r->hCellArray = hHeads;
  r->hCellTails = hTails;
  r->CellArray = heads;
  r->CellTails = tails;
  r->IndexRows = static_cast<uint32_t>(rows);
  // The hint may point at a head in the array just freed.
  r->FindHint = nullptr;
  return true;
}

void ReleaseCellIndex(WndDataStruct* r) {
  while (r->CellChunks != nullptr) {
    CellChunk* older = r->CellChunks->Older;
    // The handle lies inside the block it frees, so it and Older are copied out first.
    HGLOBAL h = r->CellChunks->hSelf;
    tess::FreeFixedBlock(&h);
    r->CellChunks = older;
  }
  tess::FreeFixedBlock(&r->hCellArray);
  tess::FreeFixedBlock(&r->hCellTails);
  r->CellArray = nullptr;
  r->CellTails = nullptr;
  r->IndexRows = 0;
  r->FindHint = nullptr;
}

// Keeps a row's list in ascending column order with one entry per column. With 1 and 4 present, 3
// is less than the tail's column, so the walk starts at the head, stops at 1 and links the new
// cell between them. Rows outside the index are ignored.
void InsertCell(WndDataStruct* r, uint32_t row, BYTE col, uint64_t pos, BYTE rk) {
  if (r->CellArray == nullptr || row >= r->IndexRows) return;
  Cell* head = &r->CellArray[row];
  auto offset = static_cast<int64_t>(pos);
  if (col == 0) {
    head->Offset = offset;
    head->RKOffset = rk;
    return;
  }
  // Cells mostly come in ascending order: the row's last entry is the place to look first.
  Cell* at = r->CellTails[row];
  if (at->Col > col || (at->Col == col && at == head)) {
    at = head;
    while (at->Next != nullptr && at->Next->Col <= col) at = at->Next;
  }
  // A later record for the same column replaces the earlier one in place.
  if (at != head && at->Col == col) {
    at->Offset = offset;
    at->RKOffset = rk;
    return;
  }
  Cell* c = NewCell(r);
  // Nothing has been linked yet, so the row's list is still whole when memory runs out.
  if (c == nullptr) return;
  *c = Cell{row, offset, rk, col, at, at->Next};
  // The new cell has already taken over at->Next, so at->Next may be changed last. A cell without
  // a successor becomes the row's tail.
  if (at->Next != nullptr)
    at->Next->Last = c;
  else
    r->CellTails[row] = c;
  at->Next = c;
}

Cell* FindCell(WndDataStruct* r, int col, int32_t row) {
  if (r->CellArray == nullptr || row < 0 || static_cast<uint32_t>(row) >= r->IndexRows || col < 0 ||
      col >= kMaxColumns)
    return nullptr;
  Cell* head = &r->CellArray[row];
  // A head exists for every indexed row, so the offset decides whether column 0 has a record.
  if (col == 0) return head->Offset >= 0 ? head : nullptr;
  if (r->CellTails[row]->Col < col) return nullptr;
  // Copy, find and print ask for the cells of a row in ascending order: walk on from the cell
  // found last when it lies in this row before `col`.
  Cell* at = head;
  // The walk goes forward only, so a hint beyond `col` is of no use and the search starts at the
  // head.
  if (r->FindHint != nullptr && r->FindHint->Row == static_cast<uint32_t>(row) &&
      r->FindHint->Col <= col)
    at = r->FindHint;
  while (at->Col < col && at->Next != nullptr && at->Next->Col <= col) at = at->Next;
  if (at->Col != col || at->Offset < 0) return nullptr;
  r->FindHint = at;
  return at;
}

bool PositionOnCell(WndDataStruct* r, const Cell* cell, Record* out) {
  if (cell == nullptr || cell->Offset < 0) return false;
  // ReadRecord reads at the current position, so Bring is called first to set it. rk is not part
  // of the record and comes from the index afterwards.
  if (!Bring(r, static_cast<uint64_t>(cell->Offset), 4)) return false;
  if (ReadRecord(r, out) != ReadResult::Ok) return false;
  out->rk = cell->RKOffset;
  return true;
}

// Finds the first recorded cell at or right of *dispCol and adds the widths of the columns skipped
// to *strOffset. From column 2 at offset 10, with widths 8 and 12, a cell in column 4 is reached
// at offset 30. A repeated call with nothing changed gives the same cell, so the caller must step
// on after painting.
Cell* NextCellToPaint(WndDataStruct* r, Cell** cell, int16_t* dispCol, int32_t* strOffset) {
  Cell* e = *cell;
  if (e == nullptr) return nullptr;
  while (e->Offset == -1 && e->Next != nullptr) e = e->Next;
  while (e->Col < *dispCol && e->Next != nullptr) e = e->Next;
  // Both loops also stop at the row's last entry, which need not satisfy either condition.
  if (e->Offset == -1 || e->Col < *dispCol) return nullptr;
  while (*dispCol < e->Col) {
    *strOffset += r->Columns[*dispCol];
    ++*dispCol;
    if (*strOffset > r->CharsPerScreen) return nullptr;
  }
  // Needed when no column was skipped and the offset was already beyond the screen.
  if (*strOffset > r->CharsPerScreen) return nullptr;
  *cell = e;
  return e;
}

// ---- Texts ---------------------------------------------------------------------------------

std::string ColumnName(int col) {
  std::string s;
  if (col < 0) return s;
  if (col < 26) {
    s += static_cast<char>('A' + col);
  } else if (col < 702) {
    // The first letter counts from 1, the second from 0: column 27 gives 1 and 1, "AB"; column 701
    // gives 26 and 25, "ZZ".
    s += static_cast<char>('A' - 1 + col / 26);
    s += static_cast<char>('A' + col % 26);
  } else {
    s += static_cast<char>('A' - 1 + col / 702);
    s += static_cast<char>('A' + (col % 702) / 26);
    s += static_cast<char>('A' + col % 26);
  }
  return s;
}

std::string CellName(int col, int32_t row) {
  // Rows count from 0 inside and from 1 in the name. Widening before the addition keeps the
  // largest int32_t from overflowing.
  return ColumnName(col) + std::to_string(static_cast<int64_t>(row) + 1);
}

std::string AddCommas(std::string_view text, int /*decimals*/) {
  // The integer digits are the run of digits after an optional minus sign; whatever follows
  // (the decimal point and decimals) is kept as it is.
  size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') end++;
  std::string out(text.substr(0, start));
  for (size_t i = start; i < end; i++) {
    out += text[i];
    // A comma follows when the digits left are a multiple of three: in "-1234567.5" after the 1 (6
    // left) and the 4 (3 left), giving "-1,234,567.5".
    size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out.append(text.substr(end));
  return out;
}

namespace {

std::string Format(const char* fmt, int decimals, double x) {
  // Most texts fit the stack buffer; the longest (309 digits and 15 decimals) is measured.
  char buf[128];
  // snprintf answers the full length even when the text was cut, which gives the exact size for
  // the second call. The format must take the precision through '*' and then the double.
  int n = std::snprintf(buf, sizeof buf, fmt, decimals, x);
  if (n <= 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, decimals, x);
  s.resize(static_cast<size_t>(n));
  return s;
}

// printf treats a negative precision as not given and would show six decimals, hence the lower
// bound.
int BoundDecimals(int d) {
  return d < 0 ? 0 : (d > 15 ? 15 : d);
}

// "%.*g" with an exponent written as the formats write it ("1.5E+20").
std::string GeneralWithDigits(double x, int digits) {
  std::string s = Format("%.*g", digits, x);
  size_t e = s.find('e');
  if (e != std::string::npos) s[e] = 'E';
  return s;
}

}  // namespace

// Rounds the binary value as printf does: 1.005 with two decimals gives "1.00", and -0.4 with none
// gives "-0". Callers that want decimal rounding must round first.
std::string FixedText(double x, int decimals) {
  return Format("%.*f", BoundDecimals(decimals), x);
}

std::string ScientificText(double x, int decimals) {
  return Format("%.*E", BoundDecimals(decimals), x);
}

std::string GeneralText(double x, int maxChars) {
  if (!std::isfinite(x)) return {};
  // Also catches negative zero, which printf would show as "-0".
  if (x == 0) return "0";
  if (maxChars <= 0) return GeneralWithDigits(x, 15);
  // Drops digits until the text fits: 1234.5678 in 6 characters ends at five digits, "1234.6".
  // When even one digit is too long, as for 12345 in 4 characters ("1E+04"), the answer is empty.
  for (int digits = 15; digits >= 1; digits--) {
    std::string s = GeneralWithDigits(x, digits);
    if (static_cast<int>(s.size()) <= maxChars) return s;
  }
  return {};
}

namespace {

constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// Days since 1 January 1970 to a proleptic Gregorian date.
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last and
  // does not disturb the month lengths.
  z += 719468;
  // An era is 400 years or 146,097 days; the correction makes the division round down for negative
  // days.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Day -25567 becomes 693901 after the shift: era 4, day 109513 of it, year 299, day 306 of that
  // year and month 10 counted from March. That is 1 January, which belongs to the next calendar
  // year, so 1900.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

}  // namespace

bool FillDateStruct(double v, DateStruct* out, bool fullNames) {
  // Day 2,958,465 is 31 December 9999.
  if (!std::isfinite(v) || v < 1 || v >= 2958466) return false;
  auto n = static_cast<int64_t>(std::floor(v));
  int64_t year;
  int mon, day;
  if (n == 60) {  // 29 February 1900, which the formats count although it never was
    year = 1900, mon = 2, day = 29;
  } else {
    // Day 1 is 1 January 1900; past the extra day, one day less.
    int64_t serial = n > 60 ? n - 1 : n;
    // Serial 1 gives -25567, which is 1 January 1900. Serial 61 first becomes 60 and gives 1 March
    // 1900.
    CivilFromDays(serial - 25568, &year, &mon, &day);
  }
  // The year is stored as years since 1900, so 2024 is 124.
  out->year = static_cast<int32_t>(year - 1900);
  out->mon = static_cast<int16_t>(mon);
  out->day = static_cast<int16_t>(day);
  out->month = (fullNames ? kLongMonths : kShortMonths)[mon - 1];
  return true;
}

void FillTimeStruct(double v, TimeStruct* out) {
  // floor keeps the fraction positive for negative values: -0.25 gives 0.75, which is 18:00:00.
  double frac = std::isfinite(v) ? v - std::floor(v) : 0;
  auto s = static_cast<int32_t>(std::llround(frac * 86400.0));
  // A fraction such as 0.999999 rounds up to 86,400 seconds and shows as midnight. The day is not
  // carried here.
  if (s >= 86400) s = 0;
  out->Hours = static_cast<int16_t>(s / 3600);
  out->Min = static_cast<int16_t>((s % 3600) / 60);
  out->Sec = static_cast<int16_t>(s % 60);
}

void CopyCellText(char* out, size_t size, std::string_view text) {
  if (size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  for (size_t i = 0; i < n; i++) {
    // As a signed char, a byte from 128 up would be negative and be blanked as a control
    // character.
    auto c = static_cast<unsigned char>(text[i]);
    out[i] = c < 32 ? ' ' : static_cast<char>(c);
  }
  out[n] = '\0';
}

void FillCellText(char* out, size_t size, char c, int count) {
  if (size == 0) return;
  // A negative count would become a huge size_t, so it counts as zero.
  size_t n = count < 0 ? 0 : static_cast<size_t>(count);
  if (n > size - 1) n = size - 1;
  std::memset(out, c, n);
  out[n] = '\0';
}

// ---- Reader plumbing -----------------------------------------------------------------------

void SendPageInfo(WndDataStruct* r) {
  HWND parent = r->hWndView ? GetParent(r->hWndView) : nullptr;
  if (parent != nullptr)
    SendMessage(parent, HM_PAGEINFO, static_cast<WPARAM>(r->NumPages), r->Page);
}

void ReleaseFileData(WndDataStruct* r) {
  // The callback runs while FileData is still set. Clearing both pointers afterwards makes a
  // second call do nothing.
  if (r->FreeFileData != nullptr) r->FreeFileData(r);
  r->FileData = nullptr;
  r->FreeFileData = nullptr;
}

void ReportError(WndDataStruct* r, UINT id) {
  // Raised just while FrameReport runs, so code reached during the report can tell that an error
  // is being shown.
  r->bInError = 1;
  FrameReport(r->hWndView, id);
  r->bInError = 0;
}

}  // namespace shc
