// Line layout, the sparse line index, painting and scrolling.
#include <wpview/wpbuffer.h>

#include <algorithm>
#include <cstring>

#include "wpview.h"

namespace wpv {
namespace {

// The host's font as last fetched or set through any window of this library.
LOGFONT gFont = {};

constexpr int kWrapMargin = 10;     // plain text wraps 10 pixels short of the client width
constexpr int kWrapChars = 65;      // other formats wrap at 65 average characters
constexpr int kHScrollChars = 200;  // how far left the view may scroll, in characters
constexpr int kHPageChars = 10;     // a horizontal page is the client width less 10 characters

bool IsPlainText(const WPDataStruct* r) {
  return r->FileType == FT_TEXT || r->FileType == FT_OEMTEXT;
}

HBRUSH SolidBrush(COLORREF c) {
  return CreateSolidBrush(c);
}

void FillWith(HDC dc, int left, int top, int right, int bottom, COLORREF c) {
  if (left >= right || top >= bottom) return;
  RECT rc = {left, top, right, bottom};
  HBRUSH b = SolidBrush(c);
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

int TextWidth(HDC dc, const char* s, int n) {
  if (n <= 0) return 0;
  return LOWORD(GetTabbedTextExtent(dc, s, n, 0, nullptr));
}

DWORD Pos32(const WPDataStruct* r) {
  uint64_t p = WPCurrentPos(r);
  return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(p);
}

bool Bring(WPDataStruct* r, DWORD offset) {
  return wpf::BringIntoBuffer(r, offset, false);
}

// Runs of one line with one colour pair: drawn from x with tab origin XOffset; answers the
// width drawn.
int DrawRun(WPDataStruct* r, HDC dc, int x, int y, const char* s, int n, bool selected) {
  if (n <= 0) return 0;
  COLORREF text = r->TextColor, back = r->BkColor;
  if (selected) frame::SelectionColours(dc, r->TextColor, r->BkColor, &text, &back);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  return LOWORD(TabbedTextOut(dc, x, y, s, n, 0, nullptr, r->XOffset));
}

}  // namespace

LOGFONT& ViewFont() {
  return gFont;
}
void SetViewFont(const LOGFONT& lf) {
  gFont = lf;
}

LRESULT AskHost(WPDataStruct* r, UINT msg) {
  HWND parent = r->hWndView ? GetParent(r->hWndView) : nullptr;
  return parent ? SendMessage(parent, msg, 0, 0) : 0;
}

LRESULT AskHostWith(WPDataStruct* r, UINT msg, WPARAM wParam) {
  HWND parent = r->hWndView ? GetParent(r->hWndView) : nullptr;
  return parent ? SendMessage(parent, msg, wParam, 0) : 0;
}

FontSelection SelectViewFont(WPDataStruct* r, HDC dc, bool colours) {
  FontSelection sel;
  sel.made = CreateFontIndirect(&gFont);
  if (sel.made == nullptr) sel.made = GetStockObject(SYSTEM_FIXED_FONT);
  // Proof quality from the next font made on.
  gFont.lfQuality = PROOF_QUALITY;
  sel.old = SelectObject(dc, sel.made);
  if (colours) {
    SetBkMode(dc, OPAQUE);
    // The host's colours, asked each time; a record driven without a window keeps its own.
    if (r->hWndView) {
      r->TextColor = static_cast<COLORREF>(AskHost(r, HM_GETTEXTCOLOR));
      r->BkColor = static_cast<COLORREF>(AskHost(r, HM_GETBKCOLOR));
    }
    SetTextColor(dc, r->TextColor);
    SetBkColor(dc, r->BkColor);
  }
  return sel;
}

void RestoreFont(HDC dc, const FontSelection& sel) {
  SelectObject(dc, sel.old);
  DeleteObject(sel.made);
}

void TakeFontMetrics(WPDataStruct* r) {
  HDC dc = GetDC(r->hWndView);
  FontSelection sel = SelectViewFont(r, dc, false);
  TEXTMETRIC tm = {};
  GetTextMetrics(dc, &tm);
  RestoreFont(dc, sel);
  ReleaseDC(r->hWndView, dc);
  // A font without metrics would make every division by the line height fail: keep 1.
  r->CharWidth = static_cast<int16_t>(std::clamp(tm.tmAveCharWidth, 1, 1000));
  r->CharHeight = static_cast<int16_t>(std::clamp(tm.tmHeight, 1, 1000));
}

void SetLayoutParams(WPDataStruct* r) {
  RECT rc = {};
  GetClientRect(r->hWndView, &rc);
  int width = rc.right - rc.left;
  int wrap = IsPlainText(r) ? width - kWrapMargin : kWrapChars * r->CharWidth;
  r->WrapWidth = static_cast<int16_t>(std::clamp(wrap, -32768, 32767));
  if (r->bVScroll) {
    SetScrollRange(r->hWndView, SB_VERT, 0, kThumbRange, FALSE);
    SetScrollPos(r->hWndView, SB_VERT, r->VScrollPos, TRUE);
  }
  int range = r->bWordWrap ? r->WrapWidth - width : kHScrollChars * r->CharWidth;
  if (range < 0) range = 0;
  if (r->bHScroll) {
    SetScrollRange(r->hWndView, SB_HORZ, 0, range, FALSE);
    SetScrollPos(r->hWndView, SB_HORZ, -r->XOffset, TRUE);
  }
}

void SetLastLine(WPDataStruct* r) {
  RECT rc = {};
  GetClientRect(r->hWndView, &rc);
  int lines = (rc.bottom - rc.top) / std::max<int>(r->CharHeight, 1) - 1;
  // At least the top row is drawn, and at most 199 rows (the screen-line table).
  r->LastLine = static_cast<int16_t>(std::clamp(lines, 0, kLineStartEntries - 2));
}

// ---- Layout ---------------------------------------------------------------------------------

bool LayOutLine(WPDataStruct* r, HDC dc, Line* line, bool found, CharSink* sink) {
  std::memset(line->text, ' ', kMaxLineChars);
  line->text[kMaxLineChars] = '\0';
  line->count = 0;
  line->foundStart = line->foundEnd = false;
  line->foundStartCol = line->foundEndCol = 0;
  if (r->NextChar == nullptr) return false;
  const bool wrap = r->bWordWrap != 0 && r->WordWrap != nullptr && r->LineLength != nullptr;
  if (wrap) r->LineLength(dc, ' ', LL_RESET);
  for (;;) {
    int16_t c = r->NextChar(r);
    if (c == WP_ENDOFTEXT) return false;
    if (c == WP_LINEEND) {
      r->uCurrOffset++;
      return true;
    }
    if (line->count >= kMaxLineChars) return true;  // c begins the next line
    line->text[line->count++] = static_cast<char>(c & 0xFF);
    // Widths only decide wrapping; an unwrapped line is not measured.
    if (wrap && r->LineLength(dc, c, LL_ADD) > r->WrapWidth) {
      const uint64_t before = WPCurrentPos(r);
      const int16_t counted = line->count;
      r->WordWrap(r, &line->count);
      if (line->count == counted && WPCurrentPos(r) == before) {
        // No break character: the line ends before the character that did not fit. A single
        // character wider than the wrap width stays on a line of its own.
        if (line->count > 1) {
          line->count--;
        } else {
          if (sink) sink->Take(c, before);
          r->uCurrOffset++;
        }
      } else if (sink) {
        sink->Rewind(WPCurrentPos(r));
      }
      line->count = std::clamp<int16_t>(line->count, 0, kMaxLineChars);
      // Marks in characters that moved to the next line belong to that line.
      if (line->foundStart && line->foundStartCol > line->count) line->foundStart = false;
      if (line->foundEnd && line->foundEndCol > line->count) line->foundEnd = false;
      return true;
    }
    const uint64_t pos = WPCurrentPos(r);
    if (found) {
      if (pos == r->dwFindStart) {
        line->foundStart = true;
        line->foundStartCol = line->count;
      }
      if (pos == r->dwFindEnd) {
        line->foundEnd = true;
        line->foundEndCol = line->count;
      }
    }
    if (sink) sink->Take(c, pos);
    r->uCurrOffset++;
  }
}

void AdvanceBlock(WPDataStruct* r, int* block, DWORD pos) {
  ViewerPrivate& p = Priv(r);
  if (*block < kLastBlock) {
    (*block)++;
    r->BlockStart[*block] = pos;
    if (*block == kLastBlock) {
      p.floatDepth = 0;
      p.trailCount = 0;
    }
    return;
  }
  // Past the index: the last entry moves on, remembering where it stood (the oldest place
  // remembered gives way once the trail is full).
  p.trail[p.trailEnd] = r->BlockStart[kLastBlock];
  p.trailEnd = (p.trailEnd + 1) % kTrailEntries;
  if (p.trailCount < kTrailEntries) p.trailCount++;
  p.floatDepth++;
  r->BlockStart[kLastBlock] = pos;
}

int PassLines(WPDataStruct* r, HDC dc, int n, uint64_t before, bool* ended, DWORD* marks,
              uint32_t room) {
  *ended = false;
  if (n <= 0) return 0;
  if (room == 0) marks = nullptr;
  const bool wrap = r->bWordWrap != 0 && r->WordWrap != nullptr && r->LineLength != nullptr;
  if (!wrap && r->PassLines != nullptr) {
    BOOL filterEnded = FALSE;
    const int32_t passed = r->PassLines(r, n, before, marks, room, &filterEnded);
    if (passed >= 0) {
      *ended = filterEnded != FALSE;
      return std::min<int32_t>(passed, n);
    }
  }
  Line line;
  int passed = 0;
  while (passed < n && WPCurrentPos(r) < before) {
    if (!LayOutLine(r, dc, &line)) {
      *ended = true;
      break;
    }
    if (++passed % kLinesPerBlock == 0 && marks)
      marks[static_cast<uint32_t>(passed / kLinesPerBlock - 1) % room] = Pos32(r);
  }
  return passed;
}

namespace {

// The last recorded entry at or before `block` (entry 0 always counts as recorded).
int LastRecordedAtOrBefore(const WPDataStruct* r, int block) {
  int k = std::clamp(block, 0, kLastBlock);
  while (k > 0 && r->BlockStart[k] == 0) k--;
  return k;
}

// Lays out `n` lines without drawing from the current position; answers false when the
// document ended first.
bool SkipLines(WPDataStruct* r, HDC dc, int n) {
  bool ended = false;
  return PassLines(r, dc, n, UINT64_MAX, &ended) == n;
}

// The number of the block entry `entry` records: past the index, the moving anchor's.
uint64_t BlockNumber(WPDataStruct* r, int entry) {
  return entry < kLastBlock ? static_cast<uint64_t>(entry)
                            : static_cast<uint64_t>(kLastBlock) + Priv(r).floatDepth;
}

// Inside the line index, blocks passed at once between two looks at it. Past the index only
// the moving anchor's last places are kept (its trail), so there a pass goes on for as many
// blocks as the filter counts in one call and keeps the places of the last kMarkBlocks.
constexpr int kMarkBlocks = 1024;
static_assert(kMarkBlocks > kTrailEntries);
constexpr uint64_t kMaxPassBlocks = INT32_MAX / kLinesPerBlock;

// From the current position, `*topLine` lines after the start of the block entry `*block`
// records, passes lines while the next starts before `before` and the block's number is below
// `untilBlock`, recording every fiftieth line as the next entry (past the index, the anchor
// moves on). Leaves `*topLine` on the line reached; answers false when the document ended
// first.
bool PassRecording(WPDataStruct* r, HDC dc, int* block, int* topLine, uint64_t before,
                   uint64_t untilBlock) {
  DWORD marks[kMarkBlocks];
  while (WPCurrentPos(r) < before && BlockNumber(r, *block) < untilBlock) {
    bool ended = false;
    int passed;
    if (*topLine > 0) {  // up to the next entry first
      passed = PassLines(r, dc, kLinesPerBlock - *topLine, before, &ended);
      *topLine += passed;
      if (*topLine == kLinesPerBlock) {
        AdvanceBlock(r, block, Pos32(r));
        *topLine = 0;
      }
    } else {
      const uint64_t most = *block < kLastBlock ? kMarkBlocks : kMaxPassBlocks;
      const uint64_t blocks = std::min<uint64_t>(untilBlock - BlockNumber(r, *block), most);
      passed = PassLines(r, dc, kLinesPerBlock * static_cast<int>(blocks), before, &ended, marks,
                         kMarkBlocks);
      // Of a pass of more blocks than the ring holds (past the index), the anchor's places
      // before the last kMarkBlocks leave the trail again before the pass ends.
      const int done = passed / kLinesPerBlock;
      for (int b = 0; b < done; b++)
        AdvanceBlock(r, block, b + kMarkBlocks >= done ? marks[b % kMarkBlocks] : 0);
      *topLine = passed % kLinesPerBlock;
    }
    if (ended) return false;
    if (passed == 0) break;
  }
  return true;
}

}  // namespace

void DrawLine(WPDataStruct* r, HDC dc, int row, Line* line, bool found, const RECT& client) {
  const int y = row * r->CharHeight;
  const int bottom = y + r->CharHeight;
  const int n = line->count;
  if (r->FileType == FT_OEMTEXT) AnsiToOem(line->text, line->text);

  const DWORD lineStart = r->LineStart[row];
  const MarkPoint* a = &r->MarkBegin;
  const MarkPoint* b = &r->MarkEnd;
  DWORD lo = std::min(a->dwLineStart, b->dwLineStart),
        hi = std::max(a->dwLineStart, b->dwLineStart);
  int endX;
  if (r->bMarked && lineStart >= lo && lineStart <= hi) {
    // S is the point whose line begins earlier; on one line, the one further left.
    MarkPoint* s = &r->MarkBegin;
    MarkPoint* e = &r->MarkEnd;
    if (e->dwLineStart < s->dwLineStart || (e->dwLineStart == s->dwLineStart && e->X < s->X))
      std::swap(s, e);
    int x = r->XOffset;
    // A selection that goes on past the line's end fills the rest of the row as selected.
    COLORREF selText, selBack, rest;
    frame::SelectionColours(dc, r->TextColor, r->BkColor, &selText, &selBack);
    if (lineStart == s->dwLineStart && lineStart == e->dwLineStart) {
      s->Col = static_cast<int16_t>(HitTest(dc, s->X, line->text, n));
      e->Col = static_cast<int16_t>(HitTest(dc, e->X, line->text, n));
      x += DrawRun(r, dc, x, y, line->text, s->Col, false);
      x += DrawRun(r, dc, x, y, line->text + s->Col, e->Col - s->Col, true);
      x += DrawRun(r, dc, x, y, line->text + e->Col, n - e->Col, false);
      rest = r->BkColor;
    } else if (lineStart == s->dwLineStart) {
      s->Col = static_cast<int16_t>(HitTest(dc, s->X, line->text, n));
      x += DrawRun(r, dc, x, y, line->text, s->Col, false);
      x += DrawRun(r, dc, x, y, line->text + s->Col, n - s->Col, true);
      rest = selBack;
    } else if (lineStart == e->dwLineStart) {
      e->Col = static_cast<int16_t>(HitTest(dc, e->X, line->text, n));
      x += DrawRun(r, dc, x, y, line->text, e->Col, true);
      x += DrawRun(r, dc, x, y, line->text + e->Col, n - e->Col, false);
      rest = r->BkColor;
    } else {
      x += DrawRun(r, dc, x, y, line->text, n, true);
      rest = selBack;
    }
    SetTextColor(dc, r->TextColor);
    SetBkColor(dc, r->BkColor);
    endX = x;
    FillWith(dc, endX, y, client.right, bottom, rest);
  } else {
    endX = r->XOffset +
           (n > 0 ? LOWORD(TabbedTextOut(dc, r->XOffset, y, line->text, n, 0, nullptr, r->XOffset))
                  : 0);
    FillWith(dc, endX, y, client.right, bottom, r->BkColor);
  }

  // The found text, inverted over the characters it covers in this row.
  if (found && (line->foundStart || line->foundEnd)) {
    int left, right;
    if (!line->foundStart)
      left = client.left;
    else if (line->foundStartCol <= 1)
      left = r->XOffset;
    else
      left = r->XOffset + TextWidth(dc, line->text, line->foundStartCol - 1) + 1;
    right =
        line->foundEnd ? r->XOffset + TextWidth(dc, line->text, line->foundEndCol) : client.right;
    if (left < endX && left < right) {
      RECT rc = {left, y, right, bottom};
      frame::MarkSelected(dc, rc, r->BkColor);
    }
  }
}

void PaintWindow(WPDataStruct* r, HDC dc) {
  if (r->NextChar == nullptr) return;
  // The client area; a record driven without a window paints the whole surface of its DC.
  RECT client = {};
  if (r->hWndView)
    GetClientRect(r->hWndView, &client);
  else
    GetClipBox(dc, &client);
  FontSelection sel = SelectViewFont(r, dc);
  // The highlight belongs to the found text wherever it is drawn: the slides this paint makes
  // do not take it away.
  const bool found = r->bFound != 0;
  Line line;

  // One open of the file for every slide of this paint.
  wpf::DocFileHold hold(r);
  // From the last recorded entry at or before the top block.
  int k = LastRecordedAtOrBefore(r, r->TopBlock);
  Bring(r, r->BlockStart[k]);
  // Catch up to the top block, recording the entries passed.
  int caughtUp = 0;
  if (r->TopBlock > k &&
      !PassRecording(r, dc, &k, &caughtUp, UINT64_MAX, static_cast<uint64_t>(r->TopBlock)))
    r->TopBlock = static_cast<int16_t>(k);
  // Past the index, a top line fifty or more lines beyond the moving anchor moves it on.
  while (r->TopBlock == kLastBlock && r->TopLine >= kLinesPerBlock) {
    if (!SkipLines(r, dc, kLinesPerBlock)) break;
    int blk = kLastBlock;
    AdvanceBlock(r, &blk, Pos32(r));
    r->TopLine = static_cast<int16_t>(r->TopLine - kLinesPerBlock);
  }
  // Down to the top line; when the document ends first, show the last half window.
  if (!SkipLines(r, dc, r->TopLine)) {
    StepUp(r, r->LastLine / 2);
    Bring(r, r->BlockStart[LastRecordedAtOrBefore(r, r->TopBlock)]);
    SkipLines(r, dc, r->TopLine);
  }

  // The thumb follows the top line's place in the document.
  uint64_t top = WPCurrentPos(r) > r->dwDocStart ? WPCurrentPos(r) - r->dwDocStart : 0;
  uint64_t divisor = r->dwDocEnd > 50 ? r->dwDocEnd - 50 : static_cast<uint64_t>(r->dwDocEnd) + 1;
  if (r->bVScroll) {
    uint64_t pos = std::min<uint64_t>(top * kThumbRange / divisor, kThumbRange);
    r->VScrollPos = static_cast<int16_t>(pos);
    SetScrollPos(r->hWndView, SB_VERT, r->VScrollPos, TRUE);
  }

  for (int j = 0; j <= r->LastLine; j++) {
    r->LineStart[j] = Pos32(r);
    if (r->TopLine + j == kLinesPerBlock && r->TopBlock < kLastBlock &&
        r->BlockStart[r->TopBlock + 1] == 0)
      r->BlockStart[r->TopBlock + 1] = Pos32(r);
    LayOutLine(r, dc, &line, found);
    DrawLine(r, dc, j, &line, found, client);
  }
  r->LineStart[r->LastLine + 1] = 0;
  r->bFound = found;
  RestoreFont(dc, sel);
}

// ---- Go to ----------------------------------------------------------------------------------

namespace {

// Lays out from recorded entry `i` until the position reaches `target` or the document ends,
// moving the block entries along, and leaves TopBlock and TopLine on the line reached. Answers
// false when the document ended before the target.
bool LayOutTo(WPDataStruct* r, int i, uint64_t target) {
  wpf::DocFileHold hold(r);
  HDC dc = GetDC(r->hWndView);
  FontSelection sel = SelectViewFont(r, dc);
  Bring(r, r->BlockStart[i]);
  int topLine = 0;
  const bool reached = PassRecording(r, dc, &i, &topLine, target, UINT64_MAX);
  r->TopBlock = static_cast<int16_t>(i);
  r->TopLine = static_cast<int16_t>(topLine);
  RestoreFont(dc, sel);
  ReleaseDC(r->hWndView, dc);
  return reached;
}

}  // namespace

void GoToOffset(WPDataStruct* r, DWORD requested) {
  int64_t target = requested;
  if (target > static_cast<int64_t>(r->dwDocEnd)) target = static_cast<int64_t>(r->dwDocEnd) - 200;
  if (target < static_cast<int64_t>(r->dwDocStart)) target = r->dwDocStart;
  if (target == r->dwDocStart) {
    if (r->FirstPage) r->FirstPage(r);
    return;
  }
  // The last recorded entry at or before the target; entry 0 always counts as recorded (it
  // holds dwDocStart, which is 0 for plain text).
  int i = 0;
  while (i < kLastBlock && r->BlockStart[i + 1] != 0 && r->BlockStart[i + 1] <= target) i++;
  // The moving anchor past the index may stand beyond the target: lay out from the entry
  // before it instead.
  if (r->BlockStart[i] > target && i > 0) i--;

  // The document ended before the target: show its last half window.
  if (!LayOutTo(r, i, static_cast<uint64_t>(target))) StepUp(r, r->LastLine / 2);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

void GoToThumb(WPDataStruct* r, int position) {
  if (position == r->VScrollPos) return;
  int64_t span = static_cast<int64_t>(r->dwDocEnd) - 50;
  int64_t target = span * position / kThumbRange + r->dwDocStart;
  if (target < 0) target = 0;
  if (target > 0xFFFFFFFFll) target = 0xFFFFFFFFll;
  GoToOffset(r, static_cast<DWORD>(target));
}

bool Position(WPDataStruct* r, ViewPosition* out) {
  if (out == nullptr || r->NextChar == nullptr || !r->bDataReady) return false;
  *out = ViewPosition{};
  out->kind = POS_LINE;
  out->at = BlockNumber(r, r->TopBlock) * kLinesPerBlock + static_cast<uint64_t>(r->TopLine) + 1;
  return true;
}

void GoToLine(WPDataStruct* r, uint64_t number) {
  if (r->NextChar == nullptr || !r->bDataReady) return;
  const uint64_t wanted = number > 0 ? number - 1 : 0;
  const uint64_t block = wanted / kLinesPerBlock;
  ViewerPrivate& p = Priv(r);
  // Past the index the moving anchor stands at block 8191 + floatDepth: a line before it is
  // reached through the anchor's trail, or by finding the anchor's places again.
  if (block >= static_cast<uint64_t>(kLastBlock) && r->BlockStart[kLastBlock] != 0) {
    const uint64_t anchorBlock = static_cast<uint64_t>(kLastBlock) + p.floatDepth;
    if (block < anchorBlock) {
      const uint64_t back = anchorBlock - block;
      if (back <= static_cast<uint64_t>(p.trailCount)) {
        p.floatDepth -= static_cast<DWORD>(back);
        r->BlockStart[kLastBlock] = TrailBack(p, static_cast<int>(back));
      } else {
        r->BlockStart[kLastBlock] = 0;
        p.floatDepth = 0;
        p.trailCount = 0;
      }
    }
  }
  const int start = LastRecordedAtOrBefore(
      r, static_cast<int>(std::min<uint64_t>(block, static_cast<uint64_t>(kLastBlock))));
  int k = start;
  int topLine = 0;
  if (BlockNumber(r, k) < block) {
    wpf::DocFileHold hold(r);
    HDC dc = GetDC(r->hWndView);
    FontSelection sel = SelectViewFont(r, dc);
    Bring(r, r->BlockStart[k]);
    const bool reached = PassRecording(r, dc, &k, &topLine, UINT64_MAX, block);
    RestoreFont(dc, sel);
    ReleaseDC(r->hWndView, dc);
    if (!reached) {  // the document ends before the line: its last half window
      r->TopBlock = static_cast<int16_t>(k);
      r->TopLine = static_cast<int16_t>(topLine);
      StepUp(r, r->LastLine / 2);
      InvalidateRect(r->hWndView, nullptr, FALSE);
      return;
    }
  }
  topLine = static_cast<int>(wanted % kLinesPerBlock);
  r->TopBlock = static_cast<int16_t>(k);
  r->TopLine = static_cast<int16_t>(topLine);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

// ---- Keys and scroll bars -------------------------------------------------------------------

namespace {

bool AtTop(const WPDataStruct* r) {
  return r->TopLine <= 0 && r->TopBlock == 0;
}
bool AtEnd(const WPDataStruct* r) {
  return WPCurrentPos(r) >= r->dwDocEnd;
}

void Invalidate(WPDataStruct* r) {
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

void SetHThumb(WPDataStruct* r) {
  if (r->bHScroll) SetScrollPos(r->hWndView, SB_HORZ, -r->XOffset, TRUE);
}

// The line `lines` lines above the top of block 8191's moving anchor, when the anchor has
// moved: from the trail, else by a new layout from the entry before it.
void StepBackPastAnchor(WPDataStruct* r, int lines) {
  ViewerPrivate& p = Priv(r);
  if (p.trailCount > 0) {
    r->BlockStart[kLastBlock] = TrailBack(p, 1);
    p.floatDepth--;
    r->TopLine = static_cast<int16_t>(r->TopLine + kLinesPerBlock - lines);
    return;
  }
  // Nothing remembered: find the anchor's line again from the fixed entries, and count back.
  DWORD anchor = r->BlockStart[kLastBlock];
  r->BlockStart[kLastBlock] = 0;
  p.floatDepth = 0;
  // Lay out to the anchor, moving the anchor along (its trail refills on the way).
  LayOutTo(r, LastRecordedAtOrBefore(r, kLastBlock), anchor);
  StepUp(r, lines);
}

}  // namespace

void StepUp(WPDataStruct* r, int lines) {
  if (AtTop(r)) return;
  if (r->TopLine >= lines) {
    r->TopLine = static_cast<int16_t>(r->TopLine - lines);
  } else if (r->TopBlock == kLastBlock && Priv(r).floatDepth > 0) {
    StepBackPastAnchor(r, lines);
  } else if (r->TopBlock > 0) {
    r->TopBlock--;
    r->TopLine = static_cast<int16_t>(r->TopLine + kLinesPerBlock - lines);
  } else {
    r->TopLine = 0;
  }
}

void RepaintNow(WPDataStruct* r) {
  HDC dc = GetDC(r->hWndView);
  PaintWindow(r, dc);
  ReleaseDC(r->hWndView, dc);
}

void KeyDown(WPDataStruct* r, UINT key) {
  switch (key) {
    case VK_DOWN:
      if (AtEnd(r)) return;
      r->TopLine++;
      // Past the index the top line may run beyond 49; the paint moves the anchor on.
      if (r->TopLine == kLinesPerBlock && r->TopBlock < kLastBlock) {
        r->TopBlock++;
        r->TopLine = 0;
      }
      Invalidate(r);
      return;
    case VK_NEXT:
      if (AtEnd(r)) return;
      r->TopLine = static_cast<int16_t>(r->TopLine + r->LastLine);
      if (r->TopLine > kLinesPerBlock - 1 && r->TopBlock < kLastBlock) {
        r->TopBlock++;
        r->TopLine = static_cast<int16_t>(r->TopLine - kLinesPerBlock);
      }
      Invalidate(r);
      return;
    case VK_UP:
      if (AtTop(r)) return;
      StepUp(r, 1);
      Invalidate(r);
      return;
    case VK_PRIOR:
      if (AtTop(r)) return;
      StepUp(r, r->LastLine);
      Invalidate(r);
      return;
    case VK_HOME:
      if (r->FirstPage) r->FirstPage(r);
      return;
    case VK_END:
      PostMessage(r->hWndView, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(kThumbRange, 0));
      return;
    case VK_LEFT:
      if (r->XOffset < 0) r->XOffset = static_cast<int16_t>(std::min(0, r->XOffset + r->CharWidth));
      SetHThumb(r);
      RepaintNow(r);
      return;
    case VK_RIGHT:
      if (r->XOffset > -kHScrollChars * r->CharWidth)
        r->XOffset = static_cast<int16_t>(r->XOffset - r->CharWidth);
      SetHThumb(r);
      RepaintNow(r);
      return;
    default: return;
  }
}

void VScroll(WPDataStruct* r, UINT code, int pos) {
  if (!r->bVScroll) return;
  switch (code) {
    case SB_LINEUP: SendMessage(r->hWndView, WM_KEYDOWN, VK_UP, 0); break;
    case SB_LINEDOWN: SendMessage(r->hWndView, WM_KEYDOWN, VK_DOWN, 0); break;
    case SB_PAGEUP: SendMessage(r->hWndView, WM_KEYDOWN, VK_PRIOR, 0); break;
    case SB_PAGEDOWN: SendMessage(r->hWndView, WM_KEYDOWN, VK_NEXT, 0); break;
    case SB_THUMBPOSITION: {
      HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      GoToThumb(r, std::clamp(pos, 0, kThumbRange));
      SetCursor(old);
      break;
    }
    default: break;
  }
}

void HScroll(WPDataStruct* r, UINT code, int pos) {
  if (!r->bHScroll) return;
  RECT rc = {};
  GetClientRect(r->hWndView, &rc);
  const int page = std::max(1, (rc.right - rc.left) - kHPageChars * r->CharWidth);
  const int limit = -kHScrollChars * r->CharWidth;
  switch (code) {
    case SB_LINELEFT: SendMessage(r->hWndView, WM_KEYDOWN, VK_LEFT, 0); return;
    case SB_LINERIGHT: SendMessage(r->hWndView, WM_KEYDOWN, VK_RIGHT, 0); return;
    case SB_PAGELEFT:
      if (r->XOffset < 0) {
        r->XOffset = static_cast<int16_t>(std::min(0, r->XOffset + page));
        RepaintNow(r);
      }
      break;
    case SB_PAGERIGHT:
      if (r->XOffset > limit) {
        r->XOffset = static_cast<int16_t>(std::max(limit, r->XOffset - page));
        RepaintNow(r);
      }
      break;
    case SB_THUMBPOSITION:
      r->XOffset = static_cast<int16_t>(-std::clamp(pos, 0, 32767));
      Invalidate(r);
      break;
    default: break;
  }
  SetHThumb(r);
}

}  // namespace wpv
