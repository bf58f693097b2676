/*
 * Saves the screen, a bitmap or the clipboard's picture to a file in the format the caller names.
 * PNG is left to the platform; for the other formats the source is wrapped in a Pixels, whose read
 * function fetches one row, and WritePixels hands it to the writer for the format. The writers
 * pull rows through Pixels::Row in the order their format wants. Each failure answers false and
 * leaves a reason in *why.
 */
#include "image_out.h"

#include <strings.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "codecs/codecs.h"

namespace cli {

namespace {

// A picture read a row at a time (0x00RRGGBB from the screen or a bitmap), so that a large one
// never needs a copy of itself in memory.
struct Pixels {
  // Both must be set before the first Row, which sizes its buffer by width; read must fill that
  // many values.
  int width = 0, height = 0;
  std::function<BOOL(int y, DWORD* row)> read;
  // Row y as R G B bytes; false when it cannot be read.
  bool Row(int y, uint8_t* out) const {
    // The buffer is kept between calls, so only the first row allocates. It is also why two
    // threads must not read rows from one Pixels at the same time.
    line_.resize(static_cast<size_t>(width));
    if (!read(y, line_.data())) return false;
    for (int x = 0; x < width; ++x) {
      DWORD c = line_[static_cast<size_t>(x)];
      // 0x00102030 gives the bytes 10 20 30; out needs room for 3 * width bytes.
      out[3 * x] = static_cast<uint8_t>(c >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(c);
    }
    return true;
  }

 private:
  mutable std::vector<DWORD> line_;
};

// Serves the early returns, where a reason is already set and the result of closing no longer
// matters. A finished file goes through Close, which checks it.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens `path` for writing; false with the system's reason.
bool Open(const std::string& path, File* f, std::string* why) {
  f->reset(std::fopen(path.c_str(), "wb"));
  if (!*f) *why = std::strerror(errno);
  return static_cast<bool>(*f);
}

// Flushes and closes; false with the system's reason (a full disk shows here).
bool Close(File* f, std::string* why) {
  // Released first, so that the deleter does not close the file a second time.
  FILE* raw = f->release();
  errno = 0;
  // The writers ignore what fwrite answers because a failed write stays recorded in the stream and
  // is found here. Its errno may be long gone, so errno was cleared and the message falls back to
  // EIO.
  bool ok = !std::ferror(raw) && std::fflush(raw) == 0;
  int error = errno;
  if (std::fclose(raw) != 0 && ok) ok = false, error = errno;
  if (!ok) *why = std::strerror(error ? error : EIO);
  return ok;
}

// Answers false so that a writer can return it directly.
bool Unreadable(std::string* why) {
  *why = "the picture cannot be read";
  return false;
}

// Puts the low byte first whatever the host's byte order: 2835 (0x0B13) goes out as 13 0B.
void Le16(std::string* s, unsigned v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Le32(std::string* s, uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}

// An uncompressed 24-bit bottom-up Windows bitmap: a file header and a BITMAPINFOHEADER.
bool WriteBmp(const std::string& path, const Pixels& p, std::string* why) {
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15, + 3 is 18, and clearing the low
  // two bits leaves 16.
  const uint32_t stride = (static_cast<uint32_t>(p.width) * 3 + 3) & ~3u;
  // 54 is the 14-byte file header plus the 40-byte info header. The product is taken in 64 bits so
  // that the check below sees the true size before it is cut to the 32-bit field.
  const uint64_t size = 54 + static_cast<uint64_t>(stride) * static_cast<uint64_t>(p.height);
  if (size > 0xFFFFFFFFull) {
    *why = "the picture is too large for a BMP file";
    return false;
  }
  std::string head;
  head += "BM";
  Le32(&head, static_cast<uint32_t>(size));
  Le32(&head, 0);
  Le32(&head, 54);
  Le32(&head, 40);
  Le32(&head, static_cast<uint32_t>(p.width));
  // A positive height marks the rows as stored bottom-up, which the loop below must match.
  Le32(&head, static_cast<uint32_t>(p.height));
  Le16(&head, 1);
  Le16(&head, 24);
  Le32(&head, 0);  // BI_RGB
  Le32(&head, static_cast<uint32_t>(size - 54));
  Le32(&head, 2835);  // 72 dots per inch
  Le32(&head, 2835);
  Le32(&head, 0);
  Le32(&head, 0);
  File f;
  if (!Open(path, &f, why)) return false;
  std::fwrite(head.data(), 1, head.size(), f.get());
  // Starts as zeros and Row fills only 3 * width bytes, so the padding stays zero.
  std::vector<uint8_t> row(stride, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    if (!p.Row(y, row.data())) return Unreadable(why);
    for (int x = 0; x < p.width; ++x) std::swap(row[3 * x], row[3 * x + 2]);  // B G R
    std::fwrite(row.data(), 1, row.size(), f.get());
  }
  return Close(&f, why);
}

// Binary portable pixmap (P6).
bool WritePpm(const std::string& path, const Pixels& p, std::string* why) {
  File f;
  if (!Open(path, &f, why)) return false;
  std::fprintf(f.get(), "P6\n%d %d\n255\n", p.width, p.height);
  // Unlike BMP, rows have no padding and run from the top down.
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * 3);
  for (int y = 0; y < p.height; ++y) {
    if (!p.Row(y, row.data())) return Unreadable(why);
    std::fwrite(row.data(), 1, row.size(), f.get());
  }
  return Close(&f, why);
}

// JPEG and TIFF come from the graphics core's codec module, loaded on the first such write.
const graph::CodecTable* CodecsFor(const char* what, std::string* why) {
  std::string error;
  const graph::CodecTable* t = graph::Codecs(&error);
  if (t == nullptr) *why = std::string(what) + " files cannot be written: " + error;
  return t;
}

// Adapts Pixels::Row to the codecs' plain function pointer; context must be the Pixels given to
// the same call.
bool PixelRow(void* context, int y, uint8_t* rgb) {
  return static_cast<const Pixels*>(context)->Row(y, rgb);
}

bool WriteJpeg(const std::string& path, const Pixels& p, std::string* why) {
  // Fetched before Open, since opening empties an existing file and a missing codec module should
  // not cost the user that file.
  const graph::CodecTable* codecs = CodecsFor("JPEG", why);
  if (codecs == nullptr) return false;
  File f;
  if (!Open(path, &f, why)) return false;
  char reason[512];
  if (!codecs->writeJpeg(f.get(), p.width, p.height, &PixelRow, const_cast<Pixels*>(&p), reason,
                         sizeof reason)) {
    *why = reason;
    return false;
  }
  return Close(&f, why);
}

bool WriteTiff(const std::string& path, const Pixels& p, std::string* why) {
  const graph::CodecTable* codecs = CodecsFor("TIFF", why);
  if (codecs == nullptr) return false;
  char reason[512];
  // This codec takes the path and not an open stream, so Open and Close have no part here. The
  // const_cast only suits the callback's void*; PixelRow reads it as const again.
  if (codecs->writeTiff(path.c_str(), p.width, p.height, &PixelRow, const_cast<Pixels*>(&p), reason,
                        sizeof reason))
    return true;
  *why = reason;
  return false;
}

bool WritePixels(const std::string& path, ImageFormat format, const Pixels& p, std::string* why) {
  switch (format) {
    case ImageFormat::Jpeg: return WriteJpeg(path, p, why);
    case ImageFormat::Bmp: return WriteBmp(path, p, why);
    case ImageFormat::Tiff: return WriteTiff(path, p, why);
    case ImageFormat::Ppm: return WritePpm(path, p, why);
    // Png ends here as well as None, so callers must send PNG to the platform beforehand.
    default: *why = "no such picture format"; return false;
  }
}

// A PNG the platform wrote: its failure is a failed open or write, errno says which.
bool PlatformPng(BOOL written, std::string* why) {
  // errno is meaningful only if the caller cleared it before the platform call.
  if (!written) *why = std::strerror(errno ? errno : EIO);
  return written;
}

}  // namespace

ImageFormat ImageFormatFor(const std::string& target) {
  auto slash = target.rfind('/');
  auto dot = target.rfind('.');
  // A dot before the last slash belongs to a folder: out.d/page has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return ImageFormat::None;
  const char* ext = target.c_str() + dot + 1;
  static const struct {
    const char* ext;
    ImageFormat format;
  } kinds[] = {{"png", ImageFormat::Png}, {"jpg", ImageFormat::Jpeg}, {"jpeg", ImageFormat::Jpeg},
               {"bmp", ImageFormat::Bmp}, {"tif", ImageFormat::Tiff}, {"tiff", ImageFormat::Tiff},
               {"ppm", ImageFormat::Ppm}};
  for (const auto& k : kinds)
    if (strcasecmp(ext, k.ext) == 0) return k.format;
  return ImageFormat::None;
}

// Has to be kept in step with the kinds table above.
const char* ImageExtensions() {
  return ".png, .jpg (.jpeg), .bmp, .tif (.tiff) or .ppm";
}

bool WriteScreenImage(const std::string& path, ImageFormat format, std::string* why) {
  errno = 0;
  if (format == ImageFormat::Png) return PlatformPng(TessSaveScreenPNG(path.c_str()), why);
  Pixels p;
  p.width = GetSystemMetrics(SM_CXSCREEN);
  p.height = GetSystemMetrics(SM_CYSCREEN);
  // The function refers to p itself, so p must not be copied or moved while it is in use; the
  // writers take it by reference.
  p.read = [&p](int y, DWORD* row) { return TessReadScreenPixels(0, y, p.width, 1, row); };
  return WritePixels(path, format, p, why);
}

bool WriteBitmapImage(HBITMAP bitmap, const std::string& path, ImageFormat format,
                      std::string* why) {
  BITMAP info{};
  // Sizes of zero or less are refused here because the writers convert them to unsigned.
  if (!bitmap || !GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 ||
      info.bmHeight <= 0) {
    *why = "there is no picture";
    return false;
  }
  if (format == ImageFormat::Png) {
    errno = 0;
    return PlatformPng(TessSaveBitmapPNG(bitmap, path.c_str()), why);
  }
  Pixels p;
  p.width = info.bmWidth;
  p.height = info.bmHeight;
  p.read = [&p, bitmap](int y, DWORD* row) {
    return TessReadBitmapPixels(bitmap, 0, y, p.width, 1, row);
  };
  return WritePixels(path, format, p, why);
}

bool WriteClipboardImage(const std::string& path, ImageFormat format, std::string* why) {
  if (!OpenClipboard(nullptr)) {
    *why = "the clipboard cannot be opened";
    return false;
  }
  // The handle still belongs to the clipboard: it must not be deleted, and the picture has to be
  // written before CloseClipboard.
  auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  bool ok = false;
  if (!bitmap)
    *why = "the clipboard holds no picture";
  else
    ok = WriteBitmapImage(bitmap, path, format, why);
  CloseClipboard();
  return ok;
}

}  // namespace cli
