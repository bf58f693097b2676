// The codec module (codecs.h): libtiff and libjpeg behind one table. Nothing escapes a table
// entry but the TIFF reader's std::bad_alloc, which the reader's entry points turn into a failed
// read as they do for their own allocations.
// clang-format off
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>
// clang-format on
#include <tess/types.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs.h"
#include "core/jpeg.h"
#include "core/tiff_lib.h"

namespace graph {
namespace {

void SetWhy(char* why, size_t whySize, const char* text) {
  if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "%s", text);
}

// libjpeg reports errors through a handler that must not return: it leaves by an exception
// that the writer catches.
struct JpegError {
  jpeg_error_mgr base;
  char message[JMSG_LENGTH_MAX];
};
[[noreturn]] void JpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  c->err->format_message(c, e->message);
  throw std::runtime_error(e->message);
}

bool WriteJpeg(FILE* out, int width, int height, RgbRowProc row, void* context, char* why,
               size_t whySize) {
  SetWhy(why, whySize, "");
  jpeg_compress_struct c{};
  JpegError err{};
  c.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegFail;
  try {
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      if (!row(context, y, line.data())) throw std::runtime_error("the picture cannot be read");
      JSAMPROW rows[1] = {line.data()};
      jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
  } catch (const std::exception& e) {
    jpeg_destroy_compress(&c);
    SetWhy(why, whySize, e.what());
    return false;
  }
  return true;
}

// libtiff's messages during a write become its reason.
thread_local std::string gTiffMessage;
void TiffMessage(const char*, const char* format, va_list args) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, format, args);
  gTiffMessage = buf;
}

bool WriteTiff(const char* path, int width, int height, RgbRowProc row, void* context, char* why,
               size_t whySize) {
  SetWhy(why, whySize, "");
  // libtiff opens the file itself: its open failure has the system's reason in errno.
  TIFFErrorHandler previous = TIFFSetErrorHandler(TiffMessage);
  TIFFErrorHandler previousWarning = TIFFSetWarningHandler(nullptr);
  gTiffMessage.clear();
  errno = 0;
  TIFF* t = TIFFOpen(path, "w");
  bool ok = t != nullptr;
  if (!ok) SetWhy(why, whySize, errno ? std::strerror(errno) : gTiffMessage.c_str());
  if (ok) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    try {
      std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
      for (int y = 0; ok && y < height; ++y) {
        if (!row(context, y, line.data())) {
          gTiffMessage = "the picture cannot be read";
          ok = false;
          break;
        }
        ok = TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(y), 0) == 1;
      }
    } catch (const std::bad_alloc&) {
      gTiffMessage = "not enough memory";
      ok = false;
    }
    errno = 0;
    if (ok) ok = TIFFFlush(t) == 1;
    if (!ok)
      SetWhy(why, whySize,
             errno                  ? std::strerror(errno)
             : gTiffMessage.empty() ? "write failed"
                                    : gTiffMessage.c_str());
    TIFFClose(t);
  }
  TIFFSetErrorHandler(previous);
  TIFFSetWarningHandler(previousWarning);
  return ok;
}

const CodecTable kTable = {&ReadTiffHeaderWithLibrary,
                           &ReadTiffBitsWithLibrary,
                           &JpegSize,
                           &DecodeJpeg,
                           &WriteJpeg,
                           &WriteTiff};

}  // namespace
}  // namespace graph

extern "C" __attribute__((visibility("default"))) const graph::CodecTable* TessCodecTable() {
  return &graph::kTable;
}
