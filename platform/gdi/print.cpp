// Printers: a printer DC that a host makes with TessCreatePrinterDC, the printing escapes, a
// PDF written through cairo (text as real text with embedded fonts, pictures as images), and a
// job record a host reads back after the viewer has deleted the DC.
//
// The job's PDF is written to "<pdfPath>.part" while the job runs and renamed to pdfPath at
// ENDDOC. ABORTDOC, an abort procedure answering 0, and DeleteDC of a started job without
// ENDDOC or ABORTDOC (an abandoned job) remove the partial file: such jobs leave no PDF.
// Pages are the whole sheet at the printer's resolution, with no unprintable margin.
//
// A job without a PDF may draw its first pages as pictures instead (TessPrinterSetup's
// pagePictures): each page an image of the whole sheet, drawn exactly as the PDF would be.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "gdi_internal.h"

namespace tess::gdi {

struct PrintPage {
  std::vector<TextRunRec> text;
  std::vector<TessPrintedBlit> blits;
  bool hasOutput = false;
};

struct PrintJob {
  int id = 0;
  std::string pdfPath, partPath;
  bool record = false;
  int paper = TESS_PAPER_A4;
  int dpi = 300;
  bool banding = false;
  std::vector<RECT> bands;
  std::vector<BOOL> bandGraphics;
  std::vector<int> unsupported;
  bool failStartDoc = false;
  bool abortOnOutput = false;

  int state = TESS_JOB_NOT_STARTED;
  std::string docName;
  std::vector<PrintPage> pages;
  std::vector<std::pair<int, int>> escapes;
  int abortCalls = 0;
  ABORTPROC abortProc = nullptr;
  bool dcDeleted = false;
  int dcDeleteCount = 0;
  int horz = 0, vert = 0;        // the printable area, device units
  int sheetW = 0, sheetH = 0;    // the whole sheet, device units
  int offsetX = 0, offsetY = 0;  // where the printable area starts on the sheet
  double pageW = 0, pageH = 0;   // points
  bool pdfWritten = false;
  size_t bandIndex = 0;
  RECT band{0, 0, 0, 0};
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;
  FontObj* font = nullptr;
  int pagePictures = 0;                    // pages to draw as pictures (no PDF then)
  std::vector<cairo_surface_t*> pictures;  // those drawn so far, the last one being drawn
  int keptPictures = 0;                    // pictures of finished pages with something on them
  bool picturesCut = false;

  ~PrintJob() { DropPictures(); }
  PrintPage& Page() {
    if (pages.empty()) pages.emplace_back();
    return pages.back();
  }
  // Starts the next page's picture. The pictures hold the pages kept so far and the one being
  // drawn; past `pagePictures` kept pages that last one is drawn only to see whether the
  // document goes on.
  void NextPicture() {
    if (cr) cairo_destroy(cr), cr = nullptr;
    if (static_cast<int>(pictures.size()) > keptPictures) {
      // The last page had nothing on it (or is not kept): its picture is used again.
      cairo_surface_destroy(pictures.back());
      pictures.pop_back();
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheetW, sheetH);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      pagePictures = keptPictures;
      return;
    }
    pictures.push_back(s);
    cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, offsetX, offsetY);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  }
  void DropPictures() {
    if (cr && !pdf) cairo_destroy(cr), cr = nullptr;
    for (cairo_surface_t* s : pictures) cairo_surface_destroy(s);
    pictures.clear();
    keptPictures = 0;
  }
  // Whether the picture being drawn shows anything but white paper (a page whose output is
  // only blank cells or spaces is blank).
  bool DrawnOn() const {
    if (!cr || pictures.empty()) return false;
    cairo_surface_t* s = pictures.back();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < sheetH; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < sheetW; ++x)
        if ((row[x] & 0xFFFFFF) != 0xFFFFFF) return true;
    }
    return false;
  }
  // The page being ended: a picture with something on it is kept, a blank one left out. Past
  // the pictures, a page with something on it means the document is cut.
  void EndPicturePage() {
    if (DrawnOn()) {
      if (keptPictures < pagePictures)
        ++keptPictures;
      else
        picturesCut = true;
    }
    NextPicture();
  }
  void ClosePdf(bool keep) {
    if (cr) cairo_destroy(cr), cr = nullptr;
    if (pdf) {
      cairo_surface_finish(pdf);
      cairo_surface_destroy(pdf);
      pdf = nullptr;
    }
    if (partPath.empty()) return;
    if (keep)
      pdfWritten = std::rename(partPath.c_str(), pdfPath.c_str()) == 0;
    else
      std::remove(partPath.c_str());
  }
};

