// The user profile: one ini file of [sections] and key=value lines. Section and key names
// compare ignoring case; lines starting with ';' or '#' are comments. The file is read at
// each call (the callers ask a handful of times per window), so edits show at once.
#include <tess/hooks.h>
#include <tess/kernel.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

std::string gOverride;

std::string ProfilePath() {
  if (!gOverride.empty()) return gOverride;
  if (const char* p = std::getenv("TESS_PROFILE"); p != nullptr && *p != '\0') return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
    return std::string(x) + "/tessaline/profile.ini";
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0')
    return std::string(h) + "/.config/tessaline/profile.ini";
  return {};
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool SameNoCase(const std::string& a, const char* b) {
  return b != nullptr && ::strcasecmp(a.c_str(), b) == 0;
}

std::optional<std::string> Lookup(LPCSTR section, LPCSTR key) {
  std::string path = ProfilePath();
  if (path.empty() || section == nullptr || key == nullptr) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      size_t close = t.find(']');
      inSection = close != std::string::npos && SameNoCase(Trim(t.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (SameNoCase(Trim(t.substr(0, eq)), key)) return Trim(t.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace

void TessSetProfilePath(LPCSTR path) {
  gOverride = path != nullptr ? path : "";
}

// A value that does not start with digits (after an optional sign) reads as 0, as it did
// originally.
UINT GetProfileInt(LPCSTR section, LPCSTR key, int fallback) {
  std::optional<std::string> v = Lookup(section, key);
  if (!v) return static_cast<UINT>(fallback);
  const char* p = v->c_str();
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long n = 0;
  while (*p >= '0' && *p <= '9' && n < 0x7fffffff) n = n * 10 + (*p++ - '0');
  return static_cast<UINT>(negative ? -n : n);
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::optional<std::string> v = Lookup(section, key);
  const char* text = v ? v->c_str() : (fallback != nullptr ? fallback : "");
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
