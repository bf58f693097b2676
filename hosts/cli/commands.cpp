#include "commands.h"

#include <dbview/dbdata.h>
#include <frame/frame.h>
#include <glob.h>
#include <sys/stat.h>
#include <tess/bytes.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "core/graph.h"
#include "image_out.h"
#include "output.h"

namespace cli {

int Usage(const std::string& message) {
  Errf("tessaline: %s\nTry 'tessaline --help'.\n", message.c_str());
  return kExitUsage;
}

namespace {

bool ToStdout(const std::string& path) {
  return path.empty() || path == "-";
}

void EmptyPlatformClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// Select all and copy; then the clipboard's text (as UTF-8) or picture.
enum class Copied { Nothing, Text, Picture };
// The database viewer copies records only; the tool puts the field names above them, from the
// record the viewer shares with its reader, in the copied text's own line end.
std::string DatabaseHeading(Session& s) {
  const DBDataStruct* r = dbdata::RecordOf(s.view());
  if (r == nullptr || !r->bDataReady || r->NumFields <= 0 || r->NumFields > kDbMaxFields) return {};
  std::string line;
  for (int f = 0; f < r->NumFields; f++) {
    if (f > 0) line += '\t';
    if (r->FileType == FT_DBASE && r->DBFFields != nullptr) {
      const char* name = reinterpret_cast<const char*>(r->DBFFields + 32 * f);
      line.append(name, strnlen(name, 11));
    } else if (r->FieldTable != nullptr) {
      line.append(r->FieldTable[f].Name, strnlen(r->FieldTable[f].Name, kDbFieldNameChars));
    }
  }
  return hostcore::AnsiToUtf8(line) + (s.settings().crlf ? "\r\n" : "\n");
}

// Select all and copy; answers what the clipboard then holds.
Copied CopyAll(Session& s) {
  EmptyPlatformClipboard();
  s.Send(HM_SELECTALL);
  s.Send(HM_COPY);
  if (IsClipboardFormatAvailable(CF_TEXT)) return Copied::Text;
  if (IsClipboardFormatAvailable(CF_BITMAP)) return Copied::Picture;
  return Copied::Nothing;
}

// The clipboard's text handed to `put` as UTF-8 in pieces of 64 K characters, read where the
// viewer left it: a copy of a large text is held once, in the clipboard, and not again by the
// host. The viewers copy ANSI (Windows-1252) bytes, also for type 26: only the screen shows the
// OEM set there. The clipboard's lines end in CR LF as the format defines; on this platform
// they end in LF unless `crlf`. Answers false when there is no text or `put` fails.
bool ClipboardUtf8(bool crlf, const std::function<bool(const std::string&)>& put) {
  if (!OpenClipboard(nullptr)) return false;
  // Text with characters beyond ANSI comes as CF_UNICODETEXT too: that one is read then.
  const bool unicode = IsClipboardFormatAvailable(CF_UNICODETEXT);
  auto h = static_cast<HGLOBAL>(GetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT));
  const void* block = h ? GlobalLock(h) : nullptr;
  bool ok = block != nullptr;
  if (ok) {
    constexpr size_t kPiece = 64 * 1024;  // characters a piece
    if (unicode) {
      const auto* p = static_cast<const uint16_t*>(block);
      const size_t units = GlobalSize(h) / 2;
      size_t length = 0;  // up to its 0 unit, or the block's end when it holds none
      while (length < units && p[length] != 0) length++;
      std::vector<uint16_t> piece;
      for (size_t at = 0; ok && at < length;) {
        size_t end = std::min(length, at + kPiece);
        if (end < length && p[end - 1] >= 0xD800 && p[end - 1] <= 0xDBFF) end++;  // a whole pair
        piece.clear();
        for (size_t i = at; i < end; ++i)
          if (crlf || !(p[i] == '\r' && i + 1 < length && p[i + 1] == '\n')) piece.push_back(p[i]);
        ok = put(hostcore::Utf16ToUtf8(piece.data(), piece.size()));
        at = end;
      }
    } else {
      const auto* p = static_cast<const char*>(block);
      const size_t size = GlobalSize(h);
      const void* nul = size ? std::memchr(p, 0, size) : nullptr;
      const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : size;
      std::string piece;
      for (size_t at = 0; ok && at < length; at += kPiece) {
        const size_t n = std::min(kPiece, length - at);
        piece.clear();
        for (size_t i = at; i < at + n; ++i)
          if (crlf || !(p[i] == '\r' && i + 1 < length && p[i + 1] == '\n')) piece += p[i];
        ok = put(hostcore::AnsiToUtf8(piece));
      }
    }
    GlobalUnlock(h);
  }
  CloseClipboard();
  return ok;
}

Copied SelectAllAndCopy(Session& s, std::string* utf8) {
  utf8->clear();
  const Copied copied = CopyAll(s);
  if (copied == Copied::Text)
    ClipboardUtf8(s.settings().crlf, [utf8](const std::string& piece) {
      *utf8 += piece;
      return true;
    });
  return copied;
}

// The copied text into `out` (begun), a piece at a time after `first`.
bool WriteCopiedText(Session& s, const std::string& first, OutputFile& out, std::string* error) {
  return out.Write(first, error) &&
         ClipboardUtf8(s.settings().crlf,
                       [&](const std::string& piece) { return out.Append(piece, error); }) &&
         out.Commit(error);
}

int KeyCode(const std::string& name) {
  static const struct {
    const char* name;
    int vk;
  } keys[] = {{"up", VK_UP},         {"down", VK_DOWN},    {"left", VK_LEFT},   {"right", VK_RIGHT},
              {"pgup", VK_PRIOR},    {"pageup", VK_PRIOR}, {"prior", VK_PRIOR}, {"pgdn", VK_NEXT},
              {"pagedown", VK_NEXT}, {"next", VK_NEXT},    {"home", VK_HOME},   {"end", VK_END}};
  for (const auto& k : keys)
    if (strcasecmp(k.name, name.c_str()) == 0) return k.vk;
  return 0;
}

// What a search that showed no match means, in words.
const char* FindAnswerText(LRESULT r) {
  switch (r) {
    case FIND_EMPTY: return "there is nothing to search for";
    case FIND_NOTFOUND: return "the text is not there";
    case FIND_NOFURTHER: return "no further match";
    default: return "this viewer cannot search";
  }
}

// Whether the viewer answered a search at all (a viewer without find leaves the message to
// the default procedure, which answers 0).
bool IsFindAnswer(LRESULT r) {
  return r == FIND_EMPTY || r == FIND_NOTFOUND || r == FIND_FOUND || r == FIND_NOFURTHER;
}

// Hex digits to bytes ("de ad" and "DEAD" alike); false for anything else.
bool HexBytes(const std::string& text, std::string* out) {
  std::string digits;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.empty()) return false;
  if (digits.size() % 2) digits += '0';  // as the hex viewer reads an odd count
  out->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
      return false;
    out->push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

// Hex digits as the hex viewer takes them: upper case, no spaces.
std::string HexDigitsForViewer(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The k-th match's position in `haystack` (line and column from 1), as the host counts it.
std::string TextPosition(const std::string& haystack, size_t at) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < at && i < haystack.size(); ++i) {
    if (haystack[i] == '\n') {
      ++line;
      col = 1;
    } else if (haystack[i] != '\r') {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

// ---- view ----------------------------------------------------------------------------------

namespace {

// The text a screen shows, as lines: each run at its column (one column per code point), on
// the line of its place in the client area (an empty line draws no run). `step` is the line
// height, found from the runs when they show it (else kept as it was).
std::vector<std::string> ScreenLines(const std::vector<Run>& runs, int cell, int* step) {
  int smallest = 0;
  for (size_t i = 1; i < runs.size(); ++i) {
    int d = runs[i].y - runs[i - 1].y;
    if (d > 0 && (smallest == 0 || d < smallest)) smallest = d;
  }
  if (smallest) *step = smallest;
  std::vector<std::string> lines;
  if (runs.empty()) return lines;
  const int pitch = std::max(1, *step);
  const int origin = runs[0].y % pitch;
  for (const Run& r : runs) {
    size_t row = static_cast<size_t>(std::max(0, (r.y - origin) / pitch));
    if (row >= lines.size()) lines.resize(row + 1);
    std::string& line = lines[row];
    size_t column = 0;
    for (unsigned char ch : line) column += (ch & 0xC0) != 0x80;
    size_t want = static_cast<size_t>(std::max(0, r.x / cell));
    if (want > column)
      line += std::string(want - column, ' ');
    else if (!line.empty())
      line += ' ';
    line += r.utf8;
  }
  return lines;
}

// How many lines at the start of `next` repeat the end of `shown` (the most that do): a page
// down keeps a line or more of the screen before.
size_t Overlap(const std::vector<std::string>& shown, const std::vector<std::string>& next) {
  for (size_t k = std::min(shown.size(), next.size()); k > 0; --k)
    if (std::equal(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(k),
                   shown.end() - static_cast<std::ptrdiff_t>(k)))
      return k;
  return 0;
}

}  // namespace

int CmdView(const Args& a) {
  Session s(a.settings);
  int status = s.Open(a.positional[0]);
  if (status != kExitOk) return status;
  const int cell = std::max(4, a.settings.host.fontHeight / 2);
  s.Repaint();
  int step = a.settings.host.fontHeight;
  std::vector<std::string> screen = ScreenLines(WindowRuns(s.view()), cell, &step);
  if (screen.empty()) {
    Errf(
        "tessaline: %s: the viewer draws no text: 'tessaline render' saves it as a picture, and "
        "the desktop viewer tessaline-desktop shows it\n",
        a.positional[0].c_str());
    return s.StatusAfter(0, status);
  }
  for (const auto& line : screen) Outf("%s\n", line.c_str());
  // Screen after screen until a page down shows nothing new: the whole document.
  const size_t boxes = s.BoxCount();
  for (long page = 0; page < 10000000L; ++page) {
    SetFocus(s.view());
    TessKeyEvent(VK_NEXT, TRUE);
    TessKeyEvent(VK_NEXT, FALSE);
    s.Pump();
    s.Repaint();
    std::vector<std::string> next = ScreenLines(WindowRuns(s.view()), cell, &step);
    if (next == screen || s.BoxCount() != boxes) break;
    for (size_t i = Overlap(screen, next); i < next.size(); ++i) Outf("%s\n", next[i].c_str());
    screen.swap(next);
  }
  return s.StatusAfter(0, status);
}

// ---- copy ----------------------------------------------------------------------------------

int CmdCopy(const Args& a) {
  Settings unseen = a.settings;
  unseen.unseen = true;
  Session s(unseen);
  int status = s.Open(a.positional[0]);
  if (status != kExitOk) return status;
  std::string error;
  const Copied copied = CopyAll(s);
  // Into an output folder: the file's name with .txt for text, .png for a picture.
  const std::string output =
      a.outDir.empty() ? a.output : a.output + (copied == Copied::Picture ? ".png" : ".txt");
  switch (copied) {
    case Copied::Text: {
      const std::string heading =
          s.choice().className == ViewerClass[FT_DBASE] ? DatabaseHeading(s) : "";
      if (ToStdout(output)) {
        Out(heading);
        ClipboardUtf8(s.settings().crlf, [](const std::string& piece) {
          Out(piece);
          return true;
        });
        break;
      }
      OutputFile out;
      if (!out.Begin(output, a.positional[0], &error) ||
          !WriteCopiedText(s, heading, out, &error)) {
        Errf("tessaline: %s\n", error.c_str());
        return kExitRefused;
      }
      break;
    }
    case Copied::Picture: {
      if (output.empty()) return Usage("the viewer copied a picture: give -o OUT.png");
      OutputFile out;
      if (!out.Begin(output, a.positional[0], &error)) {
        Errf("tessaline: %s\n", error.c_str());
        return kExitRefused;
      }
      const ImageFormat format = output == "-" ? ImageFormat::Png : ImageFormatFor(output);
      if (format == ImageFormat::None)
        return Usage("cannot write a picture as " + output + ": name it " + ImageExtensions());
      if (!WriteClipboardImage(out.TempPath(), format, &error)) {
        Errf("tessaline: cannot write %s: %s\n", output.c_str(), error.c_str());
        return kExitRefused;
      }
      if (!out.Commit(&error)) {
        Errf("tessaline: %s\n", error.c_str());
        return kExitRefused;
      }
      break;
    }
    case Copied::Nothing:
      Errf("tessaline: %s: the viewer copied nothing\n", a.positional[0].c_str());
      return kExitRefused;
  }
  return s.StatusAfter(0, kExitOk);
}

// ---- render --------------------------------------------------------------------------------

int CmdRender(const Args& a) {
  if (a.output.empty()) return Usage("render needs -o OUT.png");
  std::vector<int> keys;
  for (const auto& k : a.keys) {
    int vk = KeyCode(k);
    if (!vk) return Usage("unknown key '" + k + "'");
    keys.push_back(vk);
  }
  if (a.zoom && (a.zoom < 1 || a.zoom > 5)) return Usage("--zoom takes 1 to 5");
  // The target first (a folder or device is refused as such), then its format.
  OutputFile png;
  std::string error;
  if (!png.Begin(a.output, a.positional[0], &error)) {
    Errf("tessaline: %s\n", error.c_str());
    return kExitRefused;
  }
  const ImageFormat format = a.output == "-" ? ImageFormat::Png : ImageFormatFor(a.output);
  if (format == ImageFormat::None)
    return Usage("cannot write " + a.output + ": name it " + ImageExtensions());
  // Without the drawing engine a picture would lack its text: no picture rather than a wrong one
  // (the reason is already on standard error).
  if (!TessDrawingAvailable()) {
    Errf("tessaline: %s: not rendered\n", a.positional[0].c_str());
    return kExitRefused;
  }
  Session s(a.settings);
  int status = s.Open(a.positional[0]);
  if (status != kExitOk) return status;
  if (a.wrap) s.Send(HM_SETWRAP, 1);
  if (a.zoom) s.Send(HM_ZOOM, ZOOM_1 + a.zoom - 1);
  if (a.haveGoto) {
    LPARAM where;
    if (!hostcore::ParseGoto(a.gotoWhere, &where)) return Usage("--goto takes a number or COL,ROW");
    s.Send(HM_GOTO, 0, where);
  }
  if (a.haveFind) {
    std::string find =
        s.choice().className == ViewerClass[FT_HEX] ? HexDigitsForViewer(a.find) : a.find;
    // Only a search that shows nothing is worth a word; the picture shows the match.
    LRESULT r = s.Send(HM_FIND, 0, reinterpret_cast<LPARAM>(find.c_str()));
    if (r != FIND_FOUND) Errf("tessaline: %s: %s\n", a.positional[0].c_str(), FindAnswerText(r));
  }
  for (int vk : keys) {
    SetFocus(s.view());
    TessKeyEvent(vk, TRUE);
    TessKeyEvent(vk, FALSE);
    s.Pump();
  }
  s.Pump();
  if (a.pages) {
    if (!IsDocumentViewer(s.choice().className)) {
      Errf(
          "tessaline: %s: --pages is for documents, sheets, databases, archives and hex; this "
          "is %s\n",
          a.positional[0].c_str(), s.choice().detection.description.c_str());
      return kExitRefused;
    }
    std::string note;
    if (WritePagesImage(s, png.TempPath(), format, &error, &note) != kExitOk) {
      Errf("tessaline: cannot write %s: %s\n", a.output.c_str(), error.c_str());
      return kExitRefused;
    }
    if (!note.empty()) Errf("tessaline: %s: %s\n", a.positional[0].c_str(), note.c_str());
  } else if (!WriteScreenImage(png.TempPath(), format, &error)) {  // borders and bars too
    Errf("tessaline: cannot write %s: %s\n", a.output.c_str(), error.c_str());
    return kExitRefused;
  }
  if (!png.Commit(&error)) {
    Errf("tessaline: %s\n", error.c_str());
    return kExitRefused;
  }
  if (a.runs) {
    s.Repaint();
    for (const Run& r : WindowRuns(s.view()))
      Outf("{\"x\":%d,\"y\":%d,\"color\":\"%s\",\"background\":\"%s\",\"text\":%s}\n", r.x, r.y,
           HexColour(r.text).c_str(), HexColour(r.background).c_str(), JsonString(r.utf8).c_str());
  }
  return s.StatusAfter(0, kExitOk);
}

// ---- print ---------------------------------------------------------------------------------

namespace {

// Runs one print job of the open document on a printer made from `setup` (everything, or the
// selection). Answers whether the job ended as it should: completed, or, for a job of page
// pictures, cancelled by the printer once it had all the pages it draws. `*info` is the job's.
bool RunPrintJob(Session& s, const TessPrinterSetup& setup, bool selection, TessPrintJobInfo* info,
                 std::string* why, int* jobId = nullptr) {
  if (selection) s.Send(HM_SELECTALL);
  HDC dc = TessCreatePrinterDC(&setup);
  if (!dc) {
    *why = "no printer device context";
    return false;
  }
  int job = TessGetPrintJobId(dc);
  if (jobId) *jobId = job;
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = s.host().Frame();
  pd.hDC = dc;
  pd.nCopies = 1;
  s.Send(HM_PRINT, selection ? 0 : PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  *info = TessPrintJobInfo{};
  if (!TessGetPrintJob(job, info)) {
    *why = "the print job is unknown";
    return false;
  }
  if (!info->dcDeleted) DeleteDC(dc);  // a viewer that ignored the message left it to us
  if (info->state != TESS_JOB_COMPLETED &&
      !(info->state == TESS_JOB_ABORTED && info->picturesCut)) {
    static const char* const states[] = {"was not started", "did not end",   "failed",
                                         "was aborted",     "was abandoned", "failed to start"};
    *why = std::string("the print job ") +
           (info->state >= 0 && info->state <= 5 ? states[info->state] : "failed");
    return false;
  }
  return true;
}

// Prints into `pdf`, which replaces its target only when the job has written it whole.
int PrintTo(Session& s, OutputFile& pdf, bool selection, int paper, int marginMm,
            std::string* why) {
  TessPrinterSetup setup{};
  setup.pdfPath = pdf.TempPath().c_str();
  setup.paper = paper;
  setup.marginMm = marginMm;
  TessPrintJobInfo info{};
  if (!RunPrintJob(s, setup, selection, &info, why)) return kExitRefused;
  if (!info.pdfWritten) {
    *why = "the print job ended but its PDF could not be written";
    return kExitRefused;
  }
  return pdf.Commit(why) ? kExitOk : kExitRefused;
}

}  // namespace

bool IsDocumentViewer(const std::string& className) {
  for (FileType t : {FT_TEXT, FT_LOTUS, FT_DBASE, FT_HEX, FT_ZIP})
    if (className == ViewerClass[t]) return true;
  return false;
}

namespace {

// A hex dump as one picture of all its lines (at most kHexImageMostHeight pixels of them): the
// file opened again in a window of the dump's own size, with no scroll bars. A viewer that does
// not tell the dump's size is written as its window shows it.
int WriteHexImage(Session& s, const std::string& path, ImageFormat format, std::string* why,
                  std::string* note) {
  ViewPosition where{};
  if (!s.Send(HM_GETPOSITION, 0, reinterpret_cast<LPARAM>(&where)) || where.wholeWidth <= 0 ||
      where.wholeHeight <= 0) {
    // A viewer that does not tell: its window as it shows it.
    return WriteScreenImage(path, format, why) ? kExitOk : kExitRefused;
  }
  const int width = where.wholeWidth, height = std::min(where.wholeHeight, kHexImageMostHeight);
  Settings whole = s.settings();
  // The window's border takes a little of it: room for that, and the picture is cut to the dump.
  whole.width = width + 64;
  whole.height = height + 64;
  whole.type = s.choice().detection.type;
  whole.quietBoxes = true;
  whole.host.allowHScroll = whole.host.allowVScroll = false;
  Session all(whole);
  if (all.Open(s.path()) != kExitOk) {
    *why = "the file could not be opened again at the dump's size";
    return kExitRefused;
  }
  all.Repaint();
  RECT client{};
  GetClientRect(all.view(), &client);
  const int w = std::min<int>(width, client.right), h = std::min<int>(height, client.bottom);
  HDC screen = GetDC(all.view());
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = picture ? SelectObject(memory, picture) : nullptr;
  const bool copied = picture && BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  if (old) SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(all.view(), screen);
  bool written = copied && WriteBitmapImage(picture, path, format, why);
  if (!copied) *why = "the dump could not be copied from its window";
  if (picture) DeleteObject(picture);
  if (!written) return kExitRefused;
  if (where.wholeHeight > height && note) {
    const uint64_t lines = std::max<uint64_t>((where.count + 15) / 16, 1);
    const uint64_t lineHeight =
        std::max<uint64_t>(static_cast<uint64_t>(where.wholeHeight) / lines, 1);
    const uint64_t shown = std::min<uint64_t>(where.count, height / lineHeight * 16);
    char words[128];
    std::snprintf(words, sizeof words, "only the first %llu of %llu bytes are in the picture",
                  static_cast<unsigned long long>(shown),
                  static_cast<unsigned long long>(where.count));
    *note = words;
  }
  return kExitOk;
}

}  // namespace

int WritePagesImage(Session& s, const std::string& path, ImageFormat format, std::string* why,
                    std::string* note) {
  if (s.choice().className == ViewerClass[FT_HEX]) return WriteHexImage(s, path, format, why, note);
  TessPrinterSetup setup{};
  setup.paper = TESS_PAPER_A4;
  setup.dpi = kPagesDpi;
  setup.marginMm = kDefaultMarginMm;
  setup.pagePictures = kPagesImageMost;
  TessPrintJobInfo info{};
  int job = 0;
  if (!RunPrintJob(s, setup, false, &info, why, &job)) return kExitRefused;
  HBITMAP pages = TessTakePrintedPages(job, kPagesGap);
  if (!pages) {
    *why = "the viewer printed no page";
    return kExitRefused;
  }
  const bool written = WriteBitmapImage(pages, path, format, why);
  DeleteObject(pages);
  if (!written) return kExitRefused;
  if (info.picturesCut && note) {
    char words[96];
    std::snprintf(words, sizeof words, "only the first %d pages are in the picture",
                  kPagesImageMost);
    *note = words;
  }
  return kExitOk;
}

int CmdPrint(const Args& a) {
  if (a.output.empty()) return Usage("print needs -o OUT.pdf");
  int paper;
  if (a.paper == "a4")
    paper = TESS_PAPER_A4;
  else if (a.paper == "letter")
    paper = TESS_PAPER_LETTER;
  else
    return Usage("--paper takes a4 or letter");
  OutputFile pdf;
  std::string why;
  if (!pdf.Begin(a.output, a.positional[0], &why)) {
    Errf("tessaline: %s\n", why.c_str());
    return kExitRefused;
  }
  Session s(a.settings);
  int status = s.Open(a.positional[0]);
  if (status != kExitOk) return status;
  status = PrintTo(s, pdf, a.selection, paper, a.marginMm, &why);
  if (status != kExitOk) Errf("tessaline: %s: %s\n", a.positional[0].c_str(), why.c_str());
  return s.StatusAfter(0, status);
}

// ---- info ----------------------------------------------------------------------------------

int CmdInfo(const Args& a) {
  Session s(a.settings);
  int status = s.Open(a.positional[0]);
  const ViewerChoice& c = s.choice();
  const hostcore::Detection& d = c.detection;
  bool opened = s.view() && status == kExitOk;
  struct Answer {
    const char* key;
    std::string value;  // JSON
    std::string text;
  };
  std::vector<Answer> answers;
  if (opened) {
    if (c.className == ViewerClass[FT_HEX]) {
      auto len = static_cast<DWORD>(s.Send(HM_FILELENGTH));
      answers.push_back({"file_length", std::to_string(len), std::to_string(len) + " bytes"});
    }
    if (c.className == ViewerClass[FT_DBASE]) {
      auto n = static_cast<DWORD>(s.Send(HM_RECORDCOUNT));
      answers.push_back({"records", std::to_string(n), std::to_string(n)});
    }
    if (c.className == ViewerClass[FT_LOTUS]) {
      auto e = static_cast<DWORD>(s.Send(HM_SHEETEXTENT));
      answers.push_back(
          {"extent",
           "{\"last_col\":" + std::to_string(LOWORD(e)) +
               ",\"last_row\":" + std::to_string(HIWORD(e)) + "}",
           "last column " + std::to_string(LOWORD(e)) + ", last row " + std::to_string(HIWORD(e))});
      auto page = static_cast<DWORD>(s.Send(HM_CURRENTPAGE));
      answers.push_back({"current_page", std::to_string(page), std::to_string(page)});
    }
    if (c.className == ViewerClass[FT_PICTURE]) {
      // The picture's own size and depth, read from its header as the viewer reads it.
      const graph::ReaderPair* pair =
          graph::FindReaderPair(("picture." + d.pictureExtension).c_str());
      std::vector<uint8_t> bytes;
      GraphDataStruct gd{};
      if (pair && graph::ReadWholeFile(a.positional[0].c_str(), &bytes) &&
          pair->readInfoFrom(&gd, tess::ByteCursor(bytes.data(), bytes.size()))) {
        answers.push_back({"picture",
                           "{\"width\":" + std::to_string(gd.Width) +
                               ",\"height\":" + std::to_string(gd.Height) +
                               ",\"bits_per_pixel\":" + std::to_string(gd.BitsPerPixel) + "}",
                           std::to_string(gd.Width) + " x " + std::to_string(gd.Height) +
                               " pixels, " + std::to_string(gd.BitsPerPixel) + " bits a pixel"});
      }
    }
    if (c.className == ViewerClass[FT_ZIP]) {
      // The listing holds a line a member.
      std::string listing;
      SelectAllAndCopy(s, &listing);
      size_t members = 0;
      std::istringstream lines(listing);
      for (std::string line; std::getline(lines, line);) members += !line.empty();
      answers.push_back({"members", std::to_string(members), std::to_string(members)});
    }
    if (c.className == ViewerClass[FT_WAV]) sndPlaySound(nullptr, 0);  // opening played it
    auto pages = s.host().Sent(HM_PAGEINFO);
    if (!pages.empty()) {
      auto n = static_cast<unsigned long>(pages.back().wParam);
      answers.push_back({"pages", std::to_string(n), std::to_string(n)});
    }
  }
  // A sound's format, read whether or not it could play here.
  TessSoundFormat sound{};
  if (c.className == ViewerClass[FT_WAV] && TessGetSoundFormat(a.positional[0].c_str(), &sound)) {
    const double seconds = static_cast<double>(sound.frames) / sound.rate;
    std::ostringstream json, text;
    json << "{\"encoding\":" << JsonString(sound.encoding) << ",\"channels\":" << sound.channels
         << ",\"rate\":" << sound.rate << ",\"bits\":" << sound.bits
         << ",\"frames\":" << sound.frames << ",\"seconds\":" << seconds << "}";
    text << sound.encoding << ", " << sound.channels << " channel(s), " << sound.rate << " Hz, "
         << sound.bits << " bits, " << sound.frames << " frames (" << seconds << " s)";
    answers.push_back({"sound", json.str(), text.str()});
  }
  if (a.json) {
    std::ostringstream o;
    o << "{\"file\":" << JsonString(a.positional[0]) << ",\"type\":" << d.type
      << ",\"format\":" << JsonString(d.format) << ",\"description\":" << JsonString(d.description)
      << ",\"mime_type\":" << JsonString(hostcore::MimeType(d))
      << ",\"recognised_by\":" << JsonString(d.reason)
      << ",\"shown\":" << (c.available ? "true" : "false")
      << ",\"opened\":" << (opened ? "true" : "false");
    for (const auto& an : answers) o << ",\"" << an.key << "\":" << an.value;
    o << ",\"messages\":[";
    for (size_t i = 0; i < s.host().Boxes().size(); ++i)
      o << (i ? "," : "") << JsonString(hostcore::AnsiToUtf8(s.host().Boxes()[i].text));
    o << "]}\n";
    Out(o.str());
  } else {
    Outf("file:        %s\n", a.positional[0].c_str());
    Outf("kind:        %s\n", d.description.c_str());
    Outf("format:      %s, type code %d, %s\n", d.format.c_str(), d.type,
         hostcore::MimeType(d).c_str());
    Outf("recognised:  %s\n", d.reason.c_str());
    Outf("shown:       %s\n", opened         ? "yes"
                              : !c.available ? "no: this build has no viewer for it"
                                             : "no: its viewer refused it");
    for (const auto& an : answers) {
      std::string key = an.key;
      std::replace(key.begin(), key.end(), '_', ' ');
      Outf("%-12s %s\n", (key + ":").c_str(), an.text.c_str());
    }
  }
  return s.StatusAfter(0, status);
}

// ---- identify ------------------------------------------------------------------------------

int CmdIdentify(const Args& a) {
  int status = kExitOk;
  std::string json;
  for (const auto& path : a.positional) {
    hostcore::Detection d = hostcore::DetectFile(path);
    // A given type names the format, but the file must still be there to be read.
    if (a.settings.type >= 0 && d.readable) d = hostcore::DescribeType(a.settings.type);
    if (!d.readable) {
      Errf("tessaline: cannot read %s: %s\n", path.c_str(), d.reason.c_str());
      status = kExitRefused;
      continue;
    }
    const std::string mime = hostcore::MimeType(d);
    if (a.json) {
      json += std::string(json.empty() ? "" : ",\n") + "{\"path\":" + JsonString(path) +
              ",\"type\":" + std::to_string(d.type) + ",\"format\":" + JsonString(d.format) +
              ",\"description\":" + JsonString(d.description) +
              ",\"mime_type\":" + JsonString(mime) +
              ",\"shown\":" + (hostcore::CanShow(d.type) ? "true" : "false") +
              ",\"reason\":" + JsonString(d.reason) + "}";
    } else if (a.brief) {
      Outf("%s\n", a.mimeType ? mime.c_str() : d.description.c_str());
    } else if (a.mimeType) {
      Outf("%s: %s\n", path.c_str(), mime.c_str());
    } else {
      Outf("%s: %s [%s, type code %d: %s]\n", path.c_str(), d.description.c_str(), d.format.c_str(),
           d.type, d.reason.c_str());
    }
  }
  if (a.json) Outf("[%s]\n", json.c_str());
  return status;
}

// ---- formats -------------------------------------------------------------------------------

int CmdFormats(const Args& a) {
  std::string json;
  if (!a.json)
    Outf("%-4s %-11s %-6s %-30s %-20s %s\n", "type", "format", "shown", "MIME type", "extensions",
         "what it is");
  for (const hostcore::FormatInfo& f : hostcore::Formats()) {
    const bool shown = hostcore::CanShow(f.type);
    if (a.json) {
      json += std::string(json.empty() ? "" : ",\n") + "{\"type\":" + std::to_string(f.type) +
              ",\"format\":" + JsonString(f.format) +
              ",\"description\":" + JsonString(f.description) +
              ",\"extensions\":" + JsonString(f.extensions) +
              ",\"mime_type\":" + JsonString(f.mimeType) +
              ",\"shown\":" + (shown ? "true" : "false") + "}";
    } else {
      Outf("%-4d %-11s %-6s %-30s %-20s %s\n", f.type, f.format, shown ? "yes" : "no", f.mimeType,
           f.extensions, f.description);
    }
  }
  if (a.json) Outf("[%s]\n", json.c_str());
  return kExitOk;
}

// ---- find ----------------------------------------------------------------------------------

int CmdFind(const Args& a) {
  if (a.positional.size() != 2) return Usage("find needs FILE and TEXT");
  std::string text = a.positional[1];
  Session s(a.settings);
  int status = s.Open(a.positional[0]);
  if (status != kExitOk) return status;
  bool hex = s.choice().className == ViewerClass[FT_HEX];
  // The hex viewer compares upper-case digits only; the host hands them over so.
  if (hex) text = HexDigitsForViewer(text);
  // Where the matches are: for hex the viewer's own answer (HM_FINDOFFSET), so that only the
  // viewer reads the file; otherwise as the host counts them in the copied text (copied
  // first, then the file is opened afresh for the search).
  std::string haystack, needle = text;
  if (hex) {
    if (!text.empty() && !HexBytes(text, &needle)) return Usage("for hex files TEXT is hex digits");
  } else {
    std::string utf8;
    SelectAllAndCopy(s, &utf8);
    hostcore::ClipboardText(&haystack);
    s.host().Open(s.view(), s.choice().detection.type, a.positional[0]);
    s.Pump();
  }
  std::string h = a.matchCase || hex ? haystack : Lower(haystack);
  std::string n = a.matchCase || hex ? needle : Lower(needle);
  size_t from = 0;
  int found = 0;
  for (int i = 0; i < 1000000; ++i) {
    LRESULT r = s.Send(HM_FIND, a.matchCase ? 1 : 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (!IsFindAnswer(r)) {
      Errf("tessaline: %s: %s cannot be searched: its viewer has no find\n",
           a.positional[0].c_str(), s.choice().detection.description.c_str());
      return kExitRefused;
    }
    if (r != FIND_FOUND) {
      // The end of --all is no failure; a first search that shows nothing is.
      if (!found) Errf("tessaline: %s: %s\n", a.positional[0].c_str(), FindAnswerText(r));
      break;
    }
    ++found;
    const LRESULT offset = hex ? s.Send(HM_FINDOFFSET) : FIND_NO_OFFSET;
    size_t at = hex || n.empty() ? std::string::npos : h.find(n, from);
    if (offset != FIND_NO_OFFSET) {
      Outf("offset %lu (0x%lx)\n", static_cast<unsigned long>(offset),
           static_cast<unsigned long>(offset));
    } else if (at != std::string::npos) {
      from = at + 1;
      Outf("%s\n", TextPosition(haystack, at).c_str());
    } else {
      Outf("match %d\n", found);  // shown, though not in the copied text
    }
    if (!a.all) break;
  }
  std::fflush(stdout);
  return s.StatusAfter(0, found ? kExitOk : kExitRefused);
}

// ---- play ----------------------------------------------------------------------------------

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) {
  gInterrupted = 1;
}

std::string Seconds(uint64_t frames, int rate) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", rate > 0 ? static_cast<double>(frames) / rate : 0.0);
  return buf;
}

// Opens the file in the sound viewer, which plays it, and prints the format. Answers the exit
// status; `*playing` tells whether a sound now plays.
int StartPlaying(const Args& a, Session& s, bool* playing) {
  *playing = false;
  // Only a sound is played: anything else fails before a viewer opens it.
  const ViewerChoice c = Choose(a.positional[0], a.settings.type);
  if (!c.detection.readable) {
    Errf("tessaline: cannot read %s: %s\n", a.positional[0].c_str(), c.detection.reason.c_str());
    return kExitRefused;
  }
  if (c.className != ViewerClass[FT_WAV]) {
    Errf("tessaline: %s: not a sound (%s)\n", a.positional[0].c_str(),
         c.detection.description.c_str());
    return kExitRefused;
  }
  int status = s.Open(a.positional[0]);
  if (status != kExitOk) return status == kExitNoViewer ? kExitRefused : status;
  TessSoundState state{};
  TessGetSoundState(&state);
  const TessSoundFormat& f = state.format;
  Outf("%s: %s, %d channel%s, %d Hz, %d bits, %s\n", a.positional[0].c_str(), f.encoding,
       f.channels, f.channels == 1 ? "" : "s", f.rate, f.bits, Seconds(f.frames, f.rate).c_str());
  std::fflush(stdout);
  *playing = true;
  return kExitOk;
}

// Waits for the end of the sound, with a progress line on a terminal; Ctrl-C stops it.
int WaitForTheEnd() {
  gInterrupted = 0;
  auto previous = std::signal(SIGINT, OnInterrupt);
  const bool terminal = isatty(STDOUT_FILENO);
  int status = kExitOk;
  while (!TessWaitSound(100)) {
    if (gInterrupted) {
      sndPlaySound(nullptr, 0);
      TessWaitSound(5000);
      status = 130;
      break;
    }
    if (terminal) {
      TessSoundState st{};
      TessGetSoundState(&st);
      // Numbers only, written as they are: the carriage return redraws the line.
      std::printf("\r  %s of %s", Seconds(st.position, st.format.rate).c_str(),
                  Seconds(st.format.frames, st.format.rate).c_str());
      std::fflush(stdout);
    }
  }
  std::signal(SIGINT, previous);
  if (terminal) std::printf("\r%40s\r", "");
  if (status == 130) Errf("tessaline: stopped\n");
  return status;
}

}  // namespace

int CmdPlay(const Args& a) {
  if (!a.noWait) {
    Session s(a.settings);
    bool playing = false;
    int status = StartPlaying(a, s, &playing);
    return playing ? WaitForTheEnd() : status;
  }
  // Returning at once while the sound plays on: a child process plays it and tells the
  // command its status as soon as the sound has started (or failed to).
  std::fflush(stdout);
  std::fflush(stderr);
  int report[2];
  if (pipe(report) != 0) {
    Errf("tessaline: cannot start the player: %s\n", std::strerror(errno));
    return kExitRefused;
  }
  pid_t child = fork();
  if (child < 0) {
    Errf("tessaline: cannot start the player: %s\n", std::strerror(errno));
    return kExitRefused;
  }
  if (child == 0) {
    close(report[0]);
    Session s(a.settings);
    bool playing = false;
    const unsigned char status = static_cast<unsigned char>(StartPlaying(a, s, &playing));
    std::fflush(stdout);
    std::fflush(stderr);
    ssize_t written = write(report[1], &status, 1);
    (void)written;
    close(report[1]);
    if (playing)
      while (!TessWaitSound(1000)) {
      }
    std::_Exit(status);  // the parent's buffers and handlers are not the child's to run
  }
  close(report[1]);
  unsigned char status = kExitRefused;
  ssize_t got;
  do {
    got = read(report[0], &status, 1);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != 1) {
    Errf("tessaline: the player ended before the sound started\n");
    return kExitRefused;
  }
  return status;
}

// ---- one conversion (batch) --------------------------------------------------------------

int ConvertOne(const std::string& file, const std::string& to, const std::string& out,
               Settings settings, std::string* reason) {
  settings.quietBoxes = true;
  settings.unseen = to == "text";
  Session s(settings);
  // Standard error of the child carries the session's own messages; the reason is built here.
  int status = s.Open(file);
  auto boxText = [&] {
    std::string t;
    for (const auto& b : s.host().Boxes()) t += (t.empty() ? "" : "; ") + b.caption + ": " + b.text;
    return hostcore::AnsiToUtf8(t);
  };
  if (status != kExitOk) {
    bool said = TessGetRefusal(nullptr, 0) != TESS_REFUSE_NONE;
    *reason = !s.choice().available   ? s.choice().why
              : !said && s.BoxCount() ? boxText()
                                      : hostcore::AnsiToUtf8(s.host().RefusalReason());
    return status;
  }
  std::string error;
  OutputFile target;
  if (!target.Begin(out, file, &error)) {
    *reason = error;
    return kExitRefused;
  }
  if (to == "text") {
    switch (CopyAll(s)) {
      case Copied::Text:
        if (!WriteCopiedText(
                s, s.choice().className == ViewerClass[FT_DBASE] ? DatabaseHeading(s) : "", target,
                &error))
          status = kExitRefused;
        break;
      case Copied::Picture:
        // Not a failure: a picture has no text (--to png writes it).
        *reason = "a picture, which has no text";
        return kExitPicture;
      case Copied::Nothing:
        error = "the viewer copied nothing";
        status = kExitRefused;
        break;
    }
  } else if (to == "png" && IsDocumentViewer(s.choice().className)) {
    // A document as its pages (what render --pages writes).
    std::string note;
    status = WritePagesImage(s, target.TempPath(), ImageFormat::Png, &error, &note);
    if (status == kExitOk && !target.Commit(&error)) status = kExitRefused;
    if (status == kExitOk) *reason = note;
  } else if (to == "png") {
    // A picture at its own size (what the viewer copies); anything else as the window shows it.
    const std::string& cls = s.choice().className;
    std::string ignored;
    const bool picture = (cls == ViewerClass[FT_PICTURE] || cls == ViewerClass[FT_METAFILE]) &&
                         SelectAllAndCopy(s, &ignored) == Copied::Picture;
    s.Pump();
    const bool saved = picture ? WriteClipboardImage(target.TempPath(), ImageFormat::Png, &error)
                               : WriteScreenImage(target.TempPath(), ImageFormat::Png, &error);
    if (!saved) {
      error = "cannot write " + out + ": " + error;
      status = kExitRefused;
    } else if (!target.Commit(&error)) {
      status = kExitRefused;
    }
  } else {
    status = PrintTo(s, target, false, TESS_PAPER_A4, kDefaultMarginMm, &error);
  }
  if (s.BoxCount() && status == kExitOk) status = kExitRefused;
  if (status != kExitOk) *reason = s.BoxCount() ? boxText() : error;
  return status;
}

// ---- several files ---------------------------------------------------------------------------

namespace {

bool HasWildcard(const std::string& s) {
  return s.find_first_of("*?[") != std::string::npos;
}

// The output's name in the folder: the input's name with the command's extension, made unique
// within the run.
std::string OutputIn(const std::string& dir, const std::string& input, const char* extension,
                     std::set<std::string>* used) {
  std::string name = input.substr(input.rfind('/') + 1);
  if (name.empty() || name == "-") name = "standard-input";
  std::string base = dir + (dir.back() == '/' ? "" : "/") + name;
  std::string out = base + extension;
  for (int n = 2; !used->insert(out).second; ++n) out = base + "-" + std::to_string(n) + extension;
  return out;
}

}  // namespace

int Inputs::Expand(const std::vector<std::string>& names, bool findText) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (findText && i + 1 == names.size()) {
      files.push_back(n);  // the text to find, as it is
      continue;
    }
    if (n == "-") {
      if (!stdinCopy.empty()) return Usage("standard input ('-') can be read only once");
      const char* tmp = std::getenv("TMPDIR");
      std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-stdin-XXXXXX";
      if (!mkdtemp(dir.data())) {
        Errf("tessaline: cannot keep standard input: %s\n", std::strerror(errno));
        return kExitRefused;
      }
      stdinCopy = dir + "/standard-input";
      std::ofstream copy(stdinCopy, std::ios::binary);
      copy << std::cin.rdbuf();
      copy.flush();
      if (!copy) {
        Errf("tessaline: cannot keep standard input in %s\n", dir.c_str());
        return kExitRefused;
      }
      files.push_back(stdinCopy);
      continue;
    }
    struct stat st {};
    glob_t g{};
    if (HasWildcard(n) && lstat(n.c_str(), &st) != 0 && glob(n.c_str(), 0, nullptr, &g) == 0) {
      for (size_t k = 0; k < g.gl_pathc; ++k) files.push_back(g.gl_pathv[k]);
      globfree(&g);
      continue;
    }
    globfree(&g);
    files.push_back(n);  // a missing file is reported when it is opened
  }
  return kExitOk;
}

