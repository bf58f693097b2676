// Selection, copy, find, printing, zoom, font and wrap settings.
#include <tess/hooks.h>
#include <wpview/wpbuffer.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "wpview.h"

namespace wpv {
namespace {

// What a failed copy says: the busy clipboard has its own literal; a block that cannot be
// allocated says nothing.
const frame::ClipboardWords kClipWords = {MsgBox,
                                          {IDS_ERROR, nullptr},
                                          {0, "Clipboard in use, try again later."},
                                          {0, nullptr},
                                          {IDS_CLIPREFUSED_WP, nullptr}};

DWORD Pos32(const WPDataStruct* r) {
  uint64_t p = WPCurrentPos(r);
  return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(p);
}

bool Bring(WPDataStruct* r, DWORD offset) {
  return wpf::BringIntoBuffer(r, offset, false);
}

// A point's offset: from its line's start, Col + 1 characters on.
void PointOffset(WPDataStruct* r, MarkPoint* m) {
  Bring(r, m->dwLineStart);
  for (int i = 0; i <= m->Col; i++) {
    r->uCurrOffset++;
    if (r->NextChar(r) == WP_ENDOFTEXT) break;
  }
  m->dwOffset = Pos32(r);
}

// The two points of the selection ordered by offset.
void Ordered(WPDataStruct* r, MarkPoint* s, MarkPoint* e) {
  *s = r->MarkBegin;
  *e = r->MarkEnd;
  if (e->dwOffset < s->dwOffset) std::swap(*s, *e);
}

// The UTF-16 unit(s) of Unicode character `cp` (U+FFFD for what is not a character).
void PutUtf16(WideText* out, DWORD cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x10000) {
    out->Push(static_cast<uint16_t>(cp));
    return;
  }
  cp -= 0x10000;
  out->Push(static_cast<uint16_t>(0xD800 | (cp >> 10)));
  out->Push(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
}

// A byte of the copied text as the Unicode character it reads as (the codes Windows-1252
// leaves undefined as U+FFFD).
DWORD AnsiUnicode(BYTE b) {
  if (b < 0x80) return b;
  DWORD cp = TessCharToUnicode(ANSI_CHARSET, b);
  return cp < 0xA0 ? 0xFFFD : cp;
}

// Appends the stream's codes to a bounded text: line ends as CR LF. With `wide`, the same text
// is kept as UTF-16 too, but only from the first character the filter names beyond its code
// (then what came before is converted): until then the bytes say everything.
struct TextOut {
  char* out;
  uint64_t capacity;
  WideText* wide = nullptr;
  uint64_t length = 0;
  bool overflow = false;
  bool lastWasLineEnd = false;
  void Put(int16_t c, const DWORD* unicode = nullptr) {
    if (c == WP_LINEEND) {
      if (length + 2 > capacity) {
        overflow = true;
        return;
      }
      out[length++] = '\r';
      out[length++] = '\n';
      lastWasLineEnd = true;
      if (wide && !wide->Empty()) {
        wide->Push('\r');
        wide->Push('\n');
      }
      return;
    }
    if (length + 1 > capacity) {
      overflow = true;
      return;
    }
    out[length++] = static_cast<char>(c & 0xFF);
    lastWasLineEnd = false;
    const bool named = unicode != nullptr && unicode[0] != 0;
    if (wide == nullptr || (!named && wide->Empty())) return;
    if (wide->Empty())
      for (uint64_t i = 0; i + 1 < length; i++)
        PutUtf16(wide, AnsiUnicode(static_cast<BYTE>(out[i])));
    if (!named) {
      PutUtf16(wide, AnsiUnicode(static_cast<BYTE>(c & 0xFF)));
      return;
    }
    for (int i = 0; i < kCharUnicodeMax && unicode[i] != 0; i++) PutUtf16(wide, unicode[i]);
  }
  void DropLineEnd() {
    length -= 2;
    if (wide && !wide->Empty()) wide->Shorten(2);
  }
};

// The filter's next code, and what it names the character as (0: the code itself).
int16_t NextNamed(WPDataStruct* r) {
  r->CharUnicode[0] = 0;
  return r->NextChar(r);
}

bool MatchChar(char a, char b, bool matchCase) {
  if (matchCase) return a == b;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return up(a) == up(b);
}

}  // namespace

// ---- Hit test and mouse selection -----------------------------------------------------------

int HitTest(HDC dc, int x, const char* text, int count) {
  int i = 0;
  int p = 0;
  for (; i < count && i < kMaxLineChars + 1 && text[i] != '\0'; i++) {
    int w = LOWORD(GetTabbedTextExtent(dc, text, i + 1, 0, nullptr));
    if (w >= x) return std::min(x >= p + (w - p) / 2 ? i + 1 : i, count);
    p = w;
  }
  return std::min(i, count);
}

void MouseSelect(WPDataStruct* r, int x, int y) {
  if (r->NextChar == nullptr || !r->bDataReady) return;
  const HWND hwnd = r->hWndView;
  int row = std::clamp(y / std::max<int>(r->CharHeight, 1), 0, static_cast<int>(r->LastLine));
  HDC dc = GetDC(hwnd);
  r->bMarked = 1;
  Bring(r, r->LineStart[row]);
  r->MarkBegin.X = static_cast<int16_t>(x - r->XOffset);
  r->MarkBegin.dwLineStart = r->LineStart[row];
  r->MarkBegin.Col = 0;
  r->MarkEnd = r->MarkBegin;

  RECT rc;
  GetClientRect(hwnd, &rc);
  POINT tl = {rc.left, rc.top}, br = {rc.right, rc.bottom};
  ClientToScreen(hwnd, &tl);
  ClientToScreen(hwnd, &br);
  const int width = br.x - tl.x;
  PaintWindow(r, dc);
  PointOffset(r, &r->MarkBegin);

  POINT last;
  GetCursorPos(&last);
  SetCapture(hwnd);
  while (GetAsyncKeyState(VK_LBUTTON) < 0 && !Gone(r)) {
    POINT p;
    GetCursorPos(&p);
    int rowNow;
    if (p.x >= br.x) {
      r->MarkEnd.X = static_cast<int16_t>(width - r->XOffset);
      SendMessage(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
    } else if (p.x <= tl.x) {
      r->MarkEnd.X = static_cast<int16_t>(0 - r->XOffset);
      SendMessage(hwnd, WM_KEYDOWN, VK_LEFT, 0);
    } else {
      r->MarkEnd.X = static_cast<int16_t>(p.x - tl.x - r->XOffset);
    }
    if (p.y >= br.y) {
      rowNow = r->LastLine;
      SendMessage(hwnd, WM_KEYDOWN, VK_DOWN, 0);
    } else if (p.y <= tl.y) {
      rowNow = 0;
      SendMessage(hwnd, WM_KEYDOWN, VK_UP, 0);
    } else {
      rowNow = (p.y - tl.y) / std::max<int>(r->CharHeight, 1);
    }
    rowNow = std::clamp(rowNow, 0, static_cast<int>(r->LastLine));
    r->MarkEnd.dwLineStart = r->LineStart[rowNow];
    if (p.x != last.x || p.y != last.y) {
      PaintWindow(r, dc);
      last = p;
    }
    frame::DrainMessages();
  }
  if (Gone(r)) {  // destroyed while dragging: nothing more is drawn or told
    ReleaseCapture();
    ReleaseDC(hwnd, dc);
    return;
  }
  PointOffset(r, &r->MarkEnd);
  r->bMarked = (r->MarkBegin.dwOffset != r->MarkEnd.dwOffset || r->MarkBegin.X != r->MarkEnd.X);
  AskHostWith(r, HM_SELCHANGED, r->bMarked);
  ReleaseCapture();
  PaintWindow(r, dc);
  ReleaseDC(hwnd, dc);
}

void SelectAll(WPDataStruct* r) {
  r->bMarked = 1;
  r->MarkBegin.dwLineStart = r->MarkBegin.dwOffset = r->dwDocStart;
  r->MarkBegin.Col = 0;
  r->MarkBegin.X = 0;
  // The whole text: the end point stands at the end of the document, so nothing of the last
  // line is left out (a final line end is dropped by the copy).
  r->MarkEnd.dwLineStart = r->MarkEnd.dwOffset = r->dwDocEnd;
  r->MarkEnd.Col = 0;
  AskHostWith(r, HM_SELCHANGED, 1);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

// ---- Copy -----------------------------------------------------------------------------------

bool ExtractSelection(WPDataStruct* r, char* out, uint64_t capacity, uint64_t* length,
                      WideText* wide) {
  TextOut t{out, capacity, wide};
  if (wide) wide->Clear();
  *length = 0;
  if (r->NextChar == nullptr) return false;
  wpf::DocFileHold hold(r);
  MarkPoint s, e;
  Ordered(r, &s, &e);
  Bring(r, s.dwLineStart);
  bool ended = false;
  for (int i = 0; i < s.Col; i++) {
    if (r->NextChar(r) == WP_ENDOFTEXT) {
      ended = true;
      break;
    }
    r->uCurrOffset++;
  }
  while (!ended) {
    int16_t c = NextNamed(r);
    if (c == WP_ENDOFTEXT) {
      ended = true;
      break;
    }
    if (WPCurrentPos(r) >= e.dwLineStart) break;
    t.Put(c, r->CharUnicode);
    r->uCurrOffset++;
    if (t.overflow) return false;
  }
  int more = e.Col;
  if (s.dwLineStart == e.dwLineStart) more -= s.Col;
  for (int i = 0; !ended && i < more; i++) {
    int16_t c = NextNamed(r);
    if (c == WP_ENDOFTEXT) {
      ended = true;
      break;
    }
    t.Put(c, r->CharUnicode);
    r->uCurrOffset++;
    if (t.overflow) return false;
  }
  // A selection that runs to the end of the text leaves out the text's final line end.
  if (e.dwLineStart >= r->dwDocEnd && t.lastWasLineEnd && t.length >= 2) t.DropLineEnd();
  *length = t.length;
  return true;
}

void Copy(WPDataStruct* r) {
  if (!r->bMarked || r->NextChar == nullptr) return;
  MarkPoint s, e;
  Ordered(r, &s, &e);
  // Room for every character as a line end (two bytes), the characters of the two lines'
  // columns beyond the offsets, and the NUL.
  uint64_t n = static_cast<uint64_t>(e.dwOffset - s.dwOffset) + 1 + 2 * kMaxLineChars;
  if (e.dwLineStart >= r->dwDocEnd)
    n = static_cast<uint64_t>(r->dwDocEnd - std::min(s.dwLineStart, r->dwDocEnd)) + 1;
  uint64_t size = 2 * n + 1;
  if (size > 0xFFFFFFFFu) return;  // beyond what one block can hold: nothing is copied
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size));
  if (h == nullptr) return;
  char* p = static_cast<char*>(GlobalLock(h));
  uint64_t len = 0;
  WideText wide;  // stays empty unless a character is beyond the bytes
  if (p == nullptr || !ExtractSelection(r, p, size - 1, &len, &wide)) {
    if (p) GlobalUnlock(h);
    GlobalFree(h);
    return;
  }
  p[len] = '\0';
  GlobalUnlock(h);
  // Beside CF_TEXT, the characters the filter named as UTF-16; a copy without them (or whose
  // block could not grow) is CF_TEXT alone, which then says the same or its stand-ins.
  HGLOBAL hw = wide.Release();
  frame::PutOnClipboard(r->hWndView, CF_TEXT, h, kClipWords, CF_UNICODETEXT, hw);
}

void WideText::Push(uint16_t unit) {
  if (failed_) return;
  if (size_ + 1 >= capacity_) {  // room for the unit and the final 0
    const size_t want = std::max<size_t>(4096, capacity_ + capacity_ / 4);
    if (h_) GlobalUnlock(h_);
    HGLOBAL grown = nullptr;
    if (want < 0x7FFFFFFFu)
      grown = h_ ? GlobalReAlloc(h_, static_cast<DWORD>(2 * want), GMEM_MOVEABLE)
                 : GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(2 * want));
    if (grown) h_ = grown;
    p_ = h_ ? static_cast<uint16_t*>(GlobalLock(h_)) : nullptr;  // locked again either way
    if (grown == nullptr || p_ == nullptr) {
      Clear();
      failed_ = true;
      return;
    }
    capacity_ = want;
  }
  p_[size_++] = unit;
}

