/*
 * Runs external picture converters through the shell and reads their P6 output from a pipe into a
 * Ppm. ConvertToPpm builds the command, Run collects the bytes, and ParsePpm checks and copies
 * them. TiffToPpm first has tiff2rgba write a scratch file, then sends that down the same path. A
 * missing tool, a failed command and unusable output all come back as false.
 */
#include "ppm.h"

#include <cstdio>
#include <filesystem>

namespace fixture {

std::string ConvertBinary() {
  for (const char* candidate : {"/usr/bin/convert", "/usr/local/bin/convert"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

static std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
  // and reopens it: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool ParsePpm(const std::vector<uint8_t>& data, Ppm* out) {
  size_t pos = 0;
  auto token = [&](long* value) {
    while (pos < data.size() && (isspace(data[pos]) || data[pos] == '#')) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    long v = 0;
    size_t start = pos;
    while (pos < data.size() && isdigit(data[pos])) v = v * 10 + (data[pos++] - '0');
    *value = v;
    return pos > start;
  };
  if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
  pos = 2;
  long w, h, maxval;
  if (!token(&w) || !token(&h) || !token(&maxval) || maxval != 255) return false;
  // Skips just one byte, since the first pixel byte may itself equal a space or '#', which token
  // would swallow.
  ++pos;  // the single whitespace byte before the pixels
  size_t need = size_t(w) * size_t(h) * 3;
  if (data.size() < pos + need) return false;
  out->width = int(w), out->height = int(h);
  out->rgb.assign(data.begin() + long(pos), data.begin() + long(pos + need));
  return true;
}

static bool Run(const std::string& command, std::vector<uint8_t>* out) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->insert(out->end(), buf, buf + n);
  // A nonzero exit status fails the call even when bytes were read.
  return pclose(p) == 0;
}

bool ConvertToPpm(const std::string& path, Ppm* out, bool alphaOverWhite, int page) {
  std::string bin = ConvertBinary();
  if (bin.empty()) return false;
  std::vector<uint8_t> data;
  std::string flatten = alphaOverWhite ? " -background white -alpha remove" : "";
  // The page index sits inside the quotes so the shell does not take the brackets as a pattern;
  // -depth 8 gives the maxval of 255 that ParsePpm demands.
  if (!Run(bin + " " + Quote(path + "[" + std::to_string(page) + "]") + flatten +
               " -depth 8 ppm:- 2>/dev/null",
           &data)) {
    return false;
  }
  return ParsePpm(data, out);
}

bool TiffToolPresent() {
  return std::filesystem::exists("/usr/bin/tiff2rgba");
}

bool TiffToPpm(const std::string& path, const std::string& scratch, Ppm* out) {
  std::vector<uint8_t> ignored;
  if (!Run("/usr/bin/tiff2rgba -c none " + Quote(path) + " " + Quote(scratch) + " 2>/dev/null",
           &ignored)) {
    return false;
  }
  bool ok = ConvertToPpm(scratch, out, true);
  std::filesystem::remove(scratch);
  return ok;
}

bool ReadWithImageMagick(const std::string& path, Ppm* out) {
  return ConvertToPpm(path, out);
}

}  // namespace fixture
