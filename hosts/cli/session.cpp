#include "session.h"

#include <frame/frame.h>

#include <algorithm>
#include <cstdio>

namespace cli {

Session::Session(Settings settings) : settings_(std::move(settings)) {
  TessSetScreen(settings_.width, settings_.height, settings_.depth);
  host_ = std::make_unique<hostcore::Host>(settings_.host);
  host_->onBox = [this](const hostcore::BoxRecord& box) {
    if (!settings_.quietBoxes)
      std::fprintf(stderr, "tessaline: %s: %s: %s\n", path_.c_str(), box.caption.c_str(),
                   box.text.c_str());
    return IDOK;
  };
}

Session::~Session() {
  if (view_) host_->Destroy(view_);
}

int Session::Open(const std::string& path) {
  path_ = path;
  choice_ = Choose(path, settings_.type);
  if (!choice_.available) {
    std::fprintf(stderr, "tessaline: %s\n", choice_.why.c_str());
    return choice_.detection.readable ? kExitNoViewer : kExitRefused;
  }
  host_->Options() = hostcore::OptionsForType(host_->Options(), choice_.detection.type);
  host_->RefreshFont();
  if (!host_->Load(choice_.viewerLibrary)) {
    std::fprintf(stderr, "tessaline: %s does not load\n", choice_.viewerLibrary.c_str());
    return kExitNoViewer;
  }
  view_ = host_->Create(choice_.className.c_str(), settings_.width, settings_.height);
  if (!view_) {
    std::fprintf(stderr, "tessaline: the %s window could not be created\n",
                 choice_.className.c_str());
    return kExitRefused;
  }
  std::string open = path;
  if (choice_.detection.type == FT_PICTURE) {
    picture_ = std::make_unique<hostcore::PicturePath>(path, choice_.detection.pictureExtension);
    open = picture_->Path();
  }
  size_t before = BoxCount();
  openResult_ = host_->Open(view_, choice_.detection.type, open);
  host_->Pump();
  if (!hostcore::OpenShown(choice_.className, openResult_)) {
    // Why, unless that is the message box already printed.
    std::string why = host_->RefusalReason();
    if (BoxCount() == before || settings_.quietBoxes || why != host_->Boxes()[before].text)
      std::fprintf(stderr, "tessaline: %s: %s\n", path.c_str(), hostcore::AnsiToUtf8(why).c_str());
    return kExitRefused;
  }
  return StatusAfter(before, kExitOk);
}

LRESULT Session::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = host_->Send(view_, message, wParam, lParam);
  host_->Pump();
  return r;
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

std::string HexColour(COLORREF c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

// True when `s` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ValidUtf8(const std::string& s) {
  static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t more;
    if (c < 0x80)
      more = 0;
    else if ((c >> 5) == 6)
      more = 1;
    else if ((c >> 4) == 14)
      more = 2;
    else if ((c >> 3) == 30)
      more = 3;
    else
      return false;
    if (more > s.size() - i - 1) return false;
    uint32_t cp = more == 0 ? c : c & (0x3Fu >> more);
    for (size_t k = 1; k <= more; k++) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}


std::string JsonString(const std::string& s) {
  // Valid UTF-8 passes as it is; a byte of a string that is not valid UTF-8 is written as the
  // character of the same number (U+0080..U+00FF), and the record then carries the exact bytes
  // in a hexadecimal field beside it (see BatchRecordJson).
  const bool utf8 = ValidUtf8(s);
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          out += u;
        } else {
          out += static_cast<char>(c);
        }
    }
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
