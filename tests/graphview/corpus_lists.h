// What the sample corpus holds beyond what the readers decode, shared by the corpus tests.
#pragma once

#include <map>
#include <set>
#include <string>

namespace {

// Files the readers refuse, by the reason they are not covered. A file refused that is not
// listed here, or a listed file that opens, fails the test.
inline const std::map<std::string, const char*> kRefused = {
    // BMP: compressed rows, bit fields, depths other than 1, 4, 8 and 24, top-down rows.
    {"bmp/hopper_rle8.bmp", "run-length rows"},
    {"bmp/hopper_rle8_grayscale.bmp", "run-length rows"},
    {"bmp/pal4rlecut.bmp", "run-length rows"},
    {"bmp/pal4rletrns.bmp", "run-length rows"},
    {"bmp/pal8rle.bmp", "run-length rows"},
    {"bmp/pal8rletrns.bmp", "run-length rows"},
    {"bmp/rgb24rle24.bmp", "run-length rows"},
    {"bmp/rgb24jpeg.bmp", "embedded JPEG"},
    {"bmp/pal2.bmp", "2 bits per pixel"},
    {"bmp/rgb16-231.bmp", "16 bits, bit fields"},
    {"bmp/rgb16-565.bmp", "16 bits, bit fields"},
    {"bmp/rgb16-565pal.bmp", "16 bits, bit fields"},
    {"bmp/rgb16.bmp", "16 bits"},
    {"bmp/rgba16-4444.bmp", "16 bits, bit fields"},
    {"bmp/rgb32-111110.bmp", "32 bits, bit fields"},
    {"bmp/rgb32bf-xbgr.bmp", "32 bits, bit fields"},
    {"bmp/rgb32bf.bmp", "32 bits, bit fields"},
    {"bmp/rgb32fakealpha.bmp", "32 bits"},
    {"bmp/rgb32h52.bmp", "32 bits, bit fields"},
    {"bmp/rgba32.bmp", "32 bits, bit fields"},
    {"bmp/alexlogo.bmp", "run-length rows"},
    {"bmp/sci_cec.dib", "pixel data offset 2, inside the header"},
    // TIFF: compression other than none and PackBits, tiles, separate planes, 16-bit samples,
    // YCbCr.
    {"tiff/AA_Banner.tif", "LZW"},
    {"tiff/hopper_lzw.tif", "LZW"},
    {"tiff/issue_69_lzw.tiff", "LZW"},
    {"tiff/pagemaker.tif", "LZW"},
    {"tiff/planar-rgb-u8.tif", "LZW"},
    {"tiff/quad-lzw.tif", "LZW"},
    {"tiff/turquoise.tif", "LZW"},
    {"tiff/quad-tile.tif", "LZW, tiles"},
    {"tiff/ycbcr-cat.tif", "LZW, YCbCr"},
    {"tiff/smallliz.tif", "JPEG, YCbCr"},
    {"tiff/compression.tif", "CCITT run length"},
    {"tiff/fax2d.tif", "CCITT group 3"},
    {"tiff/g3test.tif", "CCITT group 3"},
    {"tiff/seq-1c-1b-fax3-71f6a21a.tiff", "CCITT group 3"},
    {"tiff/fax4.tiff", "CCITT group 4"},
    {"tiff/g4-multi.tiff", "CCITT group 4"},
    {"tiff/imagemagick_group4.tiff", "CCITT group 4"},
    {"tiff/little-endian.tif", "CCITT group 4"},
    {"tiff/text.tif", "ThunderScan compression"},
    {"tiff/cramps-tile.tif", "tiles"},
    {"tiff/flower-rgb-planar-08.tif", "samples in separate planes"},
    {"tiff/flower-minisblack-16.tif", "16 bits per sample"},
    {"tiff/issue_69_packbits.tiff", "16 bits per sample"},
    // GIF.
    {"gif/issue_2811.gif", "LZW minimum code size 11 (the decoder takes 2 to 8)"},
    {"gif/textonly.gif", "no image, only a plain-text block"},
};

// Where ImageMagick misreads or refuses a sound file, the same picture in another file is the
// reference: it takes the OS/2 2.x header's colour table for 3-byte entries (they are 4 bytes
// wide), refuses a core-header file whose stated size is off, and a colour table of more than
// 256 entries.
inline const std::map<std::string, std::string> kReferenceFile = {
    {"bmp/pal8os2v2.bmp", "bmp/pal8.bmp"},
    {"bmp/pal8os2-sz.bmp", "bmp/pal8.bmp"},
    {"bmp/pal8oversizepal.bmp", "bmp/pal8.bmp"},
};
// Files the readers open that ImageMagick refuses and no other file shows: compared to nothing.
inline const std::set<std::string> kNoReference = {};

}  // namespace
