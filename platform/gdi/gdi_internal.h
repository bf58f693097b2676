// Private structures of the drawing engine: surfaces and their colour models, GDI objects,
// device contexts, realised fonts and printer jobs.
//
// Every raster (the screen, every bitmap) is a Surface of 32-bit cells. On a true-colour
// surface a cell holds 0x00RRGGBB; on a palette surface (1, 4 or 8 bits) it holds the colour
// index. Raster operations work on these cells bit by bit, which keeps them exact on the
// integer pixel grid (inverting twice, XOR twice). The drawing module (draw/module.h) matches
// and rasterises fonts and draws printed pages; it never touches the cells of a surface.
#pragma once

#include <tess/hooks.h>
#include <tess/win.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draw/module.h"

namespace tess::gdi {

// ---- Rectangles and regions ---------------------------------------------------------------

inline bool Empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
RECT Intersect(const RECT& a, const RECT& b);

// A clip region: disjoint rectangles in surface coordinates.
struct Region {
  std::vector<RECT> rects;
  void SetRect(const RECT& r);
  void IntersectRect(const RECT& r);
  void SubtractRect(const RECT& r);
  void IntersectRegion(const Region& other);
  void AddRect(const RECT& r);  // union, keeping the rectangles disjoint
  RECT Bounds() const;
  bool IsEmpty() const { return rects.empty(); }
};

// ---- Surfaces and colour ------------------------------------------------------------------

struct Surface {
  int width = 0;
  int height = 0;
  int depth = 24;  // 1, 4, 8 or 24
  std::vector<uint32_t> cells;
  // Every cell starts as `fill`.
  Surface(int w, int h, int d, uint32_t fill = 0);
  uint32_t Mask() const;
  uint32_t* Row(int y) { return cells.data() + static_cast<size_t>(y) * width; }
  const uint32_t* Row(int y) const { return cells.data() + static_cast<size_t>(y) * width; }
};

// The screen: one surface that every window is a rectangle of, made when first drawn on or
// read. Its depth, without making it.
Surface& Screen();
int ScreenDepth();

// The colour of a cell, as 0x00RRGGBB, by the surface's depth and the system palette.
uint32_t CellToRGB(const Surface& s, uint32_t cell);
// The cell for a colour: exact at 24 bits, nearest colour of the realised system palette at 8
// bits, nearest of the 16 VGA colours at 4 bits, a luminance threshold at 1 bit.
uint32_t RGBToCell(int depth, uint32_t rgb);
inline uint32_t ColorRefToRGB(COLORREF c) {
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
inline COLORREF RGBToColorRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The system palette of an 8-bit display: 20 static colours at 0..9 and 246..255, the rest
// filled by realisation.
struct SystemPalette {
  PALETTEENTRY entries[256];
  bool used[256];
  uint32_t generation = 0;
};
SystemPalette& SysPal();
void ResetSystemPalette();
extern const uint32_t kVga16[16];

bool WriteSurfacePNG(const Surface& s, const RECT& part, const char* path);

// ---- Objects ------------------------------------------------------------------------------

struct DC;

struct GdiObject {
  uint32_t magic = 0x47444930;  // "GDI0"
  int type = 0;
  bool stock = false;
  int selectCount = 0;
  bool deletePending = false;
  bool clipboardOwned = false;
  virtual ~GdiObject() = default;
};

struct Pen : GdiObject {
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

struct Brush : GdiObject {
  int style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
  // BS_PATTERN and BS_DIBPATTERN: the tile, as 0x00RRGGBB cells, or 0/1 cells when `mono`
  // (0 draws in the DC's text colour, 1 in its background colour).
  std::shared_ptr<const Surface> pattern;
  bool mono = false;
};

struct RealFont;

struct FontObj : GdiObject {
  LOGFONT lf{};
  // The realised font for this description in device units equal to logical ones (MM_TEXT),
  // found at the first use. Realised fonts live as long as the process.
  RealFont* realisedText = nullptr;
};

struct BitmapObj : GdiObject {
  std::shared_ptr<Surface> surface;
  DC* selectedInto = nullptr;
};

struct RegionObj : GdiObject {
  Region rgn;
};

struct PaletteObj : GdiObject {
  std::vector<PALETTEENTRY> entries;
  std::vector<uint8_t> toSystem;  // logical index -> system index after realisation
};

// Registers a new object and counts it live; answers its handle.
HGDIOBJ Register(GdiObject* o, int type);
GdiObject* Lookup(HGDIOBJ h);
template <class T>
T* As(HGDIOBJ h, int type) {
  GdiObject* o = Lookup(h);
  return (o && o->type == type) ? static_cast<T*>(o) : nullptr;
}
void Unselect(GdiObject* o);  // one DC no longer holds it; finishes a pending delete
void Select(GdiObject* o);
void Destroy(GdiObject* o);  // frees, uncounts
void ForEachLive(void (*fn)(GdiObject*));
HGDIOBJ Stock(int index);

// ---- Fonts --------------------------------------------------------------------------------

// The drawing module, loaded at the first call; nullptr (and the reason refused) without it.
const TessDrawModule* Engine();

struct Glyph {
  int left = 0, top = 0;  // offset of the mask from the pen position on the baseline
  int w = 0, h = 0;
  std::vector<uint8_t> mask;  // 0 or 1
  bool ready = false;
};

struct TwoByteSet;
struct RealFont;

// One character of a string in a font: where its bytes are (two for a pair of a two-byte
// character set), the character, and the glyph and whole-pixel advance in `face`, the font
// that draws it (the font itself or its fallback for characters it lacks).
struct TextUnit {
  int at = 0, len = 1;
  uint32_t cp = 0;
  unsigned glyph = 0;
  int advance = 0;
  RealFont* face = nullptr;
};

// A font realised at a pixel size: integer metrics and advance widths for the 256 byte codes.
// Characters the face lacks are drawn by `fallback`, a face that has them at the same size.
struct RealFont {
  LOGFONT lf{};  // as realised (height in device pixels)
  std::string family;
  std::string file;
  bool oem = false;
  double ppem = 0, xscale = 1;
  double slant = 0;  // a synthetic oblique's lean, x per unit of height
  int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveWidth = 0, maxWidth = 0;
  int weight = FW_NORMAL;
  bool fixedPitch = false;
  int advance[256] = {};
  uint32_t codepoint[256] = {};
  unsigned glyphIndex[256] = {};
  RealFont* byteFace[256] = {};    // the font that draws each byte (this one or `fallback`)
  TessDrawFont* scaled = nullptr;  // the face at this size (the drawing module's)
  TessDrawFace* face = nullptr;
  const TwoByteSet* twoByte = nullptr;  // the two-byte character set, or none
  RealFont* fallback = nullptr;
  std::map<unsigned, TextUnit> pairs;  // two-byte characters met so far, by lead << 8 | trail
  std::map<unsigned, Glyph> masks;     // by glyph index
  ~RealFont();
  int Height() const { return ascent + descent; }
};

// The realised font for a LOGFONT whose heights are already in device pixels.
// At most 1024 pixels to the em, or that times `pixelScale` (1..4) for a DC that draws that
// many times finer than it is shown.
RealFont* Realise(const LOGFONT& lf, int pixelScale = 1);
bool FaceIsSubstituted(const LOGFONT& lf);         // the face is one of the classic names we map
bool FaceIs(const LOGFONT& lf, const char* name);  // the font's face name, ignoring case
// The characters of a string in a font, a pair of bytes making one character in a two-byte set.
void SplitText(RealFont* f, const unsigned char* s, int n, std::vector<TextUnit>& out);
const Glyph& GlyphFor(const TextUnit& u);
uint32_t DecodeByte(bool oem, unsigned char byte);
void AppendUTF8(std::string& out, uint32_t cp);

// ---- Device contexts ----------------------------------------------------------------------

enum class DCKind { Window, Screen, Memory, Printer, Info };

struct DCState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text = RGB(0, 0, 0);
  COLORREF bk = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT align = TA_LEFT | TA_TOP;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = 1;
  int mapMode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
  POINT cur{0, 0};
  bool userClip = false;
  Region clip;        // user clip, in DC device coordinates (before the origin offset)
  int charExtra = 0;  // logical units after every character
  int justExtra = 0, justBreaks = 0;  // SetTextJustification, device pixels over break chars
  DWORD mapperFlags = 0;
  int relAbs = 1;
  int pixelScale = 1;  // TessSetPixelScale: cells of pixelScale x pixelScale surface pixels
};

struct PrintJob;

struct DC : GdiObject {
  DCKind kind = DCKind::Memory;
  HWND hwnd = nullptr;
  POINT origin{0, 0};  // device (0,0) on the surface
  Region base;         // visible part, surface coordinates
  Region eff;          // base intersected with the user clip, surface coordinates
  DCState st;
  std::vector<DCState> saved;
  std::shared_ptr<PrintJob> job;
  int busy = 0;
  bool palBackground = false;
  bool deleteLater = false;
  Surface* Target();
  int Depth();
};

DC* GetDCObj(HDC h);
void RecomputeClip(DC* dc);
void SelectDefaults(DC* dc);
void ReleaseSelections(DC* dc);
void DestroyDC(DC* dc);

// Logical to device (DC device coordinates, without the surface origin).
POINT LogToDev(const DCState& s, int x, int y);
POINT DevToLog(const DCState& s, int x, int y);
int LogToDevW(const DCState& s, int w);  // a horizontal length
int LogToDevH(const DCState& s, int h);  // a vertical length
int DevToLogW(const DCState& s, int w);
int DevToLogH(const DCState& s, int h);
RECT LogRectToSurface(DC* dc, const RECT& r);  // normalised

// The cell a COLORREF draws as on this DC (palette indices through the selected palette).
uint32_t DCCell(DC* dc, COLORREF c);

// ---- Raster operations --------------------------------------------------------------------

// Applies the ternary raster operation with index byte `rop3` (truth table of P,S,D: bit
// P*4 + S*2 + D) to the cells.
inline uint32_t Rop3(uint8_t rop3, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop3) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x55: return ~d;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x33: return ~s;
    case 0x5A: return p ^ d;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0xAA: return d;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(rop3 & (1u << i))) continue;
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= m;
  }
  return r;
}
// The binary raster operation R2_x (1..16) as a function of pen P and destination D.
inline uint32_t Rop2(int r2, uint32_t p, uint32_t d) {
  switch (r2) {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return p ^ d;
    case R2_NOT: return ~d;
    case R2_NOP: return d;
    default: break;
  }
  unsigned idx = static_cast<unsigned>(r2 - 1) & 15u;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(idx & (1u << i))) continue;
    r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Fills a surface rectangle (already clipped) with a cell through a binary raster operation.
