// Fonts: character sets, face matching (fontconfig's, through the drawing module), realisation
// at a pixel size with integer metrics, and the glyph masks the text output draws.
//
// Heights follow the LOGFONT rule: a negative lfHeight is the character (em) height, a positive
// one the cell height (ascent + descent), 0 a default cell of 16 pixels. lfWidth 0 follows the
// height; an explicit lfWidth scales the glyphs horizontally so the average character width is
// lfWidth. Every glyph's advance is rounded to whole pixels once, so a string's extent is the
// sum of its characters' widths and what is measured is what is drawn.
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "codepages.h"
#include "gdi_internal.h"
#include "symbol_tables.h"

namespace tess::gdi {

// ---- Character sets -----------------------------------------------------------------------

namespace {
// Windows-1252, 0x80..0x9F; the five unassigned codes keep their own value (no glyph).
const uint16_t kAnsi80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code page 437 as the display hardware draws it: every byte is a glyph, the control codes
// included (0x01 a smiling face, 0x0D a musical note, ...). 0x00 and 0xFF are blanks.
const uint16_t kOem00[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                             0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                             0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                             0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
const uint16_t kOem80[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}  // namespace

uint32_t DecodeByte(bool oem, unsigned char b) {
  if (oem) {
    if (b < 0x20) return kOem00[b];
    if (b == 0x7F) return 0x2302;
    if (b >= 0x80) return kOem80[b - 0x80];
    return b;
  }
  if (b >= 0x80 && b < 0xA0) return kAnsi80[b - 0x80];
  return b;
}

namespace {
// The Symbol font's encoding: Greek letters and mathematical signs, by byte from 0x20. Where the
// font has no character a bullet is drawn. 'f' and 'j' are the two phi the face draws: the
// stroked one, U+03D5 as Unicode shows it now, and the open one; 0x27 is the small "such that".
const uint16_t kSymbol20[] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220D, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03D5, 0x03B3,
    0x03B7, 0x03B9, 0x03C6, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x2022};
const uint16_t kSymbolA0[] = {
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
    0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x2022, 0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x2022};
static_assert(sizeof kSymbol20 / sizeof kSymbol20[0] == 0x60, "0x20..0x7F");
static_assert(sizeof kSymbolA0 / sizeof kSymbolA0[0] == 0x60, "0xA0..0xFF");
}  // namespace

bool FaceIs(const LOGFONT& lf, const char* name) {
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  return strcasecmp(face, name) == 0;
}

namespace {
bool IsSymbolFace(const LOGFONT& lf) {
  return FaceIs(lf, "symbol");
}
}  // namespace

// The upper half of a single-byte character set other than ANSI and OEM, or nullptr.
const uint16_t* CodePageFor(BYTE charSet) {
  for (const CodePageHalf& c : kCodePages)
    if (c.charSet == charSet) return c.upper;
  return nullptr;
}

uint32_t DecodeSymbol(unsigned char b) {
  if (b >= 0x20 && b < 0x80) return kSymbol20[b - 0x20];
  if (b >= 0xA0) return kSymbolA0[b - 0xA0];
  return b >= 0x80 ? 0x2022 : b;
}

void AppendUTF8(std::string& out, uint32_t cp) {
  if (cp == 0) cp = 0x2400;  // keep the text a C string: NUL shows as its control picture
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---- Face matching ------------------------------------------------------------------------

namespace {
struct Substitute {
  const char* face;
  const char* family;
};
// Faces of the classic system and their metric-compatible stand-ins.
const Substitute kSubstitutes[] = {
    {"arial", "Liberation Sans"},
    {"helv", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"system", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},
    {"swiss", "Liberation Sans"},
    {"small fonts", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"symbol", "OpenSymbol"},
    {"wingdings", "OpenSymbol"},
    {"wingdings 2", "OpenSymbol"},
    {"wingdings 3", "OpenSymbol"},
    {"webdings", "OpenSymbol"},
    {"tms rmn", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"roman", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"fixedsys", "Liberation Mono"},
    {"modern", "Liberation Mono"},
    {"lucida console", "Liberation Mono"},
    {"terminal", "DejaVu Sans Mono"},
};

// The family asked of fontconfig. An OEM character-set font is always the fixed font that
// holds every code page 437 glyph.
std::string FamilyFor(const LOGFONT& lf, bool* known) {
  *known = true;
  if (lf.lfCharSet == OEM_CHARSET) return "DejaVu Sans Mono";
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  for (const Substitute& s : kSubstitutes)
    if (strcasecmp(face, s.face) == 0) return s.family;
  if (face[0]) {
    *known = false;
    return face;
  }
  int pitch = lf.lfPitchAndFamily & 3, family = lf.lfPitchAndFamily & 0xF0;
  if (pitch == FIXED_PITCH || family == FF_MODERN) return "Liberation Mono";
  if (family == FF_ROMAN) return "Liberation Serif";
  return "Liberation Sans";
}

}  // namespace

bool FaceIsSubstituted(const LOGFONT& lf) {
  for (const Substitute& s : kSubstitutes)
    if (FaceIs(lf, s.face)) return true;
  return false;
}

namespace {
std::string FallbackFamily(const LOGFONT& lf) {
  int pitch = lf.lfPitchAndFamily & 3, family = lf.lfPitchAndFamily & 0xF0;
  if (pitch == FIXED_PITCH || family == FF_MODERN) return "Liberation Mono";
  if (family == FF_ROMAN) return "Liberation Serif";
  return "Liberation Sans";
}

struct Face {
  TessDrawFace* face = nullptr;
  bool embolden = false;
};
std::map<std::string, Face>& Faces() {
  static auto* m = new std::map<std::string, Face>();
  return *m;
}

struct Match {
  std::string file, family;
  int index = 0;
  bool embolden = false;
};

// ---- Matches kept between runs ------------------------------------------------------------
//
// Starting fontconfig costs milliseconds in every process that draws text, for answers that
// change only when fonts or their configuration do. So each match is also written to a small
// file in the user's cache folder, with a key made of what a change of fonts touches (the
// configuration, the fonts' folders and fontconfig's own caches: their modification times)
// and the environment variables fontconfig reads. While the key holds, a process finds its
// matches there and never starts fontconfig. TESS_FONT_CACHE=0 turns this off.

std::string MatchCachePath() {
  if (const char* off = std::getenv("TESS_FONT_CACHE"); off && std::strcmp(off, "0") == 0)
    return "";
  std::string dir;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
    dir = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    dir = std::string(h) + "/.cache";
  else
    return "";
  return dir + "/tessaline/fontmatch-1";
}

std::string MatchCacheKey() {
  std::string key;
  const char* home = std::getenv("HOME");
  const std::string h = home ? home : "";
  const std::string places[] = {"/etc/fonts",
                                "/etc/fonts/conf.d",
                                "/etc/fonts/fonts.conf",
                                "/etc/fonts/local.conf",
                                "/var/cache/fontconfig",
                                "/usr/share/fonts",
                                "/usr/local/share/fonts",
                                h + "/.fonts",
                                h + "/.local/share/fonts",
                                h + "/.config/fontconfig",
                                h + "/.config/fontconfig/fonts.conf",
                                h + "/.cache/fontconfig"};
  for (const std::string& place : places) {
    struct stat st;
    if (::stat(place.c_str(), &st) == 0)
      key += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ";";
    else
      key += "-;";
  }
  for (const char* var : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
                          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* v = std::getenv(var);
    key += std::string(var) + "=" + (v ? v : "") + ";";
  }
  for (char& c : key)
    if (c == '\t' || c == '\n') c = ' ';
  return key;
}

struct MatchCache {
  bool loaded = false;
  std::string path, key;
  std::map<std::string, Match> entries;  // by the question asked
};
MatchCache& Cache() {
  static auto* c = new MatchCache();  // never destroyed: fonts are realised until the end
  return *c;
}

std::string Question(const std::string& family, const std::string& fallback, int weight,
                     bool italic) {
  return family + "\t" + fallback + "\t" + std::to_string(weight) + "\t" + (italic ? "i" : "r");
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

void LoadMatchCache(MatchCache& c) {
  c.loaded = true;
  c.path = MatchCachePath();
  if (c.path.empty()) return;
  c.key = MatchCacheKey();
  std::FILE* f = std::fopen(c.path.c_str(), "r");
  if (!f) return;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20);)
    text.append(buf, n);
  std::fclose(f);
  size_t nl = text.find('\n');
  if (nl == std::string::npos || text.compare(0, nl, c.key) != 0) return;  // fonts changed
  for (size_t at = nl + 1; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    std::vector<std::string> f8 = SplitTabs(text.substr(at, end - at));
    at = end + 1;
    if (f8.size() != 8 || f8[4].empty()) continue;
    Match m;
    m.file = f8[4];
    m.index = std::atoi(f8[5].c_str());
    m.family = f8[6];
    m.embolden = f8[7] == "1";
    c.entries[f8[0] + "\t" + f8[1] + "\t" + f8[2] + "\t" + f8[3]] = m;
  }
}

// Writes the whole cache afresh beside its place and renames it there, so that processes
// writing at once never leave a file half written.
void SaveMatchCache(const MatchCache& c) {
  if (c.path.empty()) return;
  const std::string dir = c.path.substr(0, c.path.rfind('/'));
  ::mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  const std::string tmp = c.path + "." + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  std::string text = c.key + "\n";
  for (const auto& [question, m] : c.entries)
    text += question + "\t" + m.file + "\t" + std::to_string(m.index) + "\t" + m.family + "\t" +
            (m.embolden ? "1" : "0") + "\n";
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) == 0 && ok)
    std::rename(tmp.c_str(), c.path.c_str());
  else
    std::remove(tmp.c_str());
}

bool AskFontconfig(const std::string& familyName, const std::string& fallback, int weight,
                   bool italic, const std::string& lang, uint32_t sample, Match* out) {
  const TessDrawModule* e = Engine();
  if (!e) return false;
  TessFontQuery q{familyName.c_str(), fallback.c_str(), weight, italic, lang.c_str(), sample};
  TessFontMatch m{};
  if (!e->matchFont(&q, &m)) return false;
  out->file = m.file ? m.file : "";
  out->family = m.family ? m.family : "";
  out->index = m.index;
  out->embolden = m.embolden;
  return true;
}

// The face fontconfig gives for these, from the matches kept between runs when they still hold.
// `fresh` asks fontconfig itself (a kept file that no longer loads).
bool MatchFont(const std::string& familyName, const std::string& fallback, int weight, bool italic,
               Match* out, bool fresh = false, const std::string& lang = "", uint32_t sample = 0) {
  MatchCache& c = Cache();
  if (!c.loaded) LoadMatchCache(c);
  std::string asked = familyName;
  if (!lang.empty() || sample != 0) asked += "\x1f" + lang + "\x1f" + std::to_string(sample);
  const std::string q = Question(asked, fallback, weight, italic);
  if (!fresh) {
    auto it = c.entries.find(q);
    if (it != c.entries.end()) {
      *out = it->second;
      return true;
    }
  }
  if (!AskFontconfig(familyName, fallback, weight, italic, lang, sample, out)) return false;
  // What a memory-bounded process was told may be a stand-in for a font it could not open:
  // kept for itself only.
  if (!Engine()->matchesArePrivate() && out->file.find_first_of("\t\n") == std::string::npos &&
      out->family.find_first_of("\t\n") == std::string::npos) {
    c.entries[q] = *out;
    SaveMatchCache(c);
  }
  return true;
}

Face* LoadFace(const Match& m) {
  std::string key = m.file + "#" + std::to_string(m.index) + (m.embolden ? "b" : "");
  auto it = Faces().find(key);
  if (it != Faces().end()) return &it->second;
  const TessDrawModule* e = Engine();
  if (!e) return nullptr;
  Face f;
  f.face = e->openFace(m.file.c_str(), m.index, m.embolden);
  if (!f.face) return nullptr;
  f.embolden = m.embolden;
  return &Faces().emplace(key, f).first->second;
}

std::map<std::string, std::unique_ptr<RealFont>>& Realised() {
  static auto* m = new std::map<std::string, std::unique_ptr<RealFont>>();
  return *m;
}
}  // namespace

