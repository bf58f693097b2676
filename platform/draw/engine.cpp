// The drawing module: font matching through fontconfig, faces opened with FreeType, scaled fonts,
// glyph masks and pages drawn with cairo, behind the table of draw/module.h. Everything that
// decides what is drawn (character sets, metrics by the LOGFONT rule, the printer's job) stays
// in the platform library; this is the libraries' side only.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <spng.h>
#include <sys/resource.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "module.h"

// Wraps FreeType, fontconfig, cairo and libspng in plain functions that callers reach through the
// table from TessDrawModuleTable. Text starts with MatchFont, whose file, index and embolden
// answers suit OpenFace; the face then serves CreateFont for pixel masks, or GlyphRun for drawing
// on a canvas. A canvas comes from CreatePdf or CreatePicture, carries its clip, source, pen and
// path from call to call in its cairo context, and ends in DestroyCanvas. A PNG is written by
// PngCreate, then PngRow for the rows, then PngFinish. Failures are mostly answered with false or
// nullptr, and the half-built objects are released first.
struct TessDrawFace {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
};

struct TessDrawFont {
  cairo_scaled_font_t* scaled = nullptr;
};

// An open PNG being written. The path is kept so that PngFinish can delete the file when writing
// fails.
struct TessDrawPng {
  std::FILE* file = nullptr;
  spng_ctx* ctx = nullptr;
  std::string path;
};

// The surface and the context that draws on it, both owned. The pdf flag decides whether
// DestroyCanvas finishes a document and whether PictureCells has pixels to give.
struct TessDrawCanvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool pdf = false;
};

namespace tess::draw_module {
namespace {

// ---- Font matching --------------------------------------------------------------------------

// Fontconfig keeps a cache file per font folder and, when it cannot read one, scans the folder
// and writes a new one into the first cache folder it may write to: the system's, for root. In a
// process with an address-space limit (a batch conversion's child, a memory-bounded run) the
// cache may not map and the fonts may not open, and the cache written then lists no fonts; every
// later process on the machine takes it for valid and finds no such fonts. Such a process
// therefore puts a folder of its own first, which it removes when it ends; it still reads the
// system's caches.
std::string& PrivateCacheDir() {
  // Allocated and not freed, so the string is still there when the exit handler reads it. It stays
  // empty unless StartFontconfig chooses a private folder.
  static auto* dir = new std::string();
  return *dir;
}

bool StartFontconfig() {
  rlimit as{};
  // With no limit on address space, or when the limit cannot be read, the ordinary fontconfig
  // start is enough.
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return FcInit();
  const char* tmp = std::getenv("TMPDIR");
  std::string& dir = PrivateCacheDir();
  // TMPDIR counts only as an absolute path. With TMPDIR at /var/tmp and process id 4711, the
  // folder is /var/tmp/tessaline-fontcache-4711; the id keeps processes running at the same time
  // apart.
  dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tessaline-fontcache-" +
        std::to_string(::getpid());
  // The configuration file's name is asked of the new configuration: asked of none, fontconfig
  // would load its default configuration, fonts and caches first.
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return false;
  FcChar8* main = FcConfigGetFilename(config, nullptr);
  // The folder name goes into the XML below unescaped, so a name with markup characters is refused
  // and the start fails.
  bool ok = main != nullptr && dir.find_first_of("<>&\"'") == std::string::npos;
  if (ok) {
    const std::string xml = "<?xml version=\"1.0\"?><fontconfig><cachedir>" + dir +
                            "</cachedir><include ignore_missing=\"yes\">" +
                            reinterpret_cast<const char*>(main) + "</include></fontconfig>";
    // The order matters: the configuration is parsed, its font list built, and only then made
    // current. The first failure skips the rest.
    ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                        FcTrue) &&
         FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
  }
  if (main) FcStrFree(main);
  FcConfigDestroy(config);  // when current, the configuration holds its own reference
  if (!ok) return false;
  // Registered only after a successful start. The error code overload keeps a folder that is
  // absent or cannot be removed from throwing during exit.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(PrivateCacheDir(), ec);
  });
  return true;
}