void FillCells(Surface& s, const RECT& r, uint32_t cell, int rop2);
// Fills a logical rectangle through the DC's clip with a brush (solid or hatched).
void FillWithBrush(DC* dc, const RECT& surfRect, Brush* b, int rop2);
// A brush handle as the classic interface allows it: an object, or COLOR_x + 1.
bool ResolveBrush(HBRUSH h, Brush* out);
// A pen's width in device pixels (at least 1; width 0 and 1 are the 1-pixel pen, and so is a
// pen narrower than the DC's pixel scale, which is then widened to whole cells).
int PenWidth(DC* dc, const Pen& p);
// The cell of the DC's pixel scale that surface coordinate v (x or y, with the DC's origin
// coordinate `origin`) lies in.
inline int ScaleCell(int v, int origin, int scale) {
  int d = v - origin;
  return d >= 0 ? d / scale : -((-d + scale - 1) / scale);
}
// The brush's cell at surface pixel (x, y) (hatch patterns align with the DC's origin); answers
// false where a hatch leaves the background untouched.
bool BrushCell(DC* dc, const Brush& b, int x, int y, uint32_t* cell);

// ---- DIBs ---------------------------------------------------------------------------------

// The layout of a packed DIB (header, colour table, bits) of which `avail` bytes are at `p`:
// the offset of the bits and the whole size. False when the header is not one that is drawn
// (a compressed DIB, an unknown header size or depth) or the bits run past `avail`.
bool PackedDibSize(const void* p, size_t avail, UINT usage, size_t* bitsOffset, size_t* total);