RealFont::~RealFont() {
  if (scaled) Engine()->destroyFont(scaled);
}

// ---- Two-byte character sets ----------------------------------------------------------------
//
// In the Japanese, Korean and Chinese character sets a lead byte and the byte after it make one
// character; every other byte is a character of its own. Both are decoded through the set's
// code page, and what the face asked for lacks is drawn by a face that has the language's
// characters.

struct TwoByteSet {
  BYTE charSet;
  const char* codePage;  // its name to iconv
  const char* lang;      // to fontconfig
  uint32_t sample;       // a character every face for the language has
  unsigned char leadFrom, leadTo, leadFrom2, leadTo2;
};

namespace {
const TwoByteSet kTwoByteSets[] = {
    {SHIFTJIS_CHARSET, "CP932", "ja", 0x3042, 0x81, 0x9F, 0xE0, 0xFC},
    {HANGUL_CHARSET, "CP949", "ko", 0xAC00, 0x81, 0xFE, 0, 0},
    {GB2312_CHARSET, "CP936", "zh-cn", 0x4E2D, 0x81, 0xFE, 0, 0},
    {CHINESEBIG5_CHARSET, "CP950", "zh-tw", 0x4E2D, 0x81, 0xFE, 0, 0},
};

const TwoByteSet* TwoByteSetFor(BYTE charSet) {
  for (const TwoByteSet& t : kTwoByteSets)
    if (t.charSet == charSet) return &t;
  return nullptr;
}

bool IsLead(const TwoByteSet& t, unsigned char b) {
  return (b >= t.leadFrom && b <= t.leadTo) || (t.leadFrom2 && b >= t.leadFrom2 && b <= t.leadTo2);
}

// The character of one or two bytes in the set's code page; 0 when the code page has none.
uint32_t DecodeInSet(const TwoByteSet& t, const unsigned char* p, size_t n) {
  struct Converter {
    bool tried = false;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
  };
  static auto* converters = new std::map<const TwoByteSet*, Converter>();
  Converter& c = (*converters)[&t];
  if (!c.tried) {
    c.tried = true;
    c.cd = iconv_open("UTF-32LE", t.codePage);
  }
  if (c.cd == reinterpret_cast<iconv_t>(-1) || n == 0 || n > 2) return 0;
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  char in[2];
  std::memcpy(in, p, n);
  uint32_t out[2] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = n, ol = sizeof out;
  if (iconv(c.cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 ||
      ol != sizeof out - sizeof out[0])
    return 0;
  return out[0] < 0x110000 ? out[0] : 0;
}

// A face name written in the set's code page, as UTF-8 for fontconfig.
std::string DecodeFaceName(const TwoByteSet& t, const char* face) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(face);
  size_t n = strnlen(face, LF_FACESIZE);
  for (size_t i = 0; i < n;) {
    size_t len = IsLead(t, p[i]) && i + 1 < n ? 2 : 1;
    uint32_t cp = p[i] < 0x80 ? p[i] : DecodeInSet(t, p + i, len);
    if (cp != 0) AppendUTF8(out, cp);
    i += len;
  }
  return out;
}

// The whole-pixel advance of a glyph.
int Advance(TessDrawFont* scaled, unsigned glyph) {
  return std::max(0, static_cast<int>(std::lround(Engine()->advance(scaled, glyph))));
}

// The largest size a font is realised at, in pixels to the em.
constexpr double kMaxPpem = 1024;

// A face at `ppem` (times `xscale` across) with the metrics of the LOGFONT rule; `ppem` 0 takes
// the size from the LOGFONT's height. At most `maxPpem` pixels to the em.
std::unique_ptr<RealFont> Build(const LOGFONT& lf, Face* face, const Match& m, int weight,
                                double ppemWanted, double xscaleWanted, double maxPpem) {
  auto f = std::make_unique<RealFont>();
  f->lf = lf;
  f->family = m.family;
  f->file = m.file;
  f->oem = lf.lfCharSet == OEM_CHARSET;
  f->weight = weight;
  const TessDrawModule* e = Engine();
  f->face = face->face;
  TessFaceMetrics fm{};
  e->faceMetrics(face->face, &fm);
  double upem = fm.unitsPerEm ? fm.unitsPerEm : 2048;
  double winAscent = fm.hasOs2 ? fm.winAscent : fm.ascender;
  double winDescent = fm.hasOs2 ? fm.winDescent : -fm.descender;
  // The line is the horizontal header's where it has one: the metric-compatible faces give the
  // same in both tables, and a stand-in whose clipping box is taller than its line (OpenSymbol's
  // is by a quarter of its height) then sits on the line as its text does elsewhere.
  if (fm.hasHhea && fm.hheaAscender > 0 && fm.hheaDescender <= 0)
    winAscent = fm.hheaAscender, winDescent = -fm.hheaDescender;
  if (winAscent + winDescent <= 0) winAscent = upem * 0.8, winDescent = upem * 0.2;
  double avgUnits = (fm.hasOs2 && fm.avgCharWidth > 0) ? fm.avgCharWidth : upem * 0.5;
  f->fixedPitch = fm.fixedPitch;

  int h = lf.lfHeight;
  if (h == 0) h = 16;
  double ppem = ppemWanted > 0 ? ppemWanted : h < 0 ? -h : h * upem / (winAscent + winDescent);
  ppem = std::clamp(ppem, 1.0, maxPpem);
  f->ppem = ppem;
  f->ascent = static_cast<int>(std::lround(winAscent * ppem / upem));
  if (h > 0 && ppemWanted <= 0) {
    f->descent = std::max(0, h - f->ascent);
  } else {
    f->descent = static_cast<int>(std::lround(winDescent * ppem / upem));
  }
  f->internalLeading = std::max(0, f->ascent + f->descent - static_cast<int>(std::lround(ppem)));
  if (fm.hasHhea) {
    double gap = fm.lineGap - ((winAscent + winDescent) - (fm.hheaAscender - fm.hheaDescender));
    f->externalLeading = std::max(0, static_cast<int>(std::lround(gap * ppem / upem)));
  }
  double naturalAvg = avgUnits * ppem / upem;
  if (xscaleWanted > 0)
    f->xscale = xscaleWanted;
  else
    f->xscale =
        (lf.lfWidth > 0 && naturalAvg > 0) ? std::clamp(lf.lfWidth / naturalAvg, 0.05, 20.0) : 1.0;
  f->aveWidth = std::max(1, static_cast<int>(std::lround(naturalAvg * f->xscale)));

  // An italic asked of a face that has none leans the upright one, as fontconfig's synthetic
  // oblique does.
  if (lf.lfItalic && !fm.italic) f->slant = 0.2;
  f->scaled = e->createFont(face->face, ppem * f->xscale, ppem, -f->slant * ppem);
  if (!f->scaled) return nullptr;
  return f;
}

// The face of a match at the size of `f`, realised once a size.
RealFont* AtSizeOf(RealFont* f, const Match& m) {
  std::string key = "face\t" + m.file + "#" + std::to_string(m.index) + "\t" +
                    std::to_string(f->ppem) + "\t" + std::to_string(f->xscale) + "\t" +
                    std::to_string(f->weight) + (f->lf.lfItalic ? "i" : "r");
  auto it = Realised().find(key);
  if (it != Realised().end()) return it->second.get();
  Face* face = LoadFace(m);
  if (!face) return nullptr;
  std::unique_ptr<RealFont> fb =
      Build(f->lf, face, m, f->weight, f->ppem, f->xscale, std::max(kMaxPpem, f->ppem));
  if (!fb) return nullptr;
  RealFont* raw = fb.get();
  Realised().emplace(key, std::move(fb));
  return raw;
}

// The face that draws what `f` lacks, at its size: for a two-byte set one with the language's
// characters, for the others the broad face of the same style.
RealFont* FallbackFor(RealFont* f) {
  if (f->fallback) return f->fallback;
  std::string family = f->twoByte                                     ? "sans-serif"
                       : f->family.find("Mono") != std::string::npos  ? "DejaVu Sans Mono"
                       : f->family.find("Serif") != std::string::npos ? "DejaVu Serif"
                                                                      : "DejaVu Sans";
  Match m;
  if (!MatchFont(family, family, f->weight, f->lf.lfItalic != 0, &m, false,
                 f->twoByte ? f->twoByte->lang : "", f->twoByte ? f->twoByte->sample : 0))
    return nullptr;
  return f->fallback = AtSizeOf(f, m);
}

// Any installed face with `cp`, at the size of `f`, as fontconfig finds one.
RealFont* FaceWith(RealFont* f, uint32_t cp) {
  Match m;
  if (!MatchFont("sans-serif", "sans-serif", f->weight, f->lf.lfItalic != 0, &m, false, "", cp))
    return nullptr;
  return AtSizeOf(f, m);
}

// The glyph of `cp` in `f`, or in a fallback when `f` has none.
void FindGlyph(RealFont* f, uint32_t cp, TextUnit& u, bool preferFallback = false) {
  u.cp = cp;
  u.face = f;
  const TessDrawModule* e = Engine();
  u.glyph = preferFallback ? 0 : e->glyphIndex(f->face, cp);
  if (u.glyph == 0 && cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) {
    RealFont* fb = FallbackFor(f);
    unsigned g = fb ? e->glyphIndex(fb->face, cp) : 0;
    if (g == 0) fb = FaceWith(f, cp), g = fb ? e->glyphIndex(fb->face, cp) : 0;
    if (g != 0) {
      u.glyph = g;
      u.face = fb;
    }
  }
  u.advance = Advance(u.face->scaled, u.glyph);
}
}  // namespace