namespace {
int gNextJob = 1;
int gLastJob = 0;

std::map<int, std::shared_ptr<PrintJob>>& Jobs() {
  static auto* m = new std::map<int, std::shared_ptr<PrintJob>>();
  return *m;
}

PrintJob* JobOf(DC* dc) {
  return dc && dc->job ? dc->job.get() : nullptr;
}

bool Running(PrintJob* j) {
  return j && j->state == TESS_JOB_RUNNING;
}

// Calls the abort procedure with (hdc, 0); an answer of 0 cancels the job.
bool CallAbort(DC* dc) {
  PrintJob* j = JobOf(dc);
  if (!j || !j->abortProc || !Running(j)) return true;
  ++j->abortCalls;
  ++dc->busy;
  BOOL go = j->abortProc(static_cast<HDC>(static_cast<HGDIOBJ>(dc)), 0);
  --dc->busy;
  if (!go && Running(j)) {
    j->state = TESS_JOB_ABORTED;
    j->ClosePdf(false);
  }
  return go != FALSE;
}

void Colour(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void EndPage(PrintJob* j) {
  if (j->pdf && j->cr) cairo_show_page(j->cr);
  if (!j->pdf && j->pagePictures > 0) j->EndPicturePage();
  j->pages.emplace_back();
  j->bandIndex = 0;
}

bool Supported(PrintJob* j, int esc) {
  if (std::find(j->unsupported.begin(), j->unsupported.end(), esc) != j->unsupported.end())
    return false;
  switch (esc) {
    case NEWFRAME:
    case ABORTDOC:
    case QUERYESCSUPPORT:
    case SETABORTPROC:
    case STARTDOC:
    case ENDDOC:
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: return true;
    case NEXTBAND:
    case BANDINFO: return j->banding;
    default: return false;
  }
}

void FinishDelete(DC* dc);

// The DC's clip region on the page while one drawing call lasts (none without a user clip).
class PageClip {
 public:
  PageClip(DC* dc, cairo_t* cr) : cr_(cr) {
    cairo_save(cr);
    if (!dc->st.userClip) return;
    cairo_new_path(cr);
    for (const RECT& r : dc->eff.rects)
      cairo_rectangle(cr, r.left - dc->origin.x, r.top - dc->origin.y, r.right - r.left,
                      r.bottom - r.top);
    cairo_clip(cr);  // an empty region leaves nothing to draw on
  }
  ~PageClip() { cairo_restore(cr_); }
  PageClip(const PageClip&) = delete;
  PageClip& operator=(const PageClip&) = delete;

 private:
  cairo_t* cr_;
};
}  // namespace

bool IsPrinter(DC* dc) {
  return dc->kind == DCKind::Printer;
}

void PrinterOutputCall(DC* dc) {
  PrintJob* j = JobOf(dc);
  if (!Running(j)) return;
  j->Page().hasOutput = true;
  if (j->abortOnOutput) CallAbort(dc);
}

void PrinterFillRect(DC* dc, const RECT& r, COLORREF colour) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || Empty(r)) return;
  PageClip clip(dc, j->cr);
  Colour(j->cr, colour);
  cairo_rectangle(j->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(j->cr);
}