Inputs::~Inputs() {
  if (stdinCopy.empty()) return;
  std::remove(stdinCopy.c_str());
  rmdir(stdinCopy.substr(0, stdinCopy.rfind('/')).c_str());
}

int EachFile(const Args& a) {
  const std::string& cmd = a.command;
  const bool find = cmd == "find";
  if (find && a.positional.size() < 2) return Usage("find needs FILE and TEXT");
  Inputs inputs;
  if (int bad = inputs.Expand(a.positional, find)) return bad;
  std::vector<std::string> files = inputs.files;
  std::string text;
  if (find) {
    text = files.back();
    files.pop_back();
  }
  if (files.empty()) return Usage(cmd + ": no file matches");
  // Where the outputs go: --outdir, or -o naming a folder (DIR/); several files to write need
  // one.
  const bool writes = cmd == "copy" || cmd == "render" || cmd == "print";
  std::string outDir = a.outDir;
  if (writes && outDir.empty() && !a.output.empty() && a.output != "-") {
    // Only a name ending in '/': an existing folder named as a file is refused as a target.
    if (a.output.back() == '/') outDir = a.output;
  }
  if (!outDir.empty() && !a.outDir.empty() && !a.output.empty())
    return Usage("give -o OUT or --outdir DIR, not both");
  if (writes && files.size() > 1 && outDir.empty() &&
      !(cmd == "copy" && (a.output.empty() || a.output == "-")))
    return Usage(cmd + " of several files needs --outdir DIR (or -o DIR/)");
  if (!outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
      Errf("tessaline: cannot make %s: %s\n", outDir.c_str(), ec.message().c_str());
      return kExitRefused;
    }
  }
  std::set<std::string> used;
  int worst = kExitOk;
  for (const std::string& file : files) {
    Args one = a;
    one.positional = {file};
    if (find) one.positional.push_back(text);
    if (!outDir.empty()) {
      one.outDir = outDir;
      const char* ext = cmd == "render" ? ".png" : cmd == "print" ? ".pdf" : "";
      one.output = OutputIn(outDir, file == inputs.stdinCopy ? "-" : file, ext, &used);
    }
    // Several files' answers tell which file they belong to.
    if (files.size() > 1 && find) Outf("%s:\n", file.c_str());
    int status = cmd == "view"     ? CmdView(one)
                 : cmd == "copy"   ? CmdCopy(one)
                 : cmd == "render" ? CmdRender(one)
                 : cmd == "print"  ? CmdPrint(one)
                 : cmd == "info"   ? CmdInfo(one)
                 : cmd == "find"   ? CmdFind(one)
                 : cmd == "play"   ? CmdPlay(one)
                                   : Usage("unknown command '" + cmd + "'");
    if (status == kExitUsage) return status;
    worst = std::max(worst, status);
  }
  return worst;
}

}  // namespace cli