// A run-length compressed packed DIB (RLE8 at 8 bits, RLE4 at 4) of which `avail` bytes are at
// `p`, as the same DIB uncompressed in `out`. Runs and deltas past the picture's edges are cut,
// a stream that ends early leaves the rest at colour 0. False when it is not such a DIB.
bool UnpackRleDib(const void* p, size_t avail, UINT usage, std::vector<uint8_t>* out);

// ---- Logs ---------------------------------------------------------------------------------

struct TextRunRec {
  HWND hwnd;
  HDC hdc;
  int call;
  int x, y;
  RECT bounds;
  std::string bytes;
  std::string utf8;
  COLORREF text, bk;
  int bkMode;
  UINT align;
  UINT options;
  RECT optRect;
  bool hasRect;
  LOGFONT lf;
  std::vector<int> tabs;
  int tabOrigin;
  int width, height;
};
void LogTextRun(DC* dc, TextRunRec&& rec);
void FillTextRun(const TextRunRec& r, TessTextRun* out);

struct FillRec {
  HWND hwnd;
  HDC hdc;
  int kind;
  RECT rect;  // logical, as passed
  RECT deviceRect;
  COLORREF colour;
};
void LogFill(DC* dc, int kind, const RECT& logical, const RECT& surf, COLORREF colour);