namespace {
// The colour a binary raster operation leaves on white paper; false where it leaves the paper
// as it is.
bool OnPaper(DC* dc, COLORREF c, COLORREF* out) {
  int rop = dc->st.rop2;
  if (rop == R2_NOP) return false;
  if (rop == R2_COPYPEN) {
    *out = c & 0xFFFFFF;
    return true;
  }
  uint32_t v = Rop2(rop, ColorRefToRGB(c & 0xFFFFFF), 0xFFFFFFu) & 0xFFFFFFu;
  if (v == 0xFFFFFFu && rop != R2_WHITE && rop != R2_MERGEPEN) return false;
  *out = RGBToColorRef(v);
  return true;
}

// A hatched or pattern brush as a repeating cairo pattern of its tile; nullptr for others.
cairo_pattern_t* TilePattern(DC* dc, const Brush& b) {
  int tw = 8, th = 8;
  if (b.style == BS_PATTERN || b.style == BS_DIBPATTERN) {
    if (!b.pattern || b.pattern->width <= 0 || b.pattern->height <= 0) return nullptr;
    tw = b.pattern->width;
    th = b.pattern->height;
  } else if (b.style != BS_HATCHED) {
    return nullptr;
  }
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < th; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < tw; ++x) {
      uint32_t cell = 0;
      COLORREF c;
      bool drawn = BrushCell(dc, b, x + dc->origin.x, y + dc->origin.y, &cell) &&
                   OnPaper(dc, RGBToColorRef(cell), &c);
      row[x] = drawn ? (0xFF000000u | ColorRefToRGB(c)) : 0u;
    }
  }
  cairo_surface_mark_dirty(img);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  return pat;
}

// Sets the brush as the source; false when it draws nothing.
bool BrushSource(DC* dc, cairo_t* cr, const Brush* brush) {
  if (!brush || brush->style == BS_NULL) return false;
  if (cairo_pattern_t* pat = TilePattern(dc, *brush)) {
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    return true;
  }
  COLORREF c;
  if (!OnPaper(dc, brush->colour, &c)) return false;
  Colour(cr, c);
  return true;
}
}  // namespace

namespace {
// A pen's width in device pixels, as on screen; a wide pen has round ends and joins.
void PenShape(DC* dc, cairo_t* cr, const Pen& pen) {
  int w = PenWidth(dc, pen);
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, w > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, w > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}
}  // namespace

void PrinterLine(DC* dc, POINT a, POINT b, Pen* pen) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr) return;
  PageClip clip(dc, j->cr);
  COLORREF pc;
  if (!OnPaper(dc, pen->colour, &pc)) return;
  Colour(j->cr, pc);
  PenShape(dc, j->cr, *pen);
  cairo_move_to(j->cr, a.x + 0.5, a.y + 0.5);
  cairo_line_to(j->cr, b.x + 0.5, b.y + 0.5);
  cairo_stroke(j->cr);
}

void PrinterText(DC* dc, const std::vector<TextUnit>& units, const unsigned char* s, int x,
                 int baseline, const int* advances, const TextRunRec& rec, const RECT* clip,
                 double angle, POINT pivot) {
  PrintJob* j = JobOf(dc);
  if (!Running(j)) return;
  j->Page().text.push_back(rec);
  if (!j->cr || units.empty()) return;
  PageClip pageClip(dc, j->cr);
  cairo_save(j->cr);
  if (clip) {
    cairo_rectangle(j->cr, clip->left, clip->top, clip->right - clip->left,
                    clip->bottom - clip->top);
    cairo_clip(j->cr);
  }
  if (angle != 0) {
    // Rotated text turns about its reference point, counter-clockwise on the page.
    cairo_translate(j->cr, pivot.x, pivot.y);
    cairo_rotate(j->cr, -angle);
    cairo_translate(j->cr, -pivot.x, -pivot.y);
  }
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(j->cr, o);
  cairo_font_options_destroy(o);
  Colour(j->cr, rec.text);
  // One run of glyphs for each stretch of characters drawn by the same face.
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
  RealFont* face = nullptr;
  auto flush = [&] {
    if (!glyphs.empty()) {
      cairo_set_font_face(j->cr, cairo_scaled_font_get_font_face(face->scaled));
      cairo_matrix_t fm;
      cairo_matrix_init_scale(&fm, face->ppem * face->xscale, face->ppem);
      fm.xy = -face->slant * face->ppem;
      cairo_set_font_matrix(j->cr, &fm);
      cairo_show_text_glyphs(j->cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(),
                             static_cast<int>(clusters.size()),
                             static_cast<cairo_text_cluster_flags_t>(0));
    }
    glyphs.clear();
    clusters.clear();
    utf8.clear();
  };
  double px = x;
  for (size_t i = 0; i < units.size(); ++i) {
    const TextUnit& u = units[i];
    bool drawn = u.cp >= 0x20 && !(u.len == 1 && s[u.at] == '\t');
    if (drawn) {
      if (u.face != face) flush(), face = u.face;
      size_t before = utf8.size();
      AppendUTF8(utf8, u.cp);
      glyphs.push_back(cairo_glyph_t{u.glyph, px, static_cast<double>(baseline)});
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1});
    }
    px += advances[i];
  }
  flush();
  cairo_restore(j->cr);
}

