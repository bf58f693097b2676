// The test host: loads a viewer library, makes a parent window that answers the viewers'
// questions as the test configures, records every message sent to it and every message box,
// drives the mouse and keys through the platform's input hooks, and pumps the queue.
//
//   TestHost host;
//   host.Load("ZKWPPAR.DLL");
//   HWND v = host.Create("ZOKWPRO", 640, 480);
//   LRESULT r = host.Open(v, FT_TEXT, path);
//   host.Pump();
//   EXPECT_EQ(host.Sent(HM_SELCHANGED).size(), 1u);
//   EXPECT_TRUE(host.Boxes().empty());
#pragma once

#include <frame/frame.h>
#include <hostcore/host.h>

#include <string>
#include <vector>

namespace testhost {

using hostcore::BoxRecord;
using hostcore::HostOptions;
using hostcore::SentMessage;

class TestHost : public hostcore::Host {
 public:
  // Sets up the screen (width x height at `depth` bits) before the frame is made.
  explicit TestHost(HostOptions options = {}, int screenWidth = 1024, int screenHeight = 768,
                    int depth = 24);
  ~TestHost();

  // Loads a library and fails the running test (ADD_FAILURE-free: answers NULL) when it is
  // missing; Available tells beforehand, so a test can skip.
  static bool Available(const std::string& library) { return hostcore::LibraryAvailable(library); }

  // Answers the host gives from now on.
  void SetColours(COLORREF text, COLORREF background) {
    Options().textColour = text;
    Options().backgroundColour = background;
  }
  void SetOptions(bool hscroll, bool vscroll, bool select) {
    Options().allowHScroll = hscroll;
    Options().allowVScroll = vscroll;
    Options().allowSelect = select;
  }

  // The host messages by name.
  LRESULT Copy(HWND v) { return Send(v, HM_COPY); }
  LRESULT SelectAll(HWND v) { return Send(v, HM_SELECTALL); }
  LRESULT Find(HWND v, const std::string& text, bool matchCase = false);
  LRESULT GoTo(HWND v, LPARAM where) { return Send(v, HM_GOTO, 0, where); }
  LRESULT Zoom(HWND v, int factor) { return Send(v, HM_ZOOM, ZOOM_1 + factor - 1); }
  LRESULT Wrap(HWND v, bool on) { return Send(v, HM_SETWRAP, on ? 1 : 0); }
  // 1047 on a fresh printer DC that writes `pdfPath` (empty: record only); answers the job id.
  int Print(HWND v, const std::string& pdfPath, bool selection = false, int paper = TESS_PAPER_A4);

  // The clipboard's text (CF_TEXT, up to its NUL); empty when none.
  std::string ClipboardText() const;
  // Input (Click, MouseDown, MouseMove, MouseUp, Drag, Key) comes from hostcore::Host.

  // Text runs the viewer drew since the last ClearRuns, in order.
  std::vector<std::string> Runs(HWND v) const;
  void ClearRuns(HWND v) { TessClearTextRuns(v); }

  // The viewer's client area as it shows now, saved as PNG.
  bool SavePng(HWND v, const std::string& path) const {
    return TessSaveWindowPNG(v, path.c_str()) != 0;
  }
};

}  // namespace testhost