void WideText::Clear() {
  if (h_) {
    GlobalUnlock(h_);
    GlobalFree(h_);
  }
  h_ = nullptr;
  p_ = nullptr;
  size_ = capacity_ = 0;
  failed_ = false;
}

HGLOBAL WideText::Release() {
  if (h_ == nullptr || size_ == 0) {
    Clear();
    return nullptr;
  }
  p_[size_] = 0;
  GlobalUnlock(h_);
  HGLOBAL h = GlobalReAlloc(h_, static_cast<DWORD>(2 * (size_ + 1)), 0);  // never grows
  if (h == nullptr) h = h_;
  h_ = nullptr;
  p_ = nullptr;
  size_ = capacity_ = 0;
  return h;
}

// ---- Find -----------------------------------------------------------------------------------

namespace {

// Watches the characters the layout takes and finds the search text among them. Every
// character is a candidate start, so an occurrence that begins inside a failed partial match
// (ab in aab) is found.
struct Matcher : CharSink {
  const char* text;
  int len;
  bool matchCase;
  uint64_t lowest;
  std::vector<char> chars;
  std::vector<uint64_t> positions;
  bool found = false;
  uint64_t foundAt = 0;

  void Take(int16_t code, uint64_t pos) override {
    if (found) return;
    chars.push_back(static_cast<char>(code & 0xFF));
    positions.push_back(pos);
    if (static_cast<int>(chars.size()) > len) {
      chars.erase(chars.begin());
      positions.erase(positions.begin());
    }
    if (static_cast<int>(chars.size()) < len || positions.front() < lowest) return;
    for (int i = 0; i < len; i++)
      if (!MatchChar(chars[i], text[i], matchCase)) return;
    found = true;
    foundAt = positions.front();
  }
  void Rewind(uint64_t to) override {
    while (!positions.empty() && positions.back() >= to) {
      positions.pop_back();
      chars.pop_back();
    }
  }
};

}  // namespace