namespace {
void FillAndStroke(DC* dc, cairo_t* cr, const Brush* brush, const Pen* pen) {
  if (BrushSource(dc, cr, brush)) cairo_fill_preserve(cr);
  COLORREF pc;
  if (pen && pen->style != PS_NULL && OnPaper(dc, pen->colour, &pc)) {
    Colour(cr, pc);
    PenShape(dc, cr, *pen);
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
}
}  // namespace

void PrinterFillBrush(DC* dc, const RECT& r, const Brush* brush) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || Empty(r)) return;
  PageClip clip(dc, j->cr);
  if (!BrushSource(dc, j->cr, brush)) return;
  cairo_rectangle(j->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(j->cr);
}

void PrinterPath(DC* dc, const std::vector<std::vector<POINT>>& contours, bool closed,
                 const Brush* brush, const Pen* pen, bool winding) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr) return;
  PageClip clip(dc, j->cr);
  for (const auto& c : contours) {
    if (c.size() < 2) continue;
    cairo_move_to(j->cr, c[0].x + 0.5, c[0].y + 0.5);
    for (size_t i = 1; i < c.size(); ++i) cairo_line_to(j->cr, c[i].x + 0.5, c[i].y + 0.5);
    if (closed) cairo_close_path(j->cr);
  }
  cairo_set_fill_rule(j->cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  FillAndStroke(dc, j->cr, closed ? brush : nullptr, pen);
  cairo_set_fill_rule(j->cr, CAIRO_FILL_RULE_WINDING);
}

void PrinterPolygon(DC* dc, const std::vector<POINT>& pts, const Brush* brush, const Pen* pen) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || pts.size() < 2) return;
  PageClip clip(dc, j->cr);
  cairo_move_to(j->cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(j->cr, pts[i].x + 0.5, pts[i].y + 0.5);
  cairo_close_path(j->cr);
  FillAndStroke(dc, j->cr, brush, pen);
}

void PrinterEllipse(DC* dc, const RECT& r, const Brush* brush, const Pen* pen) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || Empty(r)) return;
  PageClip clip(dc, j->cr);
  cairo_save(j->cr);
  cairo_translate(j->cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  cairo_scale(j->cr, (r.right - r.left) / 2.0, (r.bottom - r.top) / 2.0);
  cairo_arc(j->cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(j->cr);
  FillAndStroke(dc, j->cr, brush, pen);
}

void PrinterImage(DC* dc, const RECT& dst, const Surface& img) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || img.width <= 0 || img.height <= 0 || Empty(dst)) return;
  PageClip clip(dc, j->cr);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, img.Row(y), sizeof(uint32_t) * img.width);
  cairo_surface_mark_dirty(s);
  cairo_save(j->cr);
  cairo_rectangle(j->cr, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
  cairo_clip(j->cr);
  cairo_translate(j->cr, dst.left, dst.top);
  cairo_scale(j->cr, static_cast<double>(dst.right - dst.left) / img.width,
              static_cast<double>(dst.bottom - dst.top) / img.height);
  cairo_set_source_surface(j->cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(j->cr), CAIRO_FILTER_NEAREST);
  cairo_paint(j->cr);
  cairo_restore(j->cr);
  cairo_surface_destroy(s);
}

