// One file opened in its viewer, as the command-line tool's commands need it.
#pragma once

#include <hostcore/detect.h>
#include <hostcore/host.h>

#include <memory>
#include <string>
#include <vector>

namespace cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoViewer = 3;

struct Settings {
  int type = -1;  // --type, or -1 to detect
  hostcore::HostOptions host;
  int width = 800, height = 600, depth = 24;
  bool quietBoxes = false;  // do not print message boxes (batch children report them)
  int page = -1;            // --page: the page (worksheet) to show after the open, -1 none
  std::string encoding;     // plain text: "cp1252", "cp437" or "utf-8"; empty: guessed
  bool crlf = false;        // copied text keeps CR LF line ends (else LF)
  // Nothing is looked at (copy, text output): the windows of the viewers that copy from the
  // file itself (word processing, archives) are never painted, so no font, glyph or pixel is
  // made for a screen no one sees. The others copy what their paint made, and are painted.
  bool unseen = false;
};

using hostcore::Choose;
using hostcore::ViewerChoice;

class Session {
 public:
  explicit Session(Settings settings);
  ~Session();

  // Detects, loads and opens. Answers an exit status (kExitOk when the viewer answered the open
  // with success and showed no message) and prints the reason on standard error otherwise.
  int Open(const std::string& path);

  hostcore::Host& host() { return *host_; }
  HWND view() const { return view_; }
  const ViewerChoice& choice() const { return choice_; }
  LRESULT openResult() const { return openResult_; }
  const std::string& path() const { return path_; }
  const Settings& settings() const { return settings_; }

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void Pump();
  // How many message boxes the viewer showed so far.
  size_t BoxCount() const { return host_->Boxes().size(); }
  // kExitRefused when a box was shown since `before`, else `status`.
  int StatusAfter(size_t before, int status) const;

  // Repaints the whole client area now, with the text-run log cleared first: afterwards the log
  // holds exactly what the final screen shows.
  void Repaint();

 private:
  Settings settings_;
  std::unique_ptr<hostcore::Host> host_;
  std::unique_ptr<hostcore::PicturePath> picture_;
  ViewerChoice choice_;
  HWND view_ = nullptr;
  LRESULT openResult_ = 0;
  std::string path_;
};

// Warns on standard error when the font face the user named is not on this machine, and names
// the face drawn instead.
void WarnIfFontMissing(const hostcore::HostOptions& options);

// "#rrggbb" of a COLORREF.
std::string HexColour(COLORREF c);
// A JSON string literal of `s`: control characters escaped; a string that is not valid UTF-8
// has its bytes from 0x80 up written as the characters of the same number.
std::string JsonString(const std::string& s);
// True when `s` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ValidUtf8(const std::string& s);

// The text runs drawn in a window, sorted top to bottom, then left to right.
struct Run {
  int x, y;
  COLORREF text, background;
  std::string utf8;
};
std::vector<Run> WindowRuns(HWND hwnd);

}  // namespace cli