RealFont* Realise(const LOGFONT& lfIn, int pixelScale) {
  LOGFONT lf = lfIn;
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  // A DC that draws k times finer than it is shown may have fonts k times the largest size.
  int scale = std::clamp(pixelScale, 1, 4);
  if (std::abs(static_cast<int>(lf.lfHeight)) <= kMaxPpem) scale = 1;
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  if (scale > 1) key += "\tx" + std::to_string(scale);
  auto it = Realised().find(key);
  if (it != Realised().end()) return it->second.get();

  const TwoByteSet* twoByte = TwoByteSetFor(lf.lfCharSet);
  bool known = true;
  std::string family, fallback;
  if (twoByte) {
    // Faces of these sets are named in their code page, and few are installed under their own
    // names: fontconfig's own stand-in for the name is taken, a fixed-pitch one for a
    // fixed-pitch font; the language's characters come from the fallback.
    family = DecodeFaceName(*twoByte, lf.lfFaceName);
    int pitch = lf.lfPitchAndFamily & 3, fam = lf.lfPitchAndFamily & 0xF0;
    fallback = (pitch == FIXED_PITCH || fam == FF_MODERN) ? "monospace" : "sans-serif";
    if (family.empty()) family = fallback;
  } else {
    family = FamilyFor(lf, &known);
    fallback = known ? family : FallbackFamily(lf);
  }
  int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
  Match m;
  if (!MatchFont(family, fallback, weight, lf.lfItalic != 0, &m)) return nullptr;
  Face* face = LoadFace(m);
  // A kept match whose file is gone: fontconfig is asked after all.
  if (!face && MatchFont(family, fallback, weight, lf.lfItalic != 0, &m, true)) face = LoadFace(m);
  if (!face) return nullptr;

  std::unique_ptr<RealFont> f = Build(lf, face, m, weight, 0, 0, kMaxPpem * scale);
  if (!f) return nullptr;
  f->twoByte = twoByte;
  // The Symbol and picture faces' bytes are their own characters, whatever character set was
  // asked for.
  bool symbol = IsSymbolFace(lf);
  const SymbolCell* pictures = PictureFaceCells(lf);
  // A picture the stand-in draws from its own private characters is drawn so.
  bool ownPictures = pictures && f->family == kPictureFamily;
  // Greek, Cyrillic, Central European and the other single-byte sets: their own upper halves.
  const uint16_t* page = symbol || pictures ? nullptr : CodePageFor(lf.lfCharSet);
  int maxW = 0;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    uint32_t cp = symbol ? DecodeSymbol(byte) : DecodeByte(f->oem, byte);
    if (page != nullptr && b >= 0x80 && page[b - 0x80] != 0) cp = page[b - 0x80];
    if (twoByte && b >= 0x80 && !IsLead(*twoByte, byte)) cp = DecodeInSet(*twoByte, &byte, 1);
    uint32_t look = cp;
    if (pictures) {
      cp = look = PictureCharacter(pictures, byte);
      // A picture Unicode lacks is the stand-in's alone: no other face is asked for its code.
      if (b >= 0x20) {
        const SymbolCell& c = pictures[b - 0x20];
        look = c.unicode;
        if (ownPictures && c.picture != 0 && Engine()->glyphIndex(f->face, c.picture) != 0)
          look = c.picture;
      }
    }
    TextUnit u;
    FindGlyph(f.get(), look, u);
    u.cp = cp;
    f->codepoint[b] = cp;
    f->glyphIndex[b] = u.glyph;
    f->byteFace[b] = u.face;
    f->advance[b] = u.advance;
    maxW = std::max(maxW, f->advance[b]);
  }
  f->maxWidth = maxW;
  if (f->fixedPitch) f->aveWidth = f->advance['x'];
  RealFont* raw = f.get();
  Realised().emplace(key, std::move(f));
  return raw;
}