void PrinterRecordBlit(DC* dc, int call, const RECT& dst, const RECT& src,
                       const BITMAPINFOHEADER* h) {
  PrintJob* j = JobOf(dc);
  if (!Running(j)) return;
  TessPrintedBlit b{};
  b.call = call;
  b.dest = dst;
  b.source = src;
  if (h) b.header = *h;
  j->Page().blits.push_back(b);
}

namespace {
// Printer DCs deleted from inside their own abort procedure: the job is ended at once, the DC
// itself is freed when the call that ran the procedure has returned.
std::vector<DC*>& Graveyard() {
  static auto* g = new std::vector<DC*>();
  return *g;
}

void EndJobOnDelete(DC* dc) {
  PrintJob* j = JobOf(dc);
  if (!j || j->dcDeleted) return;
  j->dcDeleted = true;
  ++j->dcDeleteCount;
  if (j->state == TESS_JOB_RUNNING) {
    j->state = TESS_JOB_ABANDONED;
    j->ClosePdf(false);
  }
}

void FinishDelete(DC* dc) {
  EndJobOnDelete(dc);
  auto& g = Graveyard();
  g.erase(std::remove(g.begin(), g.end(), dc), g.end());
  dc->job.reset();
  DestroyDC(dc);
}
}  // namespace

void SweepPrinterDCs() {
  std::vector<DC*> due;
  for (DC* dc : Graveyard())
    if (dc->busy == 0) due.push_back(dc);
  for (DC* dc : due) FinishDelete(dc);
}

void PrinterDestroy(DC* dc) {
  if (dc->busy > 0) {
    dc->deleteLater = true;
    EndJobOnDelete(dc);
    Graveyard().push_back(dc);
    return;
  }
  FinishDelete(dc);
}

int PrinterCaps(DC* dc, int index) {
  PrintJob* j = JobOf(dc);
  if (!j) return 0;
  switch (index) {
    case DRIVERVERSION: return 0x030A;
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return j->paper == TESS_PAPER_LETTER ? 216 : 210;
    case VERTSIZE: return j->paper == TESS_PAPER_LETTER ? 279 : 297;
    case HORZRES: return j->horz;
    case VERTRES: return j->vert;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 8;
    case ASPECTX:
    case ASPECTY: return j->dpi;
    case ASPECTXY: return static_cast<int>(std::lround(j->dpi * std::sqrt(2.0)));
    case LOGPIXELSX:
    case LOGPIXELSY: return j->dpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             RC_SCALING | (j->banding ? RC_BANDING : 0);
    default: return 0;
  }
}

void PrinterDefaultFont(DC* dc, LOGFONT* lf) {
  PrintJob* j = JobOf(dc);
  int dpi = j ? j->dpi : 300;
  *lf = LOGFONT{};
  lf->lfHeight = static_cast<int16_t>(-std::lround(10.0 * dpi / 72.0));
  lf->lfWeight = FW_NORMAL;
  lf->lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::strncpy(lf->lfFaceName, "Courier New", LF_FACESIZE - 1);
}

}  // namespace tess::gdi

using namespace tess::gdi;