// Fontconfig is started once, at the first call, and the result is kept: after a failed start
// every later call answers false. The file and family pointers in the answer refer to static
// strings that the next successful match overwrites, so a caller that needs them longer must copy
// them.
bool MatchFont(const TessFontQuery* q, TessFontMatch* out) {
  static bool ready = [] {
    if (!StartFontconfig()) return false;
#if defined(__SANITIZE_ADDRESS__)
    // Leak checks see fontconfig's configuration given back; elsewhere the end of the process
    // gives it back faster.
    std::atexit([] { FcFini(); });
#endif
    return true;
  }();
  if (!ready || q == nullptr || out == nullptr || q->family == nullptr) return false;
  // Without a fallback the family stands in for it, and the comparison below then adds no second
  // family. Families are added in order of preference, so the fallback comes second.
  const std::string fallback = q->fallback ? q->fallback : q->family;
  FcPattern* p = FcPatternCreate();
  if (!p) return false;
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(q->family));
  if (fallback != q->family)
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(fallback.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(q->weight));
  FcPatternAddInteger(p, FC_SLANT, q->italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // A language's face: one that has its characters comes before any family.
  if (q->lang && *q->lang)
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(q->lang));
  // A set of just this character makes the match favour fonts that contain it. The pattern takes
  // its own reference, so the set can be released at once.
  if (q->sample != 0) {
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, q->sample);
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    FcCharSetDestroy(cs);
  }
  // FcFontMatch expects a pattern that has been through both substitutions, first the
  // configuration's rules and then the defaults for what is still unset.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, p, &res);
  FcPatternDestroy(p);
  if (!m) return false;
  // The strings fontconfig returns belong to the matched pattern, which is destroyed below; these
  // copies outlive it.
  static auto* file = new std::string();
  static auto* family = new std::string();
  FcChar8* f = nullptr;
  FcChar8* fam = nullptr;
  int index = 0;
  FcBool emb = FcFalse;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch;
  if (ok) {
    *file = reinterpret_cast<const char*>(f);
    family->clear();
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch)
      *family = reinterpret_cast<const char*>(fam);
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    FcPatternGetBool(m, FC_EMBOLDEN, 0, &emb);
    out->file = file->c_str();
    out->family = family->c_str();
    out->index = index;
    out->embolden = emb == FcTrue;
  }
  FcPatternDestroy(m);
  return ok;
}

// False until the first MatchFont has started fontconfig, because only StartFontconfig sets the
// folder name.
bool MatchesArePrivate() {
  return !PrivateCacheDir().empty();
}

// ---- Faces and scaled fonts -----------------------------------------------------------------

FT_Library gFt = nullptr;
// Only the address of this key counts; cairo uses it to tell one piece of user data from another.
const cairo_user_data_key_t kFaceKey{};

// The first call starts the FreeType library, which then stays for all later faces. With embolden
// set, cairo thickens the outlines itself, for a match whose file has no bold of its own.
TessDrawFace* OpenFace(const char* file, int index, bool embolden) {
  if (!file) return nullptr;
  if (!gFt && FT_Init_FreeType(&gFt) != 0) return nullptr;
  FT_Face ft = nullptr;
  if (FT_New_Face(gFt, file, index, &ft) != 0) return nullptr;
  auto* face = new (std::nothrow) TessDrawFace();
  if (!face) {
    FT_Done_Face(ft);
    return nullptr;
  }
  face->ft = ft;
  face->cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
  // The cairo face owns the FreeType face from here on.
  cairo_font_face_set_user_data(face->cairo, &kFaceKey, ft,
                                [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
  if (embolden) cairo_ft_font_face_set_synthesize(face->cairo, CAIRO_FT_SYNTHESIZE_BOLD);
  return face;
}

// Values are in font units, to be scaled by unitsPerEm. A font without an OS/2 or hhea table
// leaves hasOs2 or hasHhea false and the fields of that table at their defaults.
void FaceMetrics(TessDrawFace* face, TessFaceMetrics* out) {
  *out = TessFaceMetrics{};
  FT_Face ft = face->ft;
  out->unitsPerEm = ft->units_per_EM;
  out->ascender = ft->ascender;
  out->descender = ft->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
    out->hasOs2 = true;
    out->winAscent = os2->usWinAscent;
    out->winDescent = os2->usWinDescent;
    out->avgCharWidth = os2->xAvgCharWidth;
  }
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
    out->hasHhea = true;
    out->hheaAscender = hhea->Ascender;
    out->hheaDescender = hhea->Descender;
    out->lineGap = hhea->Line_Gap;
  }
  out->fixedPitch = FT_IS_FIXED_WIDTH(ft);
  out->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

// Answers 0, the missing glyph, when the face has no glyph for the code point.
unsigned GlyphIndex(TessDrawFace* face, uint32_t cp) {
  return FT_Get_Char_Index(face->ft, cp);
}

// The font matrix maps a point (x, y) of the em square to (xx*x + xy*y, yy*y) pixels, with y
// pointing down. With xx and yy at 16 and xy at -4, the point one em above the baseline, (0, -1),
// lands at (4, -16), so the glyph leans right.
TessDrawFont* CreateFont(TessDrawFace* face, double xx, double yy, double xy) {
  cairo_matrix_t fm, ctm;
  cairo_matrix_init_scale(&fm, xx, yy);
  fm.xy = xy;
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opts = cairo_font_options_create();
  // Without antialiasing a pixel is either on or off, and full hinting fits the outlines to that
  // grid. Metric hinting is off so that advances are not rounded to whole pixels.
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(opts, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face->cairo, &fm, &ctm, opts);
  cairo_font_options_destroy(opts);
  TessDrawFont* font = nullptr;
  if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS)
    font = new (std::nothrow) TessDrawFont{scaled};
  // Reached both when cairo reports an error and when the allocation fails; in either case the
  // scaled font has no owner yet.
  if (!font) cairo_scaled_font_destroy(scaled);
  return font;
}

