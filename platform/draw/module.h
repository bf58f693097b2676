// The drawing module (libtessdraw.so): the font, page and picture-file libraries of the drawing
// engine (fontconfig, FreeType, cairo, libspng and what they bring: pixman, libpng, zlib, the X
// client libraries, expat, ...). The platform library loads it the first time a font is
// realised, a page is drawn or a PNG written (gdi/engine.cpp), so that a process that does none
// of these never maps them. It exports one table of plain functions over opaque handles:
//
//   TessDrawFace    a face of a font file, as FreeType opened it (with cairo's face over it);
//   TessDrawFont    a face at a size and shape (cairo's scaled font): advances and glyph masks;
//   TessDrawCanvas  a page being drawn: a PDF document or a picture of the sheet in memory;
//   TessDrawPng     a PNG file being written, a row at a time.
//
// Coordinates on a canvas are device pixels; the canvas was made with the scale and the offset
// of the printable area. The handles belong to the module: each is given back with its destroy
// function (faces live as long as the process).
#pragma once

#include <tess/win.h>

#include <cstddef>
#include <cstdint>

struct TessDrawFace;
struct TessDrawFont;
struct TessDrawCanvas;
struct TessDrawPng;

// What is asked of the font matcher: a family with its fallback, a weight (100..1000) and a
// slant; a language and a character the face must have, when not empty / 0.
struct TessFontQuery {
  const char* family;
  const char* fallback;
  int weight;
  bool italic;
  const char* lang;
  uint32_t sample;
};

// The matcher's answer: the face's file and index in it, its family, and whether it is to be
// made bold (no bold face of the family is installed). The texts are the module's, valid until
// the next match.
struct TessFontMatch {
  const char* file;
  const char* family;
  int index;
  bool embolden;
};

// The numbers of a face in font units that its metrics at a size are made of.
struct TessFaceMetrics {
  double unitsPerEm;
  double ascender, descender;  // the face's own (descender negative)
  bool hasOs2;                 // the OS/2 table's figures follow
  double winAscent, winDescent, avgCharWidth;
  bool hasHhea;  // the horizontal header's figures follow
  double hheaAscender, hheaDescender, lineGap;
  bool fixedPitch;
  bool italic;  // the face itself is italic
};

// A glyph placed on the page: its index in the font and its origin on the baseline.
struct TessDrawGlyph {
  unsigned index;
  double x, y;
};

struct TessDrawModule {
  // ---- Fonts ----
  // The face fontconfig gives for the query; false when it gives none (or cannot start).
  bool (*matchFont)(const TessFontQuery* query, TessFontMatch* out);
  // Whether the matcher runs on a configuration of its own (an address-space-limited process),
  // whose answers may be stand-ins for fonts it could not open: not to be kept for others.
  bool (*matchesArePrivate)();
  // The face `index` of a font file; nullptr when it does not open.
  TessDrawFace* (*openFace)(const char* file, int index, bool embolden);
  void (*faceMetrics)(TessDrawFace* face, TessFaceMetrics* out);
  // The glyph of a Unicode character, 0 when the face has none.
  unsigned (*glyphIndex)(TessDrawFace* face, uint32_t cp);
  // The face scaled by the matrix (xx, 0; xy, yy) in pixels, hinted fully, without
  // antialiasing; nullptr when that fails.
  TessDrawFont* (*createFont)(TessDrawFace* face, double xx, double yy, double xy);
  void (*destroyFont)(TessDrawFont* font);
  double (*advance)(TessDrawFont* font, unsigned glyph);
  // The ink box of a glyph relative to its origin; false when it has no ink.
  bool (*glyphBox)(TessDrawFont* font, unsigned glyph, double* x, double* y, double* w, double* h);
  // Draws a glyph, without antialiasing, into an 8-bit coverage raster of w x h (every cell
  // written) with its origin at (x, y) in it.
  void (*drawGlyph)(TessDrawFont* font, unsigned glyph, double x, double y, uint8_t* cells, int w,
                    int h, int stride);