TESS_API HDC TessCreatePrinterDC(const TessPrinterSetup* setup) {
  SweepPrinterDCs();
  auto job = std::make_shared<PrintJob>();
  job->id = gNextJob++;
  if (setup) {
    if (setup->pdfPath) {
      job->pdfPath = setup->pdfPath;
      job->partPath = job->pdfPath + ".part";
    }
    job->paper = setup->paper == TESS_PAPER_LETTER ? TESS_PAPER_LETTER : TESS_PAPER_A4;
    if (setup->dpi >= 72 && setup->dpi <= 1200) job->dpi = setup->dpi;
    job->banding = setup->banding != FALSE;
    if (setup->bands && setup->bandCount > 0)
      job->bands.assign(setup->bands, setup->bands + std::min(setup->bandCount, 4096));
    if (setup->bandGraphics && setup->bandCount > 0)
      job->bandGraphics.assign(setup->bandGraphics,
                               setup->bandGraphics + std::min(setup->bandCount, 4096));
    if (setup->unsupportedEscapes && setup->unsupportedCount > 0)
      job->unsupported.assign(setup->unsupportedEscapes,
                              setup->unsupportedEscapes + std::min(setup->unsupportedCount, 256));
    job->failStartDoc = setup->failStartDoc != FALSE;
    job->abortOnOutput = setup->abortOnOutput != FALSE;
    if (!setup->pdfPath) job->pagePictures = std::clamp(setup->pagePictures, 0, 64);
  }
  double wmm = job->paper == TESS_PAPER_LETTER ? 215.9 : 210.0;
  double hmm = job->paper == TESS_PAPER_LETTER ? 279.4 : 297.0;
  const double margin = setup ? std::clamp(setup->marginMm, 0, 50) : 0;
  job->sheetW = static_cast<int>(std::lround(wmm / 25.4 * job->dpi));
  job->sheetH = static_cast<int>(std::lround(hmm / 25.4 * job->dpi));
  job->offsetX = job->offsetY = static_cast<int>(std::lround(margin / 25.4 * job->dpi));
  job->horz = job->sheetW - 2 * job->offsetX;
  job->vert = job->sheetH - 2 * job->offsetY;
  job->pageW = wmm / 25.4 * 72.0;
  job->pageH = hmm / 25.4 * 72.0;
  if (job->banding && job->bands.empty()) job->bands.push_back(RECT{0, 0, job->horz, job->vert});

  auto* dc = new DC();
  dc->kind = DCKind::Printer;
  Register(dc, OBJ_DC);
  dc->job = job;
  SelectDefaults(dc);
  dc->base.SetRect(RECT{0, 0, job->horz, job->vert});
  RecomputeClip(dc);
  // The printer's own default font: a 10-point fixed font at the printer's resolution.
  job->font = new FontObj();
  job->font->stock = true;
  PrinterDefaultFont(dc, &job->font->lf);
  Register(job->font, OBJ_FONT);
  HDC h = static_cast<HDC>(static_cast<HGDIOBJ>(dc));
  SelectObject(h, job->font);
  Jobs()[job->id] = job;
  gLastJob = job->id;
  return h;
}

TESS_API int TessGetPrintJobId(HDC printerDC) {
  DC* dc = GetDCObj(printerDC);
  return dc && dc->job ? dc->job->id : 0;
}

TESS_API int TessGetLastPrintJobId() {
  return gLastJob;
}