void DestroyFont(TessDrawFont* font) {
  if (!font) return;
  cairo_scaled_font_destroy(font->scaled);
  delete font;
}

double Advance(TessDrawFont* font, unsigned glyph) {
  cairo_glyph_t g{glyph, 0, 0};
  cairo_text_extents_t ext;
  cairo_scaled_font_glyph_extents(font->scaled, &g, 1, &ext);
  return ext.x_advance;
}

// The box is measured from the glyph's origin on the baseline, so y is usually negative. A glyph
// without ink, such as a space, answers false, though the outputs are still written.
bool GlyphBox(TessDrawFont* font, unsigned glyph, double* x, double* y, double* w, double* h) {
  cairo_glyph_t g{glyph, 0, 0};
  cairo_text_extents_t ext;
  cairo_scaled_font_glyph_extents(font->scaled, &g, 1, &ext);
  *x = ext.x_bearing, *y = ext.y_bearing, *w = ext.width, *h = ext.height;
  return ext.width > 0 && ext.height > 0;
}

// Writes one byte per pixel, 0 or 255, with the glyph's origin at (x, y) in the mask. In each row
// w bytes are overwritten, blank pixels included, and any padding up to stride is left alone. When
// the surface cannot be made, cells keeps its old content.
void DrawGlyph(TessDrawFont* font, unsigned glyph, double x, double y, uint8_t* cells, int w, int h,
               int stride) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(s);
    cairo_set_scaled_font(cr, font->scaled);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_glyph_t g{glyph, x, y};
    cairo_show_glyphs(cr, &g, 1);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo chooses its own row length, which may exceed w, so the rows are copied one at a time.
    const int from = cairo_image_surface_get_stride(s);
    for (int row = 0; row < h; ++row)
      std::memcpy(cells + static_cast<size_t>(row) * stride, data + static_cast<size_t>(row) * from,
                  static_cast<size_t>(w));
  }
  cairo_surface_destroy(s);
}

// ---- Pages ----------------------------------------------------------------------------------

TessDrawCanvas* Wrap(cairo_surface_t* s, bool pdf) {
  // Wrap takes over the surface: on failure it is destroyed here, so callers have nothing to
  // release.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto* c = new (std::nothrow) TessDrawCanvas();
  if (!c) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  c->surface = s;
  c->pdf = pdf;
  c->cr = cairo_create(s);
  return c;
}