LRESULT Find(WPDataStruct* r, LPCSTR text, bool matchCase) {
  if (text == nullptr || text[0] == '\0') {
    r->szFindStr[0] = '\0';
    return FIND_EMPTY;
  }
  if (r->NextChar == nullptr || !r->bDataReady) return FIND_NOTFOUND;
  // A longer text is cut to what the record holds.
  char t[kFindStrChars];
  std::strncpy(t, text, kFindStrChars - 1);
  t[kFindStrChars - 1] = '\0';

  const int16_t savedBlock = r->TopBlock, savedLine = r->TopLine;
  const bool isNew = std::strcmp(t, r->szFindStr) != 0;
  uint64_t lowest;
  if (isNew) {
    std::memcpy(r->szFindStr, t, sizeof t);
    r->dwFindStart = r->dwFindEnd = 0;
    lowest = r->dwDocStart;
    r->TopBlock = 0;
    r->dwFilePtr = r->dwDocStart;
    r->uCurrOffset = 0;
    HFILE f = wpf::OpenDocFile(r);
    if (f != HFILE_ERROR) {
      wpf::FillBuffer(f, r, false);
      _lclose(f);
    }
  } else {
    lowest = static_cast<uint64_t>(r->dwFindEnd) + 1;
  }

  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  wpf::DocFileHold hold(r);
  HDC dc = GetDC(r->hWndView);
  FontSelection sel = SelectViewFont(r, dc);
  int block = r->TopBlock;
  while (block > 0 && r->BlockStart[block] == 0) block--;
  Bring(r, r->BlockStart[block]);
  int topLine = 0;
  Matcher m;
  m.text = r->szFindStr;
  m.len = static_cast<int>(std::strlen(r->szFindStr));
  m.matchCase = matchCase;
  m.lowest = lowest;
  Line line;
  for (;;) {
    bool more = LayOutLine(r, dc, &line, false, &m);
    if (m.found || !more) break;
    if (++topLine == kLinesPerBlock) {
      AdvanceBlock(r, &block, Pos32(r));
      topLine = 0;
    }
  }
  RestoreFont(dc, sel);
  ReleaseDC(r->hWndView, dc);
  SetCursor(old);

  if (!m.found) {
    r->TopBlock = savedBlock;
    r->TopLine = savedLine;
    if (isNew) return FIND_NOTFOUND;
    r->szFindStr[0] = '\0';
    return FIND_NOFURTHER;
  }
  r->TopBlock = static_cast<int16_t>(block);
  r->TopLine = static_cast<int16_t>(topLine);
  r->dwFindStart = static_cast<DWORD>(m.foundAt);
  r->dwFindEnd = static_cast<DWORD>(m.foundAt + m.len - 1);
  if (r->bHScroll) SetScrollPos(r->hWndView, SB_HORZ, -r->XOffset, TRUE);
  if (r->bVScroll) GoToOffset(r, r->dwFindStart);
  // Set after the view has moved: moving the buffer there clears the highlight.
  r->bFound = 1;
  StepUp(r, 1);
  InvalidateRect(r->hWndView, nullptr, FALSE);
  return FIND_FOUND;
}