TESS_API int Escape(HDC hdc, int escape, int inCount, LPCSTR inData, LPVOID outData) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return SP_ERROR;
  PrintJob* j = JobOf(dc);
  if (!j) return 0;
  std::shared_ptr<PrintJob> hold = dc->job;
  int result = 0;
  ++dc->busy;
  switch (escape) {
    case QUERYESCSUPPORT:
      result = (inData && Supported(j, *reinterpret_cast<const WORD*>(inData))) ? 1 : 0;
      break;
    case SETABORTPROC:
      j->abortProc = reinterpret_cast<ABORTPROC>(const_cast<char*>(inData));
      result = 1;
      break;
    case STARTDOC: {
      if (j->failStartDoc) {
        j->state = TESS_JOB_START_FAILED;
        result = SP_ERROR;
        break;
      }
      if (j->state != TESS_JOB_NOT_STARTED) {
        result = SP_ERROR;
        break;
      }
      if (inData) {
        size_t n =
            inCount > 0 ? strnlen(inData, static_cast<size_t>(inCount)) : strnlen(inData, 127);
        j->docName.assign(inData, std::min<size_t>(n, 127));
      }
      j->state = TESS_JOB_RUNNING;
      j->pages.clear();
      j->pages.emplace_back();
      if (!j->partPath.empty()) {
        j->pdf = cairo_pdf_surface_create(j->partPath.c_str(), j->pageW, j->pageH);
        if (cairo_surface_status(j->pdf) == CAIRO_STATUS_SUCCESS) {
          j->cr = cairo_create(j->pdf);
          cairo_scale(j->cr, 72.0 / j->dpi, 72.0 / j->dpi);
          // Device coordinates start at the printable area's corner.
          cairo_translate(j->cr, j->offsetX, j->offsetY);
          cairo_set_antialias(j->cr, CAIRO_ANTIALIAS_NONE);
        } else {
          cairo_surface_destroy(j->pdf);
          j->pdf = nullptr;
        }
      } else if (j->pagePictures > 0) {
        j->DropPictures();
        j->NextPicture();
      }
      result = 1;
      break;
    }
    case NEWFRAME:
      if (!Running(j)) {
        result = SP_ERROR;
        break;
      }
      EndPage(j);
      if (j->picturesCut) {
        // Everything that is wanted is drawn: the rest of the document is not printed.
        j->state = TESS_JOB_ABORTED;
        j->ClosePdf(false);
        result = SP_APPABORT;
        break;
      }
      result = CallAbort(dc) ? 1 : SP_APPABORT;
      break;
    case NEXTBAND: {
      if (!j->banding || !Running(j) || !outData) {
        result = j->banding && !Running(j) ? SP_ERROR : 0;
        break;
      }
      if (!CallAbort(dc)) {
        result = SP_APPABORT;
        break;
      }
      RECT* out = static_cast<RECT*>(outData);
      if (j->bandIndex < j->bands.size() && !Empty(j->bands[j->bandIndex])) {
        j->band = j->bands[j->bandIndex++];
        *out = j->band;
      } else {
        // The end of the page's bands: an empty rectangle, and the page is done.
        *out = RECT{0, 0, 0, 0};
        j->band = *out;
        EndPage(j);
      }
      result = 1;
      break;
    }
    case BANDINFO: {
      if (!j->banding) break;
      if (outData) {
        auto* out = static_cast<BANDINFOSTRUCT*>(outData);
        size_t i = j->bandIndex ? j->bandIndex - 1 : 0;
        out->fGraphics = i < j->bandGraphics.size() ? j->bandGraphics[i] : TRUE;
        out->fText = TRUE;
        out->rcGraphics = j->band;
      }
      result = 1;
      break;
    }
    case ENDDOC:
      if (!Running(j)) {
        result = SP_ERROR;
        break;
      }
      // The last page ends with the document.
      if (!j->pdf && j->pagePictures > 0) j->EndPicturePage();
      // A trailing page that nothing was drawn on (after the last NEWFRAME) is no page.
      if (j->pages.size() > 1 && !j->pages.back().hasOutput && j->pages.back().text.empty() &&
          j->pages.back().blits.empty())
        j->pages.pop_back();
      j->state = TESS_JOB_COMPLETED;
      j->ClosePdf(true);
      result = 1;
      break;
    case ABORTDOC:
      if (!Running(j)) {
        result = SP_ERROR;
        break;
      }
      j->state = TESS_JOB_ABORTED;
      j->ClosePdf(false);
      result = 1;
      break;
    case GETPHYSPAGESIZE:
      if (outData) *static_cast<POINT*>(outData) = POINT{j->sheetW, j->sheetH};
      result = 1;
      break;
    case GETPRINTINGOFFSET:
      if (outData) *static_cast<POINT*>(outData) = POINT{j->offsetX, j->offsetY};
      result = 1;
      break;
    default: result = 0; break;
  }
  j->escapes.emplace_back(escape, result);
  --dc->busy;
  if (dc->deleteLater && dc->busy == 0) FinishDelete(dc);
  return result;
}

TESS_API BOOL TessGetPrintJob(int jobId, TessPrintJobInfo* out) {
  auto it = Jobs().find(jobId);
  if (it == Jobs().end() || !out) return FALSE;
  const PrintJob& j = *it->second;
  *out = TessPrintJobInfo{};
  out->state = j.state;
  std::strncpy(out->docName, j.docName.c_str(), sizeof out->docName - 1);
  int pages = static_cast<int>(j.pages.size());
  if (j.state == TESS_JOB_RUNNING || j.state == TESS_JOB_ABANDONED || j.state == TESS_JOB_ABORTED) {
    if (pages > 0 && !j.pages.back().hasOutput && j.pages.back().text.empty()) --pages;
  }
  out->pageCount = pages;
  out->escapeCount = static_cast<int>(j.escapes.size());
  out->abortProcCalls = j.abortCalls;
  out->abortProcSet = j.abortProc ? TRUE : FALSE;
  out->dcDeleted = j.dcDeleted ? TRUE : FALSE;
  out->dcDeleteCount = j.dcDeleteCount;
  out->horzRes = j.horz;
  out->vertRes = j.vert;
  out->dpi = j.dpi;
  out->pdfWritten = j.pdfWritten ? TRUE : FALSE;
  out->sheetWidth = j.sheetW;
  out->sheetHeight = j.sheetH;
  out->pagePictures = j.keptPictures;
  out->picturesCut = j.picturesCut ? TRUE : FALSE;
  return TRUE;
}