void SplitText(RealFont* f, const unsigned char* s, int n, std::vector<TextUnit>& out) {
  out.clear();
  out.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n;) {
    unsigned char b = s[i];
    if (f->twoByte && IsLead(*f->twoByte, b) && i + 1 < n) {
      unsigned key = static_cast<unsigned>(b) << 8 | s[i + 1];
      auto it = f->pairs.find(key);
      if (it == f->pairs.end()) {
        TextUnit u;
        FindGlyph(f, DecodeInSet(*f->twoByte, s + i, 2), u);
        u.len = 2;
        it = f->pairs.emplace(key, u).first;
      }
      TextUnit u = it->second;
      u.at = i;
      out.push_back(u);
      i += 2;
      continue;
    }
    TextUnit u;
    u.at = i;
    u.cp = f->codepoint[b];
    u.glyph = f->glyphIndex[b];
    u.advance = f->advance[b];
    u.face = f->byteFace[b] ? f->byteFace[b] : f;
    out.push_back(u);
    ++i;
  }
}

// Renders one glyph into a 1-bit mask, once per font and glyph. Glyphs are drawn
// without antialiasing at whole-pixel origins, so the cached mask is exactly what drawing the
// glyph anywhere would give.
namespace {
// The masks of every realised font together stay within a budget: past it they are all let go
// and made again as they are drawn. Callers use a glyph before they ask for the next one.
constexpr size_t kGlyphBudget = 64u << 20;
size_t gGlyphBytes = 0;

void DropGlyphs() {
  for (auto& [key, font] : Realised()) font->masks.clear();
  gGlyphBytes = 0;
}
}  // namespace