// ---- Print ----------------------------------------------------------------------------------

void Print(WPDataStruct* r, WPARAM what, const PRINTDLG* pd) {
  HDC dc = pd ? pd->hDC : nullptr;
  if (dc == nullptr) return;
  MarkPoint s, e;
  if (what == PRINT_ALL) {
    s = MarkPoint{r->dwDocStart, r->dwDocStart, 0, 0};
    // Everything, the last character included.
    e = MarkPoint{r->dwDocEnd, r->dwDocEnd, 0, 0};
  } else if (r->bMarked) {
    Ordered(r, &s, &e);
  } else {
    DeleteDC(dc);
    return;
  }
  if (r->NextChar == nullptr) {
    DeleteDC(dc);
    return;
  }
  const DWORD remembered = Pos32(r);
  {
    frame::PrintJob job(r->hWndView, r, &r->printflag, dc, r->ViewFile);
    Bring(r, s.dwLineStart);
    const int pageWidth = GetDeviceCaps(dc, HORZRES);
    const int pageHeight = GetDeviceCaps(dc, VERTRES);
    if (job.Started()) {
      DWORD space = GetTextExtent(dc, " ", 1);
      const int w0 = LOWORD(space);
      const int h = std::max<int>(HIWORD(space), 1);
      char text[kPrintLineChars + 1];
      int count = 0;
      int y = 0;
      auto printLine = [&]() {
        if (y >= pageHeight - h) {
          DWORD at = Pos32(r);
          job.NewPage();
          y = 0;
          Bring(r, at);  // other windows may have moved the buffer meanwhile
        }
        text[count] = '\0';
        if (r->FileType == FT_OEMTEXT) AnsiToOem(text, text);
        TabbedTextOut(dc, 0, y, text, count, 0, nullptr, 0);
        y += h;
        count = 0;
      };
      // The range ends at column E.Col of E's line; before it, S.Col characters of S's line are
      // passed over.
      Bring(r, e.dwLineStart);
      for (int i = 0; i < e.Col && r->NextChar(r) != WP_ENDOFTEXT; i++) r->uCurrOffset++;
      const uint64_t endPos = e.dwLineStart >= r->dwDocEnd ? UINT64_MAX : WPCurrentPos(r);
      Bring(r, s.dwLineStart);
      for (int i = 0; i < s.Col && r->NextChar(r) != WP_ENDOFTEXT; i++) r->uCurrOffset++;
      for (;;) {
        if (!job.Going()) break;
        int16_t c = r->NextChar(r);
        if (c == WP_ENDOFTEXT || WPCurrentPos(r) >= endPos) break;
        if (c == WP_LINEEND) {
          r->uCurrOffset++;
          printLine();
          continue;
        }
        if (count >= kPrintLineChars) {
          printLine();  // a line of 299 characters is printed as it is; c begins the next
          continue;
        }
        text[count++] = static_cast<char>(c & 0xFF);
        int width = LOWORD(GetTabbedTextExtent(dc, text, count, 0, nullptr));
        if (width >= pageWidth - w0 && r->WordWrap) {
          const uint64_t before = WPCurrentPos(r);
          int16_t kept = static_cast<int16_t>(count);
          r->WordWrap(r, &kept);
          if (kept == count && WPCurrentPos(r) == before) {
            // No break: the character that did not fit begins the next line (unless it is
            // alone on the line: then it is printed there).
            if (count > 1)
              count--;
            else
              r->uCurrOffset++;
          } else {
            count = std::clamp<int>(kept, 0, kPrintLineChars);
          }
          printLine();
          continue;
        }
        r->uCurrOffset++;
      }
      if (job.Going() && count > 0) printLine();
    }
  }  // the job ends its document here, or aborts it when cancelled or the window went away
  Bring(r, remembered);
}