TESS_API HBITMAP TessTakePrintedPages(int jobId, int gap) {
  auto it = Jobs().find(jobId);
  if (it == Jobs().end()) return nullptr;
  PrintJob& j = *it->second;
  const size_t n = static_cast<size_t>(j.keptPictures);
  if (n == 0 || j.state == TESS_JOB_RUNNING) return nullptr;
  gap = std::clamp(gap, 0, 64);
  const long long height =
      static_cast<long long>(n) * j.sheetH + static_cast<long long>(n - 1) * gap;
  if (height > INT32_MAX) return nullptr;
  HBITMAP bitmap = CreateBitmap(j.sheetW, static_cast<int>(height), 1, 24, nullptr);
  auto* b = As<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  Surface& out = *b->surface;
  int y = 0;
  for (size_t i = 0; i < n; ++i) {
    cairo_surface_t* s = j.pictures[i];
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int row = 0; row < j.sheetH; ++row, ++y) {
      const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
      uint32_t* to = out.Row(y);
      for (int x = 0; x < j.sheetW; ++x) to[x] = in[x] & 0xFFFFFF;
    }
    for (int g = 0; i + 1 < n && g < gap; ++g, ++y) std::fill_n(out.Row(y), j.sheetW, 0xC0C0C0u);
  }
  j.DropPictures();
  return bitmap;
}

TESS_API BOOL TessGetPrintEscape(int jobId, int index, int* escape, int* result) {
  auto it = Jobs().find(jobId);
  if (it == Jobs().end() || index < 0 || index >= static_cast<int>(it->second->escapes.size()))
    return FALSE;
  if (escape) *escape = it->second->escapes[static_cast<size_t>(index)].first;
  if (result) *result = it->second->escapes[static_cast<size_t>(index)].second;
  return TRUE;
}

namespace {
const PrintPage* PageOf(int jobId, int page) {
  auto it = Jobs().find(jobId);
  if (it == Jobs().end() || page < 0 || page >= static_cast<int>(it->second->pages.size()))
    return nullptr;
  return &it->second->pages[static_cast<size_t>(page)];
}
}  // namespace

TESS_API int TessGetPrintedTextCount(int jobId, int page) {
  const PrintPage* p = PageOf(jobId, page);
  return p ? static_cast<int>(p->text.size()) : 0;
}

TESS_API BOOL TessGetPrintedText(int jobId, int page, int index, TessTextRun* out) {
  const PrintPage* p = PageOf(jobId, page);
  if (!p || !out || index < 0 || index >= static_cast<int>(p->text.size())) return FALSE;
  FillTextRun(p->text[static_cast<size_t>(index)], out);
  return TRUE;
}

TESS_API int TessGetPrintedBlitCount(int jobId, int page) {
  const PrintPage* p = PageOf(jobId, page);
  return p ? static_cast<int>(p->blits.size()) : 0;
}

TESS_API BOOL TessGetPrintedBlit(int jobId, int page, int index, TessPrintedBlit* out) {
  const PrintPage* p = PageOf(jobId, page);
  if (!p || !out || index < 0 || index >= static_cast<int>(p->blits.size())) return FALSE;
  *out = p->blits[static_cast<size_t>(index)];
  return TRUE;
}

TESS_API void TessClearPrintJobs() {
  for (auto it = Jobs().begin(); it != Jobs().end();) {
    if (it->second->dcDeleted)
      it = Jobs().erase(it);
    else
      ++it;
  }
}