  // ---- Pages ----
  // A PDF document written to `path`, pages of w x h points, device pixels scaled by `scale`
  // and starting at (offsetX, offsetY); nullptr when it cannot be written.
  TessDrawCanvas* (*createPdf)(const char* path, double w, double h, double scale, int offsetX,
                               int offsetY);
  // A picture of a w x h sheet, white, device pixels starting at (offsetX, offsetY); nullptr when
  // there is no memory for it.
  TessDrawCanvas* (*createPicture)(int w, int h, int offsetX, int offsetY);
  // Ends the document (a PDF is finished and closed) and frees the canvas.
  void (*destroyCanvas)(TessDrawCanvas* canvas);
  void (*showPage)(TessDrawCanvas* canvas);
  // A picture's cells: rows of 0x00RRGGBB (the top byte undefined); false for a PDF.
  bool (*pictureCells)(TessDrawCanvas* canvas, const uint8_t** cells, int* stride);

  void (*save)(TessDrawCanvas* canvas);
  void (*restore)(TessDrawCanvas* canvas);
  // Narrows the clip to the union of the rectangles (none: nothing is drawn).
  void (*clipRects)(TessDrawCanvas* canvas, const RECT* rects, size_t count);
  // Turns what follows by `angle` (radians, counter-clockwise on the page) about (x, y).
  void (*rotateAbout)(TessDrawCanvas* canvas, double angle, double x, double y);

  void (*setColour)(TessDrawCanvas* canvas, COLORREF colour);
  // A repeating tile of w x h cells 0xAARRGGBB (premultiplied; 0 is transparent) as the source,
  // sampled without smoothing; false when it cannot be made.
  bool (*setTile)(TessDrawCanvas* canvas, const uint32_t* cells, int w, int h);
  // A pen of `width` pixels: a wide one with round ends and joins.
  void (*setPen)(TessDrawCanvas* canvas, int width);
  void (*setWinding)(TessDrawCanvas* canvas, bool winding);

  void (*moveTo)(TessDrawCanvas* canvas, double x, double y);
  void (*lineTo)(TessDrawCanvas* canvas, double x, double y);
  void (*closePath)(TessDrawCanvas* canvas);
  void (*rectangle)(TessDrawCanvas* canvas, double x, double y, double w, double h);
  // The ellipse inscribed in the rectangle, as a closed path.
  void (*ellipse)(TessDrawCanvas* canvas, const RECT* r);
  void (*fill)(TessDrawCanvas* canvas, bool keepPath);
  void (*stroke)(TessDrawCanvas* canvas, bool keepPath);
  void (*newPath)(TessDrawCanvas* canvas);

  // Cells of w x h (0x00RRGGBB) scaled into `dst`, sampled without smoothing.
  void (*image)(TessDrawCanvas* canvas, const RECT* dst, const uint32_t* cells, int w, int h);
  // A run of glyphs of one face, shaped by the matrix (xx, 0; xy, yy), unhinted, as text: the
  // UTF-8 of the characters with the number of its bytes for each glyph.
  void (*glyphRun)(TessDrawCanvas* canvas, TessDrawFace* face, double xx, double yy, double xy,
                   const TessDrawGlyph* glyphs, int count, const char* utf8, int utf8Bytes,
                   const int* bytesPerGlyph);

  // ---- Picture files ----
  // A PNG of w x h 8-bit RGB rows written to `path` for speed: the "sub" filter (cheap, and good
  // on the flat colours of rendered documents) and the fastest deflate level; nullptr when it
  // cannot be started (no file is left then).
  TessDrawPng* (*pngCreate)(const char* path, uint32_t w, uint32_t h);
  // The next row of 3 * w bytes; false when it cannot be encoded.
  bool (*pngRow)(TessDrawPng* png, const uint8_t* rgb, size_t bytes, bool last);
  // Ends the file and frees the handle: true when the whole picture is written; otherwise (or
  // when `ok` is false) the file is removed.
  bool (*pngFinish)(TessDrawPng* png, bool ok);
};

#define TESS_DRAW_MODULE_FILE "libtessdraw.so"
#define TESS_DRAW_MODULE_SYMBOL "TessDrawModuleTable"
typedef const TessDrawModule* (*TessDrawModuleTableProc)();
