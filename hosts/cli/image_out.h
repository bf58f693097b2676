// Pictures the command-line tool writes (render -o, copy -o): the format follows the target's
// extension.
#pragma once

#include <tess/win.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class ImageFormat { None, Png, Jpeg, Bmp, Tiff, Ppm };

// The format a target's extension names (compared ignoring case), or None.
ImageFormat ImageFormatFor(const std::string& target);
// The extensions that can be written, for messages: ".png, .jpg, ...".
const char* ImageExtensions();

// The whole screen (every window as shown, borders and bars too), or the picture on the
// clipboard at its own size, written to `path` in `format`. False with the reason (the
// system's words for a failed write) in `why`.
bool WriteScreenImage(const std::string& path, ImageFormat format, std::string* why);
bool WriteClipboardImage(const std::string& path, ImageFormat format, std::string* why);
// A bitmap at its own size.
bool WriteBitmapImage(HBITMAP bitmap, const std::string& path, ImageFormat format,
                      std::string* why);

}  // namespace cli