// ---- Zoom, font, wrap -----------------------------------------------------------------------

void Zoom(WPDataStruct* r, WPARAM factor) {
  if (factor >= ZOOM_1 && factor <= ZOOM_5) r->Zoom = static_cast<int16_t>(factor - ZOOM_1 + 1);
  r->XOffset = 0;
  // The host's font at this zoom; a host without a font leaves the font as it was.
  frame::FetchZoomedHostFont(r->hWndView, &ViewFont(), r->Zoom, false);
  TakeFontMetrics(r);
  SetLayoutParams(r);
  InvalidateRect(r->hWndView, nullptr, TRUE);
  SetLastLine(r);
}

void SetFont(WPDataStruct* r, const LOGFONT* lf) {
  if (lf != nullptr) {
    SetViewFont(*lf);
    frame::ZoomFont(&ViewFont(), r->Zoom, true);
  }
  TakeFontMetrics(r);
  SetLayoutParams(r);
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

void SetWrap(WPDataStruct* r, WPARAM wrap) {
  int16_t w = static_cast<int16_t>(wrap);
  if (w != r->bWordWrap) {
    r->bWordWrap = w;
    if (r->bHScroll) ShowScrollBar(r->hWndView, SB_HORZ, w == 0);
  }
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

}  // namespace wpv
