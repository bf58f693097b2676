// Printers: a printer DC that a host makes with TessCreatePrinterDC, the printing escapes, a
// PDF written through the drawing module (text as real text with embedded fonts, pictures as
// images), and a
// job record a host reads back after the viewer has deleted the DC.
//
// The job's PDF is written to "<pdfPath>.part" while the job runs and renamed to pdfPath at
// ENDDOC. ABORTDOC, an abort procedure answering 0, and DeleteDC of a started job without
// ENDDOC or ABORTDOC (an abandoned job) remove the partial file: such jobs leave no PDF.
// Pages are the whole sheet at the printer's resolution, with no unprintable margin.
//
// A job without a PDF may draw its first pages as pictures instead (TessPrinterSetup's
// pagePictures): each page an image of the whole sheet, drawn exactly as the PDF would be.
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
  TessDrawCanvas* pdf = nullptr;
  TessDrawCanvas* cr = nullptr;  // what is drawn on: the PDF or the last picture
  FontObj* font = nullptr;
  int pagePictures = 0;                   // pages to draw as pictures (no PDF then)
  std::vector<TessDrawCanvas*> pictures;  // those drawn so far, the last one being drawn
  int keptPictures = 0;                   // pictures of finished pages with something on them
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
    cr = nullptr;
    const TessDrawModule* e = Engine();
    if (e && static_cast<int>(pictures.size()) > keptPictures) {
      // The last page had nothing on it (or is not kept): its picture is made afresh.
      e->destroyCanvas(pictures.back());
      pictures.pop_back();
    }
    TessDrawCanvas* c = e ? e->createPicture(sheetW, sheetH, offsetX, offsetY) : nullptr;
    if (!c) {
      pagePictures = keptPictures;
      return;
    }
    pictures.push_back(c);
    cr = c;
  }
  void DropPictures() {
    if (!pdf) cr = nullptr;
    for (TessDrawCanvas* c : pictures) Engine()->destroyCanvas(c);
    pictures.clear();
    keptPictures = 0;
  }
  // Whether the picture being drawn shows anything but white paper (a page whose output is
  // only blank cells or spaces is blank).
  bool DrawnOn() const {
    if (!cr || pictures.empty()) return false;
    const uint8_t* data = nullptr;
    int stride = 0;
    if (!Engine()->pictureCells(pictures.back(), &data, &stride)) return false;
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
    cr = nullptr;
    if (pdf) {
      Engine()->destroyCanvas(pdf);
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

// The drawing module, loaded: only called where a page is drawn on.
const TessDrawModule& D() {
  return *Engine();
}

void EndPage(PrintJob* j) {
  if (j->pdf && j->cr) D().showPage(j->cr);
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
  PageClip(DC* dc, TessDrawCanvas* cr) : cr_(cr) {
    D().save(cr);
    if (!dc->st.userClip) return;
    std::vector<RECT> rects;
    rects.reserve(dc->eff.rects.size());
    for (const RECT& r : dc->eff.rects)
      rects.push_back(RECT{r.left - dc->origin.x, r.top - dc->origin.y, r.right - dc->origin.x,
                           r.bottom - dc->origin.y});
    D().clipRects(cr, rects.data(), rects.size());  // an empty region leaves nothing to draw on
  }
  ~PageClip() { D().restore(cr_); }
  PageClip(const PageClip&) = delete;
  PageClip& operator=(const PageClip&) = delete;

 private:
  TessDrawCanvas* cr_;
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
  D().setColour(j->cr, colour);
  D().rectangle(j->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  D().fill(j->cr, false);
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

// A hatched or pattern brush's tile as the source, repeating; false for other brushes (and
// when the tile cannot be made).
bool TileSource(DC* dc, TessDrawCanvas* cr, const Brush& b) {
  int tw = 8, th = 8;
  if (b.style == BS_PATTERN || b.style == BS_DIBPATTERN) {
    if (!b.pattern || b.pattern->width <= 0 || b.pattern->height <= 0) return false;
    tw = b.pattern->width;
    th = b.pattern->height;
  } else if (b.style != BS_HATCHED) {
    return false;
  }
  std::vector<uint32_t> cells(static_cast<size_t>(tw) * th);
  for (int y = 0; y < th; ++y) {
    uint32_t* row = cells.data() + static_cast<size_t>(y) * tw;
    for (int x = 0; x < tw; ++x) {
      uint32_t cell = 0;
      COLORREF c;
      bool drawn = BrushCell(dc, b, x + dc->origin.x, y + dc->origin.y, &cell) &&
                   OnPaper(dc, RGBToColorRef(cell), &c);
      row[x] = drawn ? (0xFF000000u | ColorRefToRGB(c)) : 0u;
    }
  }
  return D().setTile(cr, cells.data(), tw, th);
}

// Sets the brush as the source; false when it draws nothing.
bool BrushSource(DC* dc, TessDrawCanvas* cr, const Brush* brush) {
  if (!brush || brush->style == BS_NULL) return false;
  if (TileSource(dc, cr, *brush)) return true;
  COLORREF c;
  if (!OnPaper(dc, brush->colour, &c)) return false;
  D().setColour(cr, c);
  return true;
}
}  // namespace

namespace {
// A pen's width in device pixels, as on screen; a wide pen has round ends and joins.
void PenShape(DC* dc, TessDrawCanvas* cr, const Pen& pen) {
  D().setPen(cr, PenWidth(dc, pen));
}
}  // namespace

void PrinterLine(DC* dc, POINT a, POINT b, Pen* pen) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr) return;
  PageClip clip(dc, j->cr);
  COLORREF pc;
  if (!OnPaper(dc, pen->colour, &pc)) return;
  D().setColour(j->cr, pc);
  PenShape(dc, j->cr, *pen);
  D().moveTo(j->cr, a.x + 0.5, a.y + 0.5);
  D().lineTo(j->cr, b.x + 0.5, b.y + 0.5);
  D().stroke(j->cr, false);
}

void PrinterText(DC* dc, const std::vector<TextUnit>& units, const unsigned char* s, int x,
                 int baseline, const int* advances, const TextRunRec& rec, const RECT* clip,
                 double angle, POINT pivot) {
  PrintJob* j = JobOf(dc);
  if (!Running(j)) return;
  j->Page().text.push_back(rec);
  if (!j->cr || units.empty()) return;
  PageClip pageClip(dc, j->cr);
  const TessDrawModule& d = D();
  d.save(j->cr);
  if (clip) d.clipRects(j->cr, clip, 1);
  // Rotated text turns about its reference point, counter-clockwise on the page.
  if (angle != 0) d.rotateAbout(j->cr, angle, pivot.x, pivot.y);
  d.setColour(j->cr, rec.text);
  // One run of glyphs for each stretch of characters drawn by the same face.
  std::vector<TessDrawGlyph> glyphs;
  std::vector<int> clusters;
  std::string utf8;
  RealFont* face = nullptr;
  auto flush = [&] {
    if (!glyphs.empty())
      d.glyphRun(j->cr, face->face, face->ppem * face->xscale, face->ppem,
                 -face->slant * face->ppem, glyphs.data(), static_cast<int>(glyphs.size()),
                 utf8.data(), static_cast<int>(utf8.size()), clusters.data());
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
      glyphs.push_back(TessDrawGlyph{u.glyph, px, static_cast<double>(baseline)});
      clusters.push_back(static_cast<int>(utf8.size() - before));
    }
    px += advances[i];
  }
  flush();
  d.restore(j->cr);
}

