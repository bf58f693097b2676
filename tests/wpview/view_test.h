// A viewer record driven without a window: the plain-text filter's entry points bound
// directly, a memory DC with a bitmap as the client area.
#pragma once

#include <string>
#include <vector>

#include "wp_stream.h"
#include "wpview.h"
#include "zka.h"

namespace wptest {

struct View {
  Owned<wpv::ViewRecord> o;
  WPDataStruct* r;
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ oldBm = nullptr;
  HFONT font = nullptr;

  // A fixed-pitch font for the view and for the test's own measurements.
  static LOGFONT FixedFont() {
    LOGFONT lf = {};
    lf.lfHeight = 16;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Courier New");
    return lf;
  }

  View(const std::string& path, bool wrap = false, int type = FT_TEXT, int width = 640,
       int rows = 25)
      : o(path), r(o.r()) {
    r->NextChar = zka::NextChar;
    r->ReadHeader = zka::ReadHeader;
    r->FirstPage = zka::FirstPage;
    r->WordWrap = zka::WordWrap;
    r->LineLength = zka::LineLength;
    r->FileType = static_cast<int16_t>(type);
    r->bWordWrap = wrap;
    r->ReadHeader(r);
    r->FirstPage(r);
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    LOGFONT lf = FixedFont();
    wpv::SetViewFont(lf);
    font = CreateFontIndirect(&lf);
    SelectObject(dc, font);
    r->TextColor = RGB(0, 0, 0);
    r->BkColor = RGB(255, 255, 255);
    TEXTMETRIC tm = {};
    GetTextMetrics(dc, &tm);
    r->CharWidth = static_cast<int16_t>(tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8);
    r->CharHeight = static_cast<int16_t>(tm.tmHeight > 0 ? tm.tmHeight : 16);
    bm = CreateCompatibleBitmap(screen, width, rows * r->CharHeight);
    ReleaseDC(nullptr, screen);
    oldBm = SelectObject(dc, bm);
    r->WrapWidth = static_cast<int16_t>(width - 10);
    r->LastLine = static_cast<int16_t>(rows - 1);
  }
  ~View() {
    SelectObject(dc, oldBm);
    DeleteObject(bm);
    DeleteDC(dc);
    DeleteObject(font);
  }
  void Paint() { wpv::PaintWindow(r, dc); }
  // The lines laid out from the current position to the end, without drawing.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    wpv::Line line;
    bool more = true;
    while (more) {
      more = wpv::LayOutLine(r, dc, &line);
      out.emplace_back(line.text, line.count);
    }
    return out;
  }
};

}  // namespace wptest