const Glyph& GlyphFor(const TextUnit& u) {
  if (gGlyphBytes > kGlyphBudget) DropGlyphs();
  RealFont* f = u.face;
  auto [it, fresh] = f->masks.try_emplace(u.glyph);
  Glyph& g = it->second;
  if (!fresh) return g;
  g.ready = true;
  const TessDrawModule* e = Engine();
  double bx, by, bw, bh;
  if (!e->glyphBox(f->scaled, u.glyph, &bx, &by, &bw, &bh)) return g;
  int left = static_cast<int>(std::floor(bx)) - 2;
  int top = static_cast<int>(std::floor(by)) - 2;
  int w = static_cast<int>(std::ceil(bw)) + 5;
  int h = static_cast<int>(std::ceil(bh)) + 5;
  if (w > 4096 || h > 4096) return g;
  std::vector<uint8_t> cells(static_cast<size_t>(w) * h);
  e->drawGlyph(f->scaled, u.glyph, -left, -top, cells.data(), w, h, w);
  const uint8_t* data = cells.data();
  const int stride = w;
  // Trim the mask to the pixels that are set.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (data[y * stride + x] >= 128) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 >= 0) {
    g.w = x1 - x0 + 1;
    g.h = y1 - y0 + 1;
    g.left = left + x0;
    g.top = top + y0;
    g.mask.resize(static_cast<size_t>(g.w) * g.h);
    gGlyphBytes += g.mask.size();
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        g.mask[static_cast<size_t>(y) * g.w + x] = data[(y0 + y) * stride + x0 + x] >= 128;
  }
  return g;
}

}  // namespace tess::gdi

