// What the sample corpus holds beyond what the readers decode, shared by the corpus tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "ppm.h"

namespace {

// Files the readers refuse, by the reason they are not covered. A file refused that is not
// listed here, or a listed file that opens, fails the test.
inline const std::map<std::string, const char*> kRefused = {
    {"gif/textonly.gif", "no image, only a plain-text block"},
};

// Known differences from the reference, each with its cause.
// ImageMagick widens bit fields of other than 5, 6 or 8 bits by shifting alone, so that full
// intensity of a 2-bit field is 192 and of a 4-bit one 240 (the viewer repeats the bits: 255).
// The other peers settle nothing here: Pillow refuses all three bit-field layouts; netpbm takes
// the masks inside a 124-byte header (rgba16-4444: it widens to 255 as the viewer does and
// equals it on every opaque pixel, leaving alpha out) but passes over masks after a 40-byte
// header and reads those two files as the standard layout.
inline const std::map<std::string, const char*> kKnownDifference = {
    {"bmp/rgb16-231.bmp", "ImageMagick shifts 2-, 3- and 1-bit fields (full red 192)"},
    {"bmp/rgba16-4444.bmp", "ImageMagick shifts 4-bit fields (full intensity 240)"},
    {"bmp/rgb32-111110.bmp", "ImageMagick scales 11- and 10-bit fields 1 low"},
    // Runs that overflow row 60 by 31 pixels: ImageMagick lets them spill into row 61, where a
    // delta leaves 4 of them showing; the viewer ends every run at its row's last pixel, and so
    // does Pillow (which elsewhere fills what deltas pass over otherwise); netpbm refuses it.
    {"bmp/broken/badrle.bmp", "ImageMagick spills runs past a row's end into the next row"},
};

// YCbCr pages ImageMagick shows with their components unconverted: libtiff's tiff2rgba is the
// reference.
inline const std::set<std::string> kTiffToolReference = {
    "tiff/smallliz.tif",
    "tiff/ycbcr-cat.tif",
};

// Where ImageMagick misreads or refuses a sound file, the same picture in another file is the
// reference: it takes the OS/2 2.x header's colour table for 3-byte entries (they are 4 bytes
// wide), refuses a core-header file whose stated size is off, and a colour table of more than
// 256 entries.
inline const std::map<std::string, std::string> kReferenceFile = {
    {"bmp/pal8os2v2.bmp", "bmp/pal8.bmp"},
    {"bmp/pal8os2-sz.bmp", "bmp/pal8.bmp"},
    {"bmp/pal8oversizepal.bmp", "bmp/pal8.bmp"},
    // It takes the unused fourth byte of 32-bit BI_RGB pixels for alpha.
    {"bmp/rgb32fakealpha.bmp", "bmp/rgb32bf.bmp"},
    // It refuses OS/2 24-bit run lengths; the suite's file holds pal8.bmp's picture in them.
    {"bmp/rgb24rle24.bmp", "bmp/pal8.bmp"},
};
// Files whose pixels are a JPEG stream, which ImageMagick refuses inside a BMP: the stream
// itself, from the pixel data offset on, is decoded as the reference.
inline const std::set<std::string> kEmbeddedJpeg = {"bmp/rgb24jpeg.bmp"};
// Files the readers open that ImageMagick refuses and no other file shows: compared to nothing.
// ImageMagick refuses 2-bit pictures and run-length rows that a delta or early end of line leaves
// short; the unit tests cover both. text.tif's last strips are cut short: ImageMagick stops with
// an error (and shows the 4-bit min-is-white page inverted), tiff2rgba goes on into the cut
// strip; the 320 rows before the cut equal tiff2rgba's. sci_cec.dib gives its pixels an offset
// inside the header: ImageMagick and netpbm refuse it, Pillow shows header bytes as pixels; the
// viewer takes the pixels after the colour table (a unit test checks that reading).
inline const std::set<std::string> kNoReference = {"bmp/pal2.bmp", "bmp/pal4rlecut.bmp",
                                                   "bmp/sci_cec.dib", "tiff/text.tif"};

// The reference picture of a corpus file (`rel`, relative to `root`): ImageMagick's decoding of
// it (transparency over white, except for GIF, whose transparent index the viewer shows in its
// colour), of the file named in kReferenceFile, or libtiff's own converter where ImageMagick
// misreads the file.
inline bool CorpusReference(const std::filesystem::path& root, const std::string& rel,
                            fixture::Ppm* ref) {
  const std::string scratch =
      (std::filesystem::temp_directory_path() / ("corpus-ref-" + std::to_string(getpid())))
          .string();
  if (kTiffToolReference.count(rel)) {
    return fixture::TiffToPpm((root / rel).string(), scratch + ".tif", ref);
  }
  if (kEmbeddedJpeg.count(rel)) {
    std::ifstream in(root / rel, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 14) return false;
    const size_t offset = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8 | uint8_t(bytes[12]) << 16 |
                          size_t(uint8_t(bytes[13])) << 24;
    if (offset >= bytes.size()) return false;
    std::ofstream(scratch + ".jpg", std::ios::binary) << bytes.substr(offset);
    const bool ok = fixture::ConvertToPpm(scratch + ".jpg", ref);
    std::filesystem::remove(scratch + ".jpg");
    return ok;
  }
  auto substitute = kReferenceFile.find(rel);
  const auto file = root / (substitute != kReferenceFile.end() ? substitute->second : rel);
  return fixture::ConvertToPpm(file.string(), ref, rel.rfind("gif/", 0) != 0);
}

}  // namespace