TessDrawCanvas* CreatePdf(const char* path, double w, double h, double scale, int offsetX,
                          int offsetY) {
  if (!path) return nullptr;
  TessDrawCanvas* c = Wrap(cairo_pdf_surface_create(path, w, h), true);
  if (!c) return nullptr;
  // Scaling comes first, so the offset is in device units and is scaled too: x becomes scale * (x
  // + offsetX). At a scale of 0.12 (72 / 600) with offset 100, x = 50 lands 18 points from the
  // page's edge.
  cairo_scale(c->cr, scale, scale);
  // Device coordinates start at the printable area's corner.
  cairo_translate(c->cr, offsetX, offsetY);
  cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_NONE);
  return c;
}

TessDrawCanvas* CreatePicture(int w, int h, int offsetX, int offsetY) {
  TessDrawCanvas* c = Wrap(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), false);
  if (!c) return nullptr;
  // A new RGB24 surface is black, so the page is painted white before anything is drawn.
  cairo_set_source_rgb(c->cr, 1, 1, 1);
  cairo_paint(c->cr);
  cairo_translate(c->cr, offsetX, offsetY);
  cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_NONE);
  return c;
}

void DestroyCanvas(TessDrawCanvas* c) {
  if (!c) return;
  // The context goes first, as it holds a reference to the surface. Finishing a PDF surface then
  // writes out the rest of the document before the last reference is dropped.
  cairo_destroy(c->cr);
  if (c->pdf) cairo_surface_finish(c->surface);
  cairo_surface_destroy(c->surface);
  delete c;
}

void ShowPage(TessDrawCanvas* c) {
  cairo_show_page(c->cr);
}

// The cells are the surface's own memory, not a copy, and are gone after DestroyCanvas. The flush
// completes pending drawing before they are read; a PDF has no cells and answers false.
bool PictureCells(TessDrawCanvas* c, const uint8_t** cells, int* stride) {
  if (c->pdf) return false;
  cairo_surface_flush(c->surface);
  *cells = cairo_image_surface_get_data(c->surface);
  *stride = cairo_image_surface_get_stride(c->surface);
  return *cells != nullptr;
}

void Save(TessDrawCanvas* c) {
  cairo_save(c->cr);
}

void Restore(TessDrawCanvas* c) {
  cairo_restore(c->cr);
}

// Dropping the current path keeps unfinished figures out of the clip. The new clip is intersected
// with the one in force, so it can only shrink; Save before and Restore after are the way back to
// a wider one.
void ClipRects(TessDrawCanvas* c, const RECT* rects, size_t count) {
  cairo_new_path(c->cr);
  for (size_t i = 0; i < count; ++i)
    cairo_rectangle(c->cr, rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                    rects[i].bottom - rects[i].top);
  cairo_clip(c->cr);  // an empty list leaves nothing to draw on
}

// The last call applies to points first: (x, y) is moved to the origin, turned, and moved back.
// Cairo's y axis points down, so the minus sign makes a positive angle, in radians, turn
// counterclockwise: with pi/2, the point 10 to the right of (x, y) lands 10 above it.
void RotateAbout(TessDrawCanvas* c, double angle, double x, double y) {
  cairo_translate(c->cr, x, y);
  cairo_rotate(c->cr, -angle);
  cairo_translate(c->cr, -x, -y);
}

void SetColour(TessDrawCanvas* c, COLORREF colour) {
  cairo_set_source_rgb(c->cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                       GetBValue(colour) / 255.0);
}

// An image surface of w x h in `format` holding the cells; nullptr when it cannot be made.
cairo_surface_t* SurfaceOf(cairo_format_t format, const uint32_t* cells, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(format, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Cairo needs a flush before its pixels are written directly and mark_dirty afterwards, or it
  // may go on using stale contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, cells + static_cast<size_t>(y) * w,
                sizeof(uint32_t) * static_cast<size_t>(w));
  cairo_surface_mark_dirty(s);
  return s;
}

// The cells are copied, so the caller may reuse them at once. ARGB32 takes colours already
// multiplied by their alpha. The tile repeats from the coordinate origin in force at this call; on
// failure the previous source stays.
bool SetTile(TessDrawCanvas* c, const uint32_t* cells, int w, int h) {
  cairo_surface_t* img = SurfaceOf(CAIRO_FORMAT_ARGB32, cells, w, h);
  if (!img) return false;
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_set_source(c->cr, pat);
  cairo_pattern_destroy(pat);
  return true;
}

