// The picture codecs that come from libraries: TIFF encodings the graphics core does not decode
// itself, the JPEG streams BMP files carry, and the JPEG and TIFF files the command-line tool
// writes. They live in one module,
// libtesscodecs.so, loaded from the platform's folder on first use, so that a process that
// decodes no such TIFF and writes no JPEG or TIFF file never maps libtiff, libjpeg and what they
// bring (WebP, zstd, LZMA, LERC, JBIG, libdeflate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/graph.h"

namespace graph {

// Fills row y (0 = top) of the picture being written as width R G B bytes; false when the row
// cannot be read.
using RgbRowProc = bool (*)(void* context, int y, uint8_t* rgb);

struct CodecTable {
  // The library half of the TIFF reader (core/tiff_lib.h).
  bool (*readTiffHeader)(GraphDataStruct* gd, const tess::ByteCursor& file);
  bool (*readTiffBits)(GraphDataStruct* gd, const tess::ByteCursor& file);
  // The JPEG streams of BMP files (core/jpeg.h).
  bool (*jpegSize)(tess::ByteCursor stream, uint32_t* width, uint32_t* height);
  bool (*decodeJpeg)(tess::ByteCursor stream, uint32_t width, uint32_t height,
                     const std::function<void(uint32_t y, const uint8_t* bgr)>& row);
  // A width x height picture, read a row at a time, as a JPEG stream on `out` (quality 92) or
  // as an LZW-compressed RGB TIFF file at `path`. False with the reason in `why` (cut to
  // whySize, always terminated); the stream's flush and close are the caller's.
  bool (*writeJpeg)(FILE* out, int width, int height, RgbRowProc row, void* context, char* why,
                    size_t whySize);
  bool (*writeTiff)(const char* path, int width, int height, RgbRowProc row, void* context,
                    char* why, size_t whySize);
};

#define TESS_CODECS_MODULE_FILE "libtesscodecs.so"
#define TESS_CODECS_MODULE_SYMBOL "TessCodecTable"
typedef const graph::CodecTable* (*TessCodecTableProc)();

// The module's table, loaded on the first call (once per process); nullptr when it cannot be
// loaded, with the loader's reason in `*why`.
const CodecTable* Codecs(std::string* why);

}  // namespace graph
