#include "session.h"

#include <frame/frame.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "output.h"

namespace cli {

Session::Session(Settings settings) : settings_(std::move(settings)) {
  TessSetScreen(settings_.width, settings_.height, settings_.depth);
  host_ = std::make_unique<hostcore::Host>(settings_.host);
  host_->onBox = [this](const hostcore::BoxRecord& box) {
    if (!settings_.quietBoxes)
      Errf("tessaline: %s: %s: %s\n", path_.c_str(), box.caption.c_str(), box.text.c_str());
    return IDOK;
  };
}

Session::~Session() {
  if (view_) host_->Destroy(view_);
}

int Session::Open(const std::string& path) {
  path_ = path;
  choice_ = Choose(path, settings_.type);
  // A plain-text file read in a character set the user names: the plain-text filter is told
  // through its environment.
  if (!settings_.encoding.empty()) setenv("TESS_TEXT_ENCODING", settings_.encoding.c_str(), 1);
  if (!choice_.available) {
    Errf("tessaline: %s\n", choice_.why.c_str());
    return choice_.detection.readable ? kExitNoViewer : kExitRefused;
  }
  host_->Options() = hostcore::OptionsForType(host_->Options(), choice_.detection.type);
  host_->RefreshFont();
  if (!host_->Load(choice_.viewerLibrary)) {
    Errf("tessaline: %s: the viewer for %s files is installed but does not load\n", path.c_str(),
         choice_.detection.description.c_str());
    return kExitNoViewer;
  }
  view_ = host_->Create(choice_.className.c_str(), settings_.width, settings_.height);
  if (!view_) {
    Errf("tessaline: %s: the viewer's window could not be made\n", path.c_str());
    return kExitRefused;
  }
  std::string open = path;
  if (choice_.detection.type == FT_PICTURE) {
    picture_ = std::make_unique<hostcore::PicturePath>(path, choice_.detection.pictureExtension);
    open = picture_->Path();
  }
  size_t before = BoxCount();
  openResult_ = host_->Open(view_, choice_.detection.type, open);
  Pump();
  if (!hostcore::OpenShown(choice_.className, openResult_)) {
    // Why, unless that is the message box already printed.
    std::string why = host_->RefusalReason();
    if (BoxCount() == before || settings_.quietBoxes || why != host_->Boxes()[before].text)
      Errf("tessaline: %s: %s\n", path.c_str(), hostcore::AnsiToUtf8(why).c_str());
    return kExitRefused;
  }
  if (settings_.page >= 0 && Send(HM_SHOWPAGE, static_cast<WPARAM>(settings_.page)) == 0) {
    Errf("tessaline: %s: the file has no page %d\n", path.c_str(), settings_.page);
    return kExitRefused;
  }
  return StatusAfter(before, kExitOk);
}

LRESULT Session::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = host_->Send(view_, message, wParam, lParam);
  Pump();
  return r;
}

void Session::Pump() {
  const bool unseen = settings_.unseen && (choice_.className == ViewerClass[FT_TEXT] ||
                                           choice_.className == ViewerClass[FT_ZIP]);
  if (unseen) {
    ValidateRect(host_->Frame(), nullptr);
    if (view_) ValidateRect(view_, nullptr);
  }
  host_->Pump();
}

int Session::StatusAfter(size_t before, int status) const {
  return BoxCount() > before && status == kExitOk ? kExitRefused : status;
}

void Session::Repaint() {
  host_->Pump();
  TessClearTextRuns(view_);
  InvalidateRect(view_, nullptr, TRUE);
  UpdateWindow(view_);
  host_->Pump();
}

void WarnIfFontMissing(const hostcore::HostOptions& options) {
  LOGFONT lf = hostcore::MakeLogFont(options);
  char family[LF_FACESIZE * 4] = {};
  if (TessGetResolvedFontFamily(&lf, family, sizeof family) <= 0) return;
  if (strcasecmp(family, options.fontFace.c_str()) != 0)
    Errf("tessaline: there is no font \"%s\" here; \"%s\" is used instead\n",
         options.fontFace.c_str(), family);
}

std::string HexColour(COLORREF c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

// True when `s` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ValidUtf8(const std::string& s) {
  unsigned cp = 0;
  for (size_t i = 0, n; i < s.size(); i += n)
    if ((n = Utf8Length(std::string_view(s).substr(i), &cp)) == 0) return false;
  return true;
}

std::string JsonString(const std::string& s) {
  // Valid UTF-8 passes as it is but for control characters (C0, DEL, C1), written as \u
  // escapes so that the literal is also safe on a terminal. A byte of a string that is not
  // valid UTF-8 is written as the character of the same number (U+0080..U+00FF), and the
  // record then carries the exact bytes in a hexadecimal field beside it (see BatchRecordJson).
  const bool utf8 = ValidUtf8(s);
  std::string out = "\"";
  auto unicode = [&out](unsigned cp) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    out += buf;
  };
  for (size_t i = 0; i < s.size();) {
    unsigned cp = static_cast<unsigned char>(s[i]);
    size_t len = utf8 ? Utf8Length(std::string_view(s).substr(i), &cp) : 1;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (!utf8 && cp >= 0x80))
          unicode(cp);
        else
          out.append(s, i, len);
    }
    i += len;
  }
  return out + "\"";
}

std::vector<Run> WindowRuns(HWND hwnd) {
  std::vector<Run> runs;
  int n = TessGetTextRunCount(hwnd);
  for (int i = 0; i < n; ++i) {
    TessTextRun r{};
    if (!TessGetTextRun(hwnd, i, &r)) continue;
    std::string text = r.utf8 ? r.utf8 : hostcore::AnsiToUtf8(std::string(r.bytes, r.length));
    runs.push_back(Run{r.bounds.left, r.bounds.top, r.textColour, r.bkColour, text});
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return runs;
}

}  // namespace cli