using namespace tess::gdi;

TESS_API DWORD TessCharToUnicode(BYTE charSet, BYTE byte) {
  const uint16_t* page = CodePageFor(charSet);
  if (page != nullptr && byte >= 0x80 && page[byte - 0x80] != 0) return page[byte - 0x80];
  return DecodeByte(charSet == OEM_CHARSET, byte);
}

TESS_API int TessGetResolvedFontFamily(const LOGFONT* lf, LPSTR out, int size) {
  if (!lf || !out || size <= 0) return 0;
  RealFont* f = Realise(*lf);
  if (!f) return 0;
  int n = std::min<int>(static_cast<int>(f->family.size()), size - 1);
  std::memcpy(out, f->family.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

TESS_API BYTE TessUnicodeToChar(BYTE charSet, DWORD cp, BYTE fallback) {
  if (cp < 32) return static_cast<BYTE>(cp);
  static const std::unordered_map<DWORD, BYTE> ansi = [] {
    std::unordered_map<DWORD, BYTE> t;
    for (int b = 255; b >= 32; --b) t[TessCharToUnicode(ANSI_CHARSET, static_cast<BYTE>(b))] = b;
    return t;
  }();
  static const std::unordered_map<DWORD, BYTE> oem = [] {
    std::unordered_map<DWORD, BYTE> t;
    for (int b = 255; b >= 1; --b) t[TessCharToUnicode(OEM_CHARSET, static_cast<BYTE>(b))] = b;
    return t;
  }();
  const auto& table = charSet == OEM_CHARSET ? oem : ansi;
  auto it = table.find(cp);
  return it != table.end() ? it->second : fallback;
}