// The width is in canvas units, so a PDF's scale applies to it as well. Pens wider than 1 get
// round ends and corners; thinner ones get square ends and mitred corners.
void SetPen(TessDrawCanvas* c, int width) {
  cairo_set_line_width(c->cr, width);
  cairo_set_line_cap(c->cr, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(c->cr, width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

// The rules differ where figures overlap: of two nested rectangles drawn in the same direction,
// winding fills the inner one and even-odd leaves it as a hole.
void SetWinding(TessDrawCanvas* c, bool winding) {
  cairo_set_fill_rule(c->cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

void MoveTo(TessDrawCanvas* c, double x, double y) {
  cairo_move_to(c->cr, x, y);
}

void LineTo(TessDrawCanvas* c, double x, double y) {
  cairo_line_to(c->cr, x, y);
}

void ClosePath(TessDrawCanvas* c) {
  cairo_close_path(c->cr);
}

void Rectangle(TessDrawCanvas* c, double x, double y, double w, double h) {
  cairo_rectangle(c->cr, x, y, w, h);
}

// A unit circle is stretched to the box: left 10, top 20, right 50, bottom 40 give centre (30, 30)
// and radii 20 and 10. The path survives the restore while the scaling does not, so a later stroke
// has an even width. An existing current point would be joined to the arc by a line.
void Ellipse(TessDrawCanvas* c, const RECT* r) {
  cairo_save(c->cr);
  cairo_translate(c->cr, (r->left + r->right) / 2.0, (r->top + r->bottom) / 2.0);
  cairo_scale(c->cr, (r->right - r->left) / 2.0, (r->bottom - r->top) / 2.0);
  cairo_arc(c->cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(c->cr);
}

// Keeping the path lets the same figure be stroked after it is filled; otherwise cairo clears it.
void Fill(TessDrawCanvas* c, bool keepPath) {
  keepPath ? cairo_fill_preserve(c->cr) : cairo_fill(c->cr);
}

void Stroke(TessDrawCanvas* c, bool keepPath) {
  keepPath ? cairo_stroke_preserve(c->cr) : cairo_stroke(c->cr);
}

void NewPath(TessDrawCanvas* c) {
  cairo_new_path(c->cr);
}

// Stretches the cells to dst: 2 x 2 cells in a box 20 wide and 10 high are scaled by 10 and 5. The
// clip confines the paint to the box.
void Image(TessDrawCanvas* c, const RECT* dst, const uint32_t* cells, int w, int h) {
  cairo_surface_t* s = SurfaceOf(CAIRO_FORMAT_RGB24, cells, w, h);
  if (!s) return;
  cairo_t* cr = c->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top);
  cairo_clip(cr);
  cairo_translate(cr, dst->left, dst->top);
  cairo_scale(cr, static_cast<double>(dst->right - dst->left) / w,
              static_cast<double>(dst->bottom - dst->top) / h);
  cairo_set_source_surface(cr, s, 0, 0);
  // The filter belongs to the source pattern, so it can be set only after the source. Nearest
  // keeps enlarged cells sharp instead of blending them.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

// The text goes along with the glyphs so that a PDF can be searched and copied from. Each glyph is
// one cluster, and the entries of bytesPerGlyph must add up to utf8Bytes: for "éa" they are 2 and
// 1, with utf8Bytes 3. Cairo treats a mismatch as an error of the context.
void GlyphRun(TessDrawCanvas* c, TessDrawFace* face, double xx, double yy, double xy,
              const TessDrawGlyph* glyphs, int count, const char* utf8, int utf8Bytes,
              const int* bytesPerGlyph) {
  if (count <= 0) return;
  cairo_t* cr = c->cr;
  cairo_font_options_t* o = cairo_font_options_create();
  // Unlike in CreateFont, outlines are left unhinted here, so their shapes do not depend on a
  // pixel grid.
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
  cairo_set_font_face(cr, face->cairo);
  cairo_matrix_t fm;
  cairo_matrix_init_scale(&fm, xx, yy);
  fm.xy = xy;
  cairo_set_font_matrix(cr, &fm);
  cairo_glyph_t* g = cairo_glyph_allocate(count);
  cairo_text_cluster_t* k = cairo_text_cluster_allocate(count);
  if (g && k) {
    for (int i = 0; i < count; ++i) {
      g[i] = cairo_glyph_t{glyphs[i].index, glyphs[i].x, glyphs[i].y};
      k[i] = cairo_text_cluster_t{bytesPerGlyph[i], 1};
    }
    cairo_show_text_glyphs(cr, utf8, utf8Bytes, g, count, k, count,
                           static_cast<cairo_text_cluster_flags_t>(0));
  }
  cairo_glyph_free(g);
  cairo_text_cluster_free(k);
}

// ---- Picture files --------------------------------------------------------------------------

bool PngFinish(TessDrawPng* png, bool ok) {
  // Also serves PngCreate when setup fails, so any member may still be unset. The context is freed
  // before the file it writes to is closed. Buffered data may fail to reach the disk only at
  // fclose, so its result counts too, and a failed file is deleted.
  if (!png) return false;
  if (png->ctx) spng_ctx_free(png->ctx);
  if (png->file && std::fclose(png->file) != 0) ok = false;
  if (!ok) std::remove(png->path.c_str());
  delete png;
  return ok;
}

TessDrawPng* PngCreate(const char* path, uint32_t w, uint32_t h) {
  if (!path) return nullptr;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return nullptr;
  auto* png = new (std::nothrow) TessDrawPng();
  if (!png) {
    std::fclose(f);
    std::remove(path);
    return nullptr;
  }
  png->file = f;
  png->path = path;
  png->ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  bool ok = png->ctx != nullptr;
  if (ok) {
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    // The chain stops at the first error. Progressive mode only starts the image here, with rows
    // following through PngRow; finalize writes the closing chunk after the last one. Compression
    // level 1 and the single Sub filter trade file size for speed.
    ok = spng_set_png_file(png->ctx, f) == 0 && spng_set_ihdr(png->ctx, &ihdr) == 0 &&
         spng_set_option(png->ctx, SPNG_IMG_COMPRESSION_LEVEL, 1) == 0 &&
         spng_set_option(png->ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB) == 0 &&
         spng_encode_image(png->ctx, nullptr, 0, SPNG_FMT_PNG,
                           SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
  }
  if (!ok) {
    PngFinish(png, false);
    return nullptr;
  }
  return png;
}

// A row is three bytes per pixel, so bytes must be 3 times the width. The encoder reports SPNG_EOI
// once the image is complete, which is a success only on the row the caller calls the last.
bool PngRow(TessDrawPng* png, const uint8_t* rgb, size_t bytes, bool last) {
  int r = spng_encode_row(png->ctx, rgb, bytes);
  return r == 0 || (r == SPNG_EOI && last);
}

// C++ requires designated initializers in the order of the struct's declaration, so a new entry
// must take the same place in both.
const TessDrawModule kTable = {
    .matchFont = MatchFont,
    .matchesArePrivate = MatchesArePrivate,
    .openFace = OpenFace,
    .faceMetrics = FaceMetrics,
    .glyphIndex = GlyphIndex,
    .createFont = CreateFont,
    .destroyFont = DestroyFont,
    .advance = Advance,
    .glyphBox = GlyphBox,
    .drawGlyph = DrawGlyph,
    .createPdf = CreatePdf,
    .createPicture = CreatePicture,
    .destroyCanvas = DestroyCanvas,
    .showPage = ShowPage,
    .pictureCells = PictureCells,
    .save = Save,
    .restore = Restore,
    .clipRects = ClipRects,
    .rotateAbout = RotateAbout,
    .setColour = SetColour,
    .setTile = SetTile,
    .setPen = SetPen,
    .setWinding = SetWinding,
    .moveTo = MoveTo,
    .lineTo = LineTo,
    .closePath = ClosePath,
    .rectangle = Rectangle,
    .ellipse = Ellipse,
    .fill = Fill,
    .stroke = Stroke,
    .newPath = NewPath,
    .image = Image,
    .glyphRun = GlyphRun,
    .pngCreate = PngCreate,
    .pngRow = PngRow,
    .pngFinish = PngFinish,
};

}  // namespace
}  // namespace tess::draw_module

// C linkage and default visibility let a loader find this function by its plain name. The table is
// static, so the pointer holds for as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const TessDrawModule* TessDrawModuleTable() {
  return &tess::draw_module::kTable;
}