namespace {
void FillAndStroke(DC* dc, TessDrawCanvas* cr, const Brush* brush, const Pen* pen) {
  if (BrushSource(dc, cr, brush)) D().fill(cr, true);
  COLORREF pc;
  if (pen && pen->style != PS_NULL && OnPaper(dc, pen->colour, &pc)) {
    D().setColour(cr, pc);
    PenShape(dc, cr, *pen);
    D().stroke(cr, true);
  }
  D().newPath(cr);
}
}  // namespace

void PrinterFillBrush(DC* dc, const RECT& r, const Brush* brush) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || Empty(r)) return;
  PageClip clip(dc, j->cr);
  if (!BrushSource(dc, j->cr, brush)) return;
  D().rectangle(j->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  D().fill(j->cr, false);
}

void PrinterPath(DC* dc, const std::vector<std::vector<POINT>>& contours, bool closed,
                 const Brush* brush, const Pen* pen, bool winding) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr) return;
  PageClip clip(dc, j->cr);
  for (const auto& c : contours) {
    if (c.size() < 2) continue;
    D().moveTo(j->cr, c[0].x + 0.5, c[0].y + 0.5);
    for (size_t i = 1; i < c.size(); ++i) D().lineTo(j->cr, c[i].x + 0.5, c[i].y + 0.5);
    if (closed) D().closePath(j->cr);
  }
  D().setWinding(j->cr, winding);
  FillAndStroke(dc, j->cr, closed ? brush : nullptr, pen);
  D().setWinding(j->cr, true);
}

void PrinterPolygon(DC* dc, const std::vector<POINT>& pts, const Brush* brush, const Pen* pen) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || pts.size() < 2) return;
  PageClip clip(dc, j->cr);
  D().moveTo(j->cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (size_t i = 1; i < pts.size(); ++i) D().lineTo(j->cr, pts[i].x + 0.5, pts[i].y + 0.5);
  D().closePath(j->cr);
  FillAndStroke(dc, j->cr, brush, pen);
}

void PrinterEllipse(DC* dc, const RECT& r, const Brush* brush, const Pen* pen) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || Empty(r)) return;
  PageClip clip(dc, j->cr);
  D().ellipse(j->cr, &r);
  FillAndStroke(dc, j->cr, brush, pen);
}

void PrinterImage(DC* dc, const RECT& dst, const Surface& img) {
  PrintJob* j = JobOf(dc);
  if (!Running(j) || !j->cr || img.width <= 0 || img.height <= 0 || Empty(dst)) return;
  PageClip clip(dc, j->cr);
  D().image(j->cr, &dst, img.cells.data(), img.width, img.height);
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
        // Device coordinates start at the printable area's corner.
        const TessDrawModule* e = Engine();
        j->pdf = e ? e->createPdf(j->partPath.c_str(), j->pageW, j->pageH, 72.0 / j->dpi,
                                  j->offsetX, j->offsetY)
                   : nullptr;
        j->cr = j->pdf;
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
    const uint8_t* data = nullptr;
    int stride = 0;
    if (!Engine()->pictureCells(j.pictures[i], &data, &stride)) break;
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