// ---- Printing -----------------------------------------------------------------------------

bool IsPrinter(DC* dc);
void PrinterOutputCall(DC* dc);  // calls the abort procedure when the setup asks for it
void PrinterFillRect(DC* dc, const RECT& devRect, COLORREF colour);
void PrinterLine(DC* dc, POINT a, POINT b, Pen* pen);
void PrinterText(DC* dc, const std::vector<TextUnit>& units, const unsigned char* s, int x,
                 int baseline, const int* advances, const TextRunRec& rec, const RECT* clip,
                 double angle = 0, POINT pivot = POINT{0, 0});
// Outlines (device coordinates): closed ones filled by the brush and stroked by the pen, open
// ones stroked only. The DC's binary raster operation is applied as it would look on white
// paper; hatched and pattern brushes fill with their patterns.
// Fills a device rectangle with a brush (solid, hatched or pattern) through the DC's raster
// operation.
void PrinterFillBrush(DC* dc, const RECT& r, const Brush* brush);
void PrinterPath(DC* dc, const std::vector<std::vector<POINT>>& contours, bool closed,
                 const Brush* brush, const Pen* pen, bool winding);
void PrinterImage(DC* dc, const RECT& dst, const Surface& img);
void PrinterPolygon(DC* dc, const std::vector<POINT>& pts, const Brush* brush, const Pen* pen);
void PrinterEllipse(DC* dc, const RECT& r, const Brush* brush, const Pen* pen);
void PrinterRecordBlit(DC* dc, int call, const RECT& dst, const RECT& src,
                       const BITMAPINFOHEADER* h);
void PrinterDestroy(DC* dc);
void SweepPrinterDCs();  // frees printer DCs whose deletion waited for their abort procedure
int PrinterCaps(DC* dc, int index);
void PrinterDefaultFont(DC* dc, LOGFONT* lf);

}  // namespace tess::gdi
