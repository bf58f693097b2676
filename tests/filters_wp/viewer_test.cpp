// The three filters under the word-processing viewer's own layout, painting and select-all +
// copy, as `tessaline text` and `render` use them: every sample document is painted, laid out
// to its end with the viewer's wrapping (forced on for Word, off for WordPerfect), and copied;
// the copy is the filter's stream, and the wrapped lines hold every character exactly once.
#include <gtest/gtest.h>

#include <filesystem>

#include "testenv.h"
#include "wpfixture.h"
#include "wpview.h"
#include "zkwd.h"
#include "zkwp.h"
#include "zkwp6.h"

namespace fs = std::filesystem;

namespace {

struct Bind {
  const char* dir;
  int type;
  bool wrap;  // the viewer forces the wrap setting by type
  NextCharProc next;
  ReadHeaderProc header;
  FirstPageProc first;
  WordWrapProc wordWrap;
  LineLengthProc lineLength;
};
const Bind kBinds[] = {
    {"wp5", FT_WP5, false, zkwp::NextChar, zkwp::ReadHeader, zkwp::FirstPage, zkwp::WordWrap,
     zkwp::LineLength},
    {"wp6", FT_WP6, false, zkwp6::NextChar, zkwp6::ReadHeader, zkwp6::FirstPage, zkwp6::WordWrap,
     zkwp6::LineLength},
    {"word", FT_WORD, true, zkwd::NextChar, zkwd::ReadHeader, zkwd::FirstPage, zkwd::WordWrap,
     zkwd::LineLength},
};

struct Viewer {
  std::unique_ptr<wpv::ViewRecord> rec = std::make_unique<wpv::ViewRecord>();
  std::unique_ptr<BYTE[]> buf = std::make_unique<BYTE[]>(kDZBufSize);
  WPDataStruct* r = &rec->d;
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ oldBm = nullptr;

  Viewer(const Bind& b, const std::string& path) {
    std::memset(static_cast<void*>(rec.get()), 0, sizeof(wpv::ViewRecord));
    r->DZBuf = r->DZBufa = buf.get();
    r->DZBufb = buf.get() + kDZHalf;
    std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", path.c_str());
    r->Zoom = 1;
    r->NextChar = b.next;
    r->ReadHeader = b.header;
    r->FirstPage = b.first;
    r->WordWrap = b.wordWrap;
    r->LineLength = b.lineLength;
    r->FileType = static_cast<int16_t>(b.type);
    r->bWordWrap = b.wrap;
    LOGFONT lf = {};
    lf.lfHeight = 16;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
    wpv::SetViewFont(lf);
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, 640, 25 * 16);
    ReleaseDC(nullptr, screen);
    oldBm = SelectObject(dc, bm);
    r->TextColor = RGB(0, 0, 0);
    r->BkColor = RGB(255, 255, 255);
    r->CharWidth = 7;
    r->CharHeight = 16;
    r->WrapWidth = static_cast<int16_t>(65 * r->CharWidth);  // every type but plain text
    r->LastLine = 24;
  }
  ~Viewer() {
    SelectObject(dc, oldBm);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

TEST(Viewer, SamplesLayOutPaintAndCopy) {
  int files = 0;
  int wrapped = 0;  // Word documents whose layout broke lines at the wrap width
  for (const Bind& b : kBinds) {
    fs::path root = fs::path(testenv::Corpus()) / b.dir;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || e.path().string().size() >= kViewFileChars) continue;
      const std::string path = e.path().string();
      Viewer v(b, path);
      WPDataStruct* r = v.r;
      if (r->ReadHeader(r) == 0) continue;  // the refusals are the corpus test's business
      r->FirstPage(r);
      files++;
      // The stream as the filter gives it.
      std::string stream = wptest::Drain(r, r->NextChar);
      // The viewer's lines, wrapped as the type says, hold the same characters in order.
      r->FirstPage(r);
      wpv::FontSelection sel = wpv::SelectViewFont(r, v.dc, false);
      std::string laid;
      wpv::Line line;
      size_t lines = 0;
      for (bool more = true; more && lines < 2000000; lines++) {
        more = wpv::LayOutLine(r, v.dc, &line);
        laid.append(line.text, line.count);
      }
      wpv::RestoreFont(v.dc, sel);
      std::string chars;
      size_t lineEnds = 0;
      for (char c : stream) {
        if (c != '\n')
          chars += c;
        else
          lineEnds++;
      }
      EXPECT_EQ(laid, chars) << path;
      if (b.wrap && chars.size() > 2000) wrapped += lines - 1 > lineEnds ? 1 : 0;
      // Painting from the top, then select all + copy: the stream with CR LF line ends, a
      // final line end left out.
      r->FirstPage(r);
      wpv::PaintWindow(r, v.dc);
      wpv::SelectAll(r);
      std::string out(2 * stream.size() + 1100, '\0');
      uint64_t len = 0;
      ASSERT_TRUE(wpv::ExtractSelection(r, out.data(), out.size(), &len)) << path;
      out.resize(len);
      std::string expect;
      for (char c : stream) expect += c == '\n' ? std::string("\r\n") : std::string(1, c);
      if (expect.size() >= 2 && expect.compare(expect.size() - 2, 2, "\r\n") == 0)
        expect.resize(expect.size() - 2);
      EXPECT_EQ(out, expect) << path;
    }
  }
  EXPECT_GE(files, 30);
  EXPECT_GE(wrapped, 3);
}

}  // namespace
