// The tessaline tool end to end: exit statuses, help, detection, and real runs against the
// viewers that are built (the others are skipped with a message).
#include <fcntl.h>
#include <frame/frame.h>
#include <gtest/gtest.h>
#include <hostcore/host.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "support.h"
#include "testenv.h"
#include "text_fixtures.h"

namespace {

// The files of these tests go into a folder of this process's own: other checkouts run the
// same tests on the same machine at the same time, under the same names.
const bool kPrivateTempDir = [] {
  std::string pattern = (fs::temp_directory_path() / "tessaline-cli-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  setenv("TEST_TMPDIR", (pattern + "/").c_str(), 1);
  static const std::string dir = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  return true;
}();

using hosttest::Slurp;
using hosttest::WriteFile;

struct Result {
  int status = -1;
  std::string out, err;
};

// How the tool is run: standard output into a file (or `stdoutPath`, or a terminal), extra
// environment, an address-space limit, and a time after which it is killed (status 137).
struct How {
  const char* libdir = nullptr;
  std::string stdoutPath;
  bool terminal = false;
  bool stderrTerminal = false;  // standard error on a terminal of `columns` (stdout to a file)
  int columns = 80;
  std::string stdinPath;  // standard input from this file (else the test's own)
  std::vector<std::pair<std::string, std::string>> env;
  long memoryMb = 0;
  int seconds = 30;
};

Result Tool(const std::vector<std::string>& args, const How& how) {
  std::string dir = testing::TempDir();
  // Per process: ctest runs the tests of this file in parallel processes.
  std::string tag = std::to_string(getpid());
  std::string out = dir + "cli-stdout-" + tag, err = dir + "cli-stderr-" + tag;
  int master = -1, slave = -1;
  if (how.terminal || how.stderrTerminal) {
    termios raw{};
    cfmakeraw(&raw);  // no translation: the bytes come back as written
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(how.columns);
    EXPECT_EQ(openpty(&master, &slave, nullptr, &raw, &size), 0);
  }
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string bin = TESSALINE_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = how.stdoutPath.empty() ? out : how.stdoutPath;
    if (how.terminal) {
      dup2(slave, STDOUT_FILENO);
    } else if (!freopen(outPath.c_str(), "w", stdout)) {
      _exit(127);
    }
    if (!how.stdinPath.empty() && !freopen(how.stdinPath.c_str(), "r", stdin)) _exit(127);
    if (how.stderrTerminal)
      dup2(slave, STDERR_FILENO);
    else if (!freopen(err.c_str(), "w", stderr))
      _exit(127);
    if (how.libdir) setenv("TESS_LIBDIR", how.libdir, 1);
    for (const auto& [name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
    if (how.memoryMb) {
      rlimit as{static_cast<rlim_t>(how.memoryMb) << 20, static_cast<rlim_t>(how.memoryMb) << 20};
      setrlimit(RLIMIT_AS, &as);
    }
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  if (slave >= 0) close(slave);
  Result r;
  int status = 0;
  auto start = std::chrono::steady_clock::now();
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (master >= 0) {  // drain the terminal as the tool writes
      char buf[4096];
      fcntl(master, F_SETFL, O_NONBLOCK);
      ssize_t n;
      while ((n = read(master, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(how.seconds))
      kill(pid, SIGKILL);
    usleep(2000);
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (master >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(master);
  }
  if (how.stderrTerminal) {
    r.err.swap(r.out);  // what came through the terminal
    if (how.stdoutPath.empty()) r.out = Slurp(out);
  } else {
    if (!how.terminal && how.stdoutPath.empty()) r.out = Slurp(out);
    r.err = Slurp(err);
  }
  return r;
}

Result Tool(const std::vector<std::string>& args, const char* libdir = nullptr) {
  How how;
  how.libdir = libdir;
  return Tool(args, how);
}

fs::path Fresh(const std::string& name) {
  fs::path p = fs::path(testing::TempDir()) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Temporary files an output left behind, anywhere below `dir`.
std::vector<std::string> PartFiles(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".part-") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

TEST(CliUsage, HelpForEveryCommandAndTheManualPage) {
  Result top = Tool({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const char* cmd :
       {"view", "copy", "text", "render", "print", "info", "identify", "find", "play", "batch"}) {
    Result r = Tool({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: tessaline"), std::string::npos) << cmd;
    EXPECT_NE(top.out.find(std::string("  ") + cmd), std::string::npos) << cmd;
  }
  Result man = Tool({"--man"});
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.out.rfind(".TH TESSALINE 1", 0), 0u);
  EXPECT_NE(man.out.find(".SS render"), std::string::npos);
  EXPECT_NE(man.out.find("\\-\\-runs"), std::string::npos) << "options come from the help table";
  // Every format by its type code, from the same table as 'tessaline formats'.
  for (const hostcore::FormatInfo& f : hostcore::Formats())
    EXPECT_NE(man.out.find(".B " + std::to_string(f.type) + " " + f.format + "\n"),
              std::string::npos)
        << f.format;
}

TEST(CliUsage, BadInvocationsExitWithTwo) {
  std::string text = WriteFile("cli-usage.txt", "x\n");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate", text},
      {"view"},
      {"view", "--bogus", text},
      {"view", "--zoom=2", text},  // an option the command does not take
      {"render", text},            // -o missing
      {"render", text, "-o", "x.png", "--zoom=9"},
      {"render", text, "-o", "x.png", "--key=sideways"},
      {"render", text, "-o", "x.png", "--size=10"},
      {"print", text, "-o", "x.pdf", "--paper=a3"},
      {"info", "--type=99", text},
      {"batch", "/tmp", "-o", "/tmp/x"},  // --to missing
      {"find", text},
  };
  for (const auto& args : bad) {
    Result r = Tool(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 2) << joined << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
}

// The formats the tool knows, and identify's short forms: words, MIME types, JSON.
TEST(CliIdentify, FormatsBriefMimeTypesAndJson) {
  Result f = Tool({"formats"});
  EXPECT_EQ(f.status, 0) << f.err;
  for (const char* row : {"0    text        yes    text/plain", "12   zip         yes",
                          "2    tiff        yes    image/tiff", "3    icon        no"})
    EXPECT_NE(f.out.find(row), std::string::npos) << row << "\n" << f.out;
  EXPECT_EQ(f.out.find(".DLL"), std::string::npos);
  Result fj = Tool({"formats", "--json"});
  EXPECT_NE(fj.out.find("{\"type\":13,\"format\":\"lzh\""), std::string::npos) << fj.out;

  std::string text = WriteFile("cli-id.txt", "plain words\n");
  Result mime = Tool({"identify", "--mime-type", text});
  EXPECT_EQ(mime.out, text + ": text/plain\n");
  EXPECT_EQ(Tool({"identify", "--brief", text}).out, "plain text\n");
  EXPECT_EQ(Tool({"identify", "--brief", "--mime-type", text}).out, "text/plain\n");
  Result json = Tool({"identify", "--json", text});
  EXPECT_NE(json.out.find("\"mime_type\":\"text/plain\",\"shown\":true"), std::string::npos)
      << json.out;
  // A type given on the command line does not make a missing file readable.
  Result missing = Tool({"identify", "--type=5", "/nonexistent/x.wp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

TEST(CliExit, NoViewerIsThreeWithAClearMessage) {
  // An icon has a class but no viewer among the deliverables; unknown bytes have no type.
  std::string icon = WriteFile("cli.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
  Result r = Tool({"view", "--type=3", icon});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("is an icon, which this build of tessaline cannot show yet"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(".DLL"), std::string::npos) << "no library names in messages";
  std::string junk = WriteFile("cli.bin", std::string("\x01\x02\0\0\x7F\x05", 6));
  r = Tool({"copy", junk});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("--type 1"), std::string::npos) << "the message says how to see it anyway";
}

TEST(CliExit, MissingFileAndRefusedFileAreOne) {
  Result r = Tool({"view", testing::TempDir() + "cli-no-such.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.err.empty());
  REQUIRE_LIBRARY("ZKCOMP.DLL");
  // A ZIP local header with no central directory: the archive viewer refuses it.
  std::string broken =
      WriteFile("cli-broken.zip", std::string("PK\3\4\x14\0\0\0", 8) + std::string(40, '\0'));
  r = Tool({"copy", broken});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(r.err.empty());
}

TEST(CliIdentify, NamesTheTypeFromTheBytesNotTheName) {
  std::string zipNamedTxt =
      WriteFile("cli-zip.txt", std::string("PK\5\6", 4) + std::string(18, '\0'));
  std::string textNamedZip = WriteFile("cli-text.zip", "plain words\r\n");
  Result r = Tool({"identify", zipNamedTxt, textNamedZip});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("cli-zip.txt: ZIP archive [zip, type code 12"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cli-text.zip: plain text [text, type code 0"), std::string::npos) << r.out;
}

// Text in the encodings files really use comes out as its characters in UTF-8; --encoding
// overrides the guess, and --crlf keeps the clipboard's CR LF line ends.
TEST(CliText, UnicodeAndWindows1252TextCopyAsTheirCharacters) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  const auto utf16 = testenv::Utf16WithMark;
  const std::string want = "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\nline two";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf8", "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\r\nline two\r\n"},
      {"utf8-bom",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\nline two\n"},
      {"utf16le", utf16(u"caf\u00E9 \u20AC na\u00EFve\r\nline two\r\n", true)},
      {"utf16be", utf16(u"caf\u00E9 \u20AC na\u00EFve\nline two\n", false)},
      {"cp1252", "caf\xE9 \x80 na\xEFve\r\nline two\r\n"},
  };
  for (const Case& c : cases) {
    Result r = Tool({"copy", WriteFile(std::string("cli-enc-") + c.name + ".txt", c.bytes)});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.out, want) << c.name;
  }
  std::string utf8 = WriteFile("cli-enc-forced.txt", "caf\xC3\xA9\r\nx\r\n");
  EXPECT_EQ(Tool({"copy", "--encoding=cp1252", utf8}).out, "caf\xC3\x83\xC2\xA9\nx");
  EXPECT_EQ(Tool({"copy", "--crlf", utf8}).out, "caf\xC3\xA9\r\nx");
  std::string dos = WriteFile("cli-enc-437.txt", "caf\x82 \x9C\r\n");
  EXPECT_EQ(Tool({"copy", "--encoding=cp437", dos}).out, "caf\xC3\xA9 \xC2\xA3");
  EXPECT_EQ(Tool({"copy", "--encoding=koi8", dos}).status, 2);
}

// Characters Windows-1252 lacks (Greek, CJK, beyond the Basic Multilingual Plane, code page
// 437's box drawing) come back exactly, in every encoding the text may be in.
TEST(CliText, CharactersBeyondWindows1252CopyExactly) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  const auto utf16 = testenv::Utf16WithMark;
  const std::u16string text = u"\u03B1\u03B2\u03B3 \u4E2D\u6587\r\n\U0001D11E \U0001F600 caf\u00E9";
  const std::string want =
      "\xCE\xB1\xCE\xB2\xCE\xB3 \xE4\xB8\xAD\xE6\x96\x87\n\xF0\x9D\x84\x9E \xF0\x9F\x98\x80 "
      "caf\xC3\xA9";
  const std::string utf8 =
      "\xCE\xB1\xCE\xB2\xCE\xB3 \xE4\xB8\xAD\xE6\x96\x87\r\n\xF0\x9D\x84\x9E \xF0\x9F\x98\x80 "
      "caf\xC3\xA9\r\n";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf8", utf8},
      {"utf8-bom", "\xEF\xBB\xBF" + utf8},
      {"utf16le", utf16(text, true)},
      {"utf16be", utf16(text, false)},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile(std::string("cli-wide-") + c.name + ".txt", c.bytes);
    Result r = Tool({"copy", path});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.out, want) << c.name;
    EXPECT_EQ(
        Tool({"copy", "--crlf", path}).out,
        "\xCE\xB1\xCE\xB2\xCE\xB3 \xE4\xB8\xAD\xE6\x96\x87\r\n\xF0\x9D\x84\x9E \xF0\x9F\x98\x80 "
        "caf\xC3\xA9")
        << c.name;
  }
  std::string dos = WriteFile("cli-wide-437.txt", "\xDA\xC4\xBF caf\x82\r\n");
  EXPECT_EQ(Tool({"copy", "--encoding=cp437", dos}).out,
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 caf\xC3\xA9");
}

TEST(CliText, CopyWritesUtf8FromTheAnsiBytes) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-ansi.txt", "caf\xE9 \x80 na\xEFve\r\nline two\r\n");
  Result r = Tool({"copy", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\nline two");
  // Type 26 shows the OEM set on screen but copies the file's ANSI bytes: the same UTF-8.
  Result oem = Tool({"text", "--type=26", path});
  ASSERT_EQ(oem.status, 0) << oem.err;
  EXPECT_EQ(oem.out, r.out);
  // On screen, type 26 draws the line converted to OEM codes in the OEM font the host hands
  // over for it, so the runs read as the same letters.
  std::string accents = WriteFile("cli-oem.txt", "caf\xE9 \xC9t\xE9\r\n");
  Result shown =
      Tool({"render", "--type=26", accents, "-o", testing::TempDir() + "cli-oem.png", "--runs"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\"text\":\"caf\xC3\xA9 \xC3\x89t\xC3\xA9\""), std::string::npos)
      << shown.out;
  std::string out = testing::TempDir() + "cli-copied.txt";
  EXPECT_EQ(Tool({"copy", path, "-o", out}).status, 0);
  EXPECT_EQ(Slurp(out), r.out);
}

TEST(CliRender, PngAndRunsTopToBottom) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-render.txt", "first\r\nsecond\r\nthird\r\n");
  std::string png = testing::TempDir() + "cli-render.png";
  fs::remove(png);
  Result r = Tool({"render", path, "-o", png, "--size=300x120", "--runs"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> texts;
  int lastY = -1;
  while (std::getline(lines, line)) {
    auto y = line.find("\"y\":");
    ASSERT_NE(y, std::string::npos) << line;
    int yv = std::stoi(line.substr(y + 4));
    EXPECT_GE(yv, lastY);
    lastY = yv;
    auto t = line.find("\"text\":\"");
    texts.push_back(line.substr(t + 8, line.rfind('"') - t - 8));
    EXPECT_NE(line.find("\"color\":\"#000000\""), std::string::npos) << line;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
  // Zoom 2 doubles the line pitch.
  Result z = Tool({"render", path, "-o", png, "--size=300x200", "--runs", "--zoom=2"});
  ASSERT_EQ(z.status, 0) << z.err;
  EXPECT_NE(z.out.find("\"y\":" + std::to_string(2 * (lastY / 2))), std::string::npos) << z.out;
}

TEST(CliFind, EveryAnswerInTurnWithPositions) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-find.txt", "one cat\r\ntwo Cat\r\nthree\r\n");
  Result r = Tool({"find", path, "cat", "--all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "line 1, column 5\nline 2, column 5\n");
  EXPECT_EQ(r.err, "");
  Result c = Tool({"find", path, "cat", "--all", "--case"});
  EXPECT_EQ(c.out, "line 1, column 5\n");
  Result none = Tool({"find", path, "dog"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("the text is not there"), std::string::npos) << none.err;
}

TEST(CliHex, InfoAndFindInHexDigits) {
  REQUIRE_LIBRARY("ZKH.DLL");
  std::string bytes(300, '\x11');
  bytes[100] = '\xAB';
  bytes[101] = '\xCD';
  bytes[250] = '\xAB';
  bytes[251] = '\xCD';
  std::string path = WriteFile("cli-hex.bin", bytes);
  Result info = Tool({"info", "--json", "--type=1", path});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* key :
       {"\"type\":1", "\"format\":\"hex\"", "\"opened\":true", "\"file_length\":300"})
    EXPECT_NE(info.out.find(key), std::string::npos) << key << " in " << info.out;
  Result f = Tool({"find", "--type=1", path, "abcd", "--all"});
  EXPECT_EQ(f.out, "offset 100 (0x64)\noffset 250 (0xfa)\n") << f.err;
  // The offsets are the viewer's own: a repeated search goes on after the whole match, so
  // overlapping places are not reported.
  Result o = Tool(
      {"find", "--type=1", WriteFile("cli-hex-run.bin", std::string(5, '\xAA')), "aaaa", "--all"});
  EXPECT_EQ(o.out, "offset 0 (0x0)\noffset 2 (0x2)\n") << o.err;
  // Going past the end shows the viewer's box: on standard error, and the status is 1.
  std::string png = testing::TempDir() + "cli-hex.png";
  Result g = Tool({"render", "--type=1", path, "-o", png, "--goto=301"});
  EXPECT_EQ(g.status, 1);
  EXPECT_NE(g.err.find("File offset must be less than or"), std::string::npos) << g.err;
}

TEST(CliInfo, JsonHasTheRequiredKeys) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-info.txt", "hello\r\n");
  Result r = Tool({"info", path, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* key : {"\"type\":0", "\"format\":\"text\"", "\"mime_type\":\"text/plain\"",
                          "\"shown\":true", "\"opened\":true"})
    EXPECT_NE(r.out.find(key), std::string::npos) << key << " in " << r.out;
}

TEST(CliPrint, WritesAPdf) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-print.txt", "to paper\r\n");
  for (const char* paper : {"a4", "letter"}) {
    std::string pdf = testing::TempDir() + "cli-print-" + paper + ".pdf";
    fs::remove(pdf);
    Result r = Tool({"print", path, "-o", pdf, std::string("--paper=") + paper});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
  }
}

// The text's place on the sheet: 15 mm in from the corner by default (42.5 points), where the
// printer's margin ends; --margin=0 prints from the sheet's corner.
TEST(CliPrint, TheMarginIsLeftOnTheSheet) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TESS_REQUIRE_TOOL("pdftotext", "poppler-utils");
  std::string path = WriteFile("cli-margin.txt", "corner\r\n");
  const struct {
    std::vector<std::string> extra;
    double least, most;
  } cases[] = {{{}, 42.0, 43.0}, {{"--margin=0"}, 0.0, 1.0}, {{"--margin=50"}, 141.0, 142.5}};
  for (const auto& c : cases) {
    std::string pdf = testing::TempDir() + "cli-margin.pdf";
    std::vector<std::string> args = {"print", path, "-o", pdf};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Result r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string box = testing::TempDir() + "cli-margin.html";
    ASSERT_EQ(std::system(("pdftotext -bbox '" + pdf + "' '" + box + "'").c_str()), 0);
    std::string html = Slurp(box);
    auto word = html.find("<word xMin=\"");
    ASSERT_NE(word, std::string::npos) << html;
    double x = std::stod(html.substr(word + 12));
    double y = std::stod(html.substr(html.find("yMin=\"", word) + 6));
    EXPECT_GE(x, c.least) << html.substr(word, 80);
    EXPECT_LE(x, c.most) << html.substr(word, 80);
    EXPECT_GE(y, c.least) << html.substr(word, 80);
  }
  EXPECT_EQ(Tool({"print", path, "-o", testing::TempDir() + "x.pdf", "--margin=51"}).status, 2);
}

TEST(CliBatch, SummaryCountsAndResume) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = fs::path(testing::TempDir()) / "cli-batch-in";
  fs::path out = fs::path(testing::TempDir()) / "cli-batch-out";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in / "sub");
  std::ofstream(in / "a.txt") << "alpha\r\n";
  std::ofstream(in / "sub" / "b.txt") << "beta\r\n";
  std::ofstream(in / "junk.bin", std::ios::binary) << std::string("\x01\0\x02\0\x03", 5);
  Result r = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "-j", "2"});
  EXPECT_EQ(r.status, 1) << "one file had no viewer";
  EXPECT_NE(r.out.find("3 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("done 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no viewer 1"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp((out / "cli-batch-in" / "sub" / "b.txt.txt").string()), "beta");
  std::string summary = Slurp((out / "summary.tsv").string());
  EXPECT_NE(summary.find("junk.bin\tno-viewer\t"), std::string::npos) << summary;
  // Resuming converts nothing again.
  Result again = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--resume"});
  EXPECT_NE(again.out.find("(3 skipped as already done)"), std::string::npos) << again.out;
}

// A run split into shards: each shard takes every Nth of the sorted inputs, writes its
// summaries apart, and --merge joins them and names a shard that is missing or unfinished.
TEST(CliBatch, ShardsSplitTheSortedInputsAndMergeJoinsThem) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = fs::path(testing::TempDir()) / "cli-shard-in";
  fs::path out = fs::path(testing::TempDir()) / "cli-shard-out";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d\tname.txt", "e.txt"})
    std::ofstream(in / name) << name << "\r\n";
  std::vector<std::set<std::string>> seen(2);
  for (int k = 0; k < 2; ++k) {
    Result r = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--shard",
                     std::to_string(k) + "/2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    fs::path dir = out / "shards" / (std::to_string(k) + "-of-2");
    EXPECT_TRUE(fs::exists(dir / "complete"));
    std::istringstream lines(Slurp((dir / "summary.jsonl").string()));
    for (std::string l; std::getline(lines, l);) seen[k].insert(l.substr(0, l.find(",\"size\"")));
  }
  EXPECT_EQ(seen[0].size(), 3u);  // positions 0, 2, 4 of five
  EXPECT_EQ(seen[1].size(), 2u);
  for (const auto& l : seen[1]) EXPECT_EQ(seen[0].count(l), 0u) << l;

  Result merged = Tool({"batch", "--merge", out.string()});
  EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("merged 2 of 2 shards: 5 files"), std::string::npos) << merged.out;
  std::string jsonl = Slurp((out / "summary.jsonl").string());
  EXPECT_NE(jsonl.find("d\\tname.txt\",\"size\":12,\"sha256\":\""), std::string::npos) << jsonl;
  EXPECT_NE(jsonl.find("\"format\":\"text\",\"outcome\":\"done\""), std::string::npos) << jsonl;

  fs::remove(out / "shards" / "1-of-2" / "complete");
  merged = Tool({"batch", "--merge", out.string()});
  EXPECT_EQ(merged.status, 1);
  EXPECT_NE(merged.out.find("incomplete shards: 1"), std::string::npos) << merged.out;
  fs::remove_all(out / "shards" / "0-of-2");
  merged = Tool({"batch", "--merge", out.string()});
  EXPECT_NE(merged.out.find("missing shards: 0"), std::string::npos) << merged.out;

  // A file list instead of folders: the listed files, their outputs mirrored under OUTDIR.
  fs::path list = in / "list";
  std::ofstream(list) << (in / "a.txt").string() << "\n\n" << (in / "e.txt").string() << "\n";
  fs::path listed = fs::path(testing::TempDir()) / "cli-shard-listed";
  fs::remove_all(listed);
  Result r = Tool({"batch", "--from", list.string(), "--to=text", "-o", listed.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 files"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp((listed / fs::path(in.string()).relative_path() / "e.txt.txt").string()),
            "e.txt");

  for (const char* bad : {"2/2", "1/0", "x/3", "1/2/3"})
    EXPECT_EQ(Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--shard", bad}).status,
              2)
        << bad;
}

TEST(CliBatch, CrashHangAndHogCostOnlyTheirOwnFile) {
  fs::path bad = TESS_BAD_LIBDIR;
  fs::remove(bad / "libtessplat.so");
  fs::create_symlink(fs::path(TESS_LIBDIR) / "libtessplat.so", bad / "libtessplat.so");
  fs::path in = fs::path(testing::TempDir()) / "cli-bad-in";
  fs::path out = fs::path(testing::TempDir()) / "cli-bad-out";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in);
  std::vector<std::string> names = {"a-fine.bin", "b-crash.bin", "c-hang.bin", "e-fine.bin",
                                    "f-leak.bin"};
#if !defined(__SANITIZE_ADDRESS__)
  names.push_back("d-hog.bin");  // the sanitizer's allocator cannot run under a memory limit
#endif
  for (const auto& name : names)
    std::ofstream(in / name, std::ios::binary) << std::string("\x01\x02\x03", 3);
  // Every child's temporary files are gone afterwards, also those of the one that was stopped.
  fs::path tmp = fs::path(testing::TempDir()) / "cli-bad-tmp";
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  How how;
  how.libdir = bad.c_str();
  how.env = {{"TMPDIR", tmp.string()}};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's reports of the crash and the leak, symbolised, take a child seconds on a
  // busy machine, past the timeout that stops the hang: they are written unsymbolised here, and
  // the timeout leaves the other children room.
  const char* asan = std::getenv("ASAN_OPTIONS");
  how.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":symbolize=0");
  const char* timeout = "--timeout=4";
#else
  const char* timeout = "--timeout=2";
#endif
  Result r = Tool({"batch", in.string(), "--to=png", "-o", out.string(), "--type=1", "-j", "3",
                   timeout, "--memory=512"},
                  how);
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(r.status, 1);
  std::string summary = Slurp((out / "summary.tsv").string());
  EXPECT_NE(summary.find("a-fine.bin\tdone\t"), std::string::npos) << summary;
  EXPECT_NE(summary.find("c-hang.bin\ttimeout\t"), std::string::npos) << summary;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer takes the crash over (its report ends the child with status 1) and needs more
  // address space than any limit: the hog runs into the timeout instead. The leak checker runs
  // in every child before it ends, and its report ends the child.
  EXPECT_NE(summary.find("f-leak.bin\tcrashed\t"), std::string::npos) << summary;
#else
  EXPECT_NE(r.out.find("done 3, pictures 0, refused 1, no viewer 0, crashed 1, timed out 1"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_NE(summary.find("b-crash.bin\tcrashed\t"), std::string::npos) << summary;
  EXPECT_NE(summary.find("signal 11 (Segmentation fault)"), std::string::npos) << summary;
  // The memory limit stops the hog: its allocation fails and the child says so.
  EXPECT_NE(summary.find("d-hog.bin\trefused\t"), std::string::npos) << summary;
  EXPECT_NE(summary.find("out of memory"), std::string::npos) << summary;
#endif
  EXPECT_NE(summary.find("e-fine.bin\tdone\t"), std::string::npos) << summary;
  EXPECT_EQ(PartFiles(out), std::vector<std::string>{});
}

// A 4x2 24-bit BMP written here.
std::string SmallBmp() {
  auto le32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  std::string pixels;
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x)
      pixels += row ? std::string("\xFF\0\0", 3) : std::string("\0\0\xFF", 3);
  std::string info = le32(40) + le32(4) + le32(2) + le16(1) + le16(24) + le32(0) +
                     le32(static_cast<uint32_t>(pixels.size())) + le32(2835) + le32(2835) +
                     le32(0) + le32(0);
  std::string file =
      "BM" + le32(static_cast<uint32_t>(14 + info.size() + pixels.size())) + le32(0) + le32(54);
  return file + info + pixels;
}

TEST(CliPicture, CopyWritesThePictureAsPngAndContentBeatsTheName) {
  REQUIRE_LIBRARY("ZKBMP.DLL");
  // A BMP named .bin: detected by its bytes and opened through a link named .bmp.
  std::string path = WriteFile("cli-picture.bin", SmallBmp());
  Result id = Tool({"identify", path});
  EXPECT_NE(id.out.find("BMP picture [bmp, type code 2"), std::string::npos) << id.out;
  std::string png = testing::TempDir() + "cli-picture-copy.png";
  fs::remove(png);
  Result r = Tool({"copy", path, "-o", png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  Result noOut = Tool({"copy", path});
  EXPECT_EQ(noOut.status, 2) << "a picture needs -o";
  std::string shot = testing::TempDir() + "cli-picture-render.png";
  EXPECT_EQ(Tool({"render", path, "-o", shot, "--depth=8"}).status, 0);
  EXPECT_EQ(Slurp(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(CliSpecialFiles, OnlyRegularFilesAreOpenedAndNothingWaits) {
  fs::path dir = Fresh("cli-special");
  std::string fifo = (dir / "pipe.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string png = (dir / "x.png").string();
  How how;
  how.seconds = 10;  // a FIFO opened for reading waits for a writer forever
  for (const std::string& target : {fifo, dir.string()}) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"view", target},
                                               {"copy", target},
                                               {"identify", target},
                                               {"info", target},
                                               {"render", target, "-o", png},
                                               {"find", target, "x"},
                                               {"view", "--type=1", target}}) {
      Result r = Tool(args, how);
      EXPECT_EQ(r.status, 1) << args[0] << " " << target << "\n" << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << args[0] << ": " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(png));
}

// Each entry of a folder: its kind, and a regular file's bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    auto kind = fs::symlink_status(e.path()).type();
    out[e.path().filename().string()] =
        std::to_string(static_cast<int>(kind)) +
        (kind == fs::file_type::regular ? ":" + Slurp(e.path().string()) : "");
  }
  return out;
}

TEST(CliOutput, OnlyAnAbsentOrWritableRegularTargetIsReplaced) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path dir = Fresh("cli-targets");
  std::string input = (dir / "in.txt").string();
  std::ofstream(input) << "words\r\n";
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (dir / "socket").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::ofstream(dir / "readonly") << "keep";
  fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::group_read);
  fs::create_hard_link(input, dir / "hardlink");
  fs::create_symlink(input, dir / "symlink");
  struct Case {
    const char* name;
    const char* why;
  };
  std::vector<Case> cases = {
      {"folder", "it is a directory"},    {"fifo", "not a regular file"},
      {"socket", "not a regular file"},   {"readonly", "read-only"},
      {"in.txt", "it is the input file"}, {"hardlink", "it is the input file"},
      {"symlink", "it is the input file"}};
  // A device node can be made only with the privilege to do so; the null device's numbers.
  if (mknod((dir / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({"device", "not a regular file"});
  auto before = Snapshot(dir);
  for (const char* cmd : {"print", "copy", "render"}) {
    for (const Case& c : cases) {
      Result r = Tool({cmd, input, "-o", (dir / c.name).string()});
      EXPECT_EQ(r.status, 1) << cmd << " -o " << c.name;
      EXPECT_NE(r.err.find(c.why), std::string::npos) << cmd << " -o " << c.name << ": " << r.err;
    }
  }
  EXPECT_EQ(Snapshot(dir), before);
  close(sock);
}

TEST(CliOutput, ATargetIsReplacedWholeOrNotAtAll) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  REQUIRE_LIBRARY("ZKCOMP.DLL");
  fs::path dir = Fresh("cli-replace");
  std::string input = (dir / "in.txt").string();
  std::ofstream(input) << "words\r\n";
  std::string broken = (dir / "broken.zip").string();
  std::ofstream(broken, std::ios::binary)
      << std::string("PK\3\4\x14\0\0\0", 8) + std::string(40, '\0');
  std::string pdf = (dir / "out.pdf").string();
  std::ofstream(pdf) << "old";
  fs::permissions(pdf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A file the viewer refuses leaves the target as it was.
  EXPECT_EQ(Tool({"print", broken, "-o", pdf}).status, 1);
  EXPECT_EQ(Slurp(pdf), "old");
  Result r = Tool({"print", input, "-o", pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(fs::status(pdf).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Through a link the file it names is replaced; the link stays.
  std::ofstream(dir / "named.png") << "old";
  fs::create_symlink(dir / "named.png", dir / "link.png");
  ASSERT_EQ(Tool({"render", input, "-o", (dir / "link.png").string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(Slurp((dir / "named.png").string()).substr(0, 4), "\x89PNG");
  ASSERT_EQ(Tool({"copy", input, "-o", (dir / "new.txt").string()}).status, 0);
  EXPECT_EQ(Slurp((dir / "new.txt").string()), "words");
  EXPECT_EQ(PartFiles(dir), std::vector<std::string>{});
}

// Valid UTF-8 without a character a terminal would act on: C0 but TAB and LF, DEL, C1.
bool TerminalSafe(const std::string& s) {
  setlocale(LC_CTYPE, "C.UTF-8");
  std::mbstate_t state{};
  for (size_t i = 0; i < s.size();) {
    wchar_t c = 0;
    size_t n = std::mbrtowc(&c, s.data() + i, s.size() - i, &state);
    if (n == 0) n = 1;               // NUL
    if (n > s.size()) return false;  // not UTF-8
    if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F)) return false;
    i += n;
  }
  return true;
}

TEST(CliEscapes, ControlCharactersReachNoTerminal) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path dir = Fresh("cli-escapes");
  std::string name =
      "a\x1b[2J\xc2\x9b\x9b"
      "b.txt";
  std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << "one\x1b[31m two\x7f three\x81\r\n";
  std::string shown = "a\\x1b[2J\\xc2\\x9b\\x9bb.txt";
  // Messages, always.
  Result missing = Tool({"view", (dir / "no\x1b]0;x\x07.txt").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(TerminalSafe(missing.err)) << missing.err;
  EXPECT_NE(missing.err.find("no\\x1b]0;x\\x07.txt"), std::string::npos) << missing.err;
  // Standard output on a terminal.
  How tty;
  tty.terminal = true;
  for (const char* cmd : {"identify", "info", "view", "copy"}) {
    Result r = Tool({cmd, path}, tty);
    EXPECT_EQ(r.status, 0) << cmd << ": " << r.err;
    EXPECT_TRUE(TerminalSafe(r.out)) << cmd << ": " << r.out;
    // view prints the document alone, its name nowhere.
    if (std::string(cmd) != "copy" && std::string(cmd) != "view") {
      EXPECT_NE(r.out.find(shown), std::string::npos) << cmd << ": " << r.out;
    }
  }
  // Into a file the bytes stay as they are.
  Result plain = Tool({"identify", path});
  EXPECT_NE(plain.out.find(name), std::string::npos) << plain.out;
  // JSON escapes as JSON does, and stays valid UTF-8.
  Result json = Tool({"info", "--json", path});
  EXPECT_NE(json.out.find("a\\u001b[2J\\u00c2\\u009b\\u009bb.txt"), std::string::npos) << json.out;
  EXPECT_TRUE(TerminalSafe(json.out)) << json.out;
}

TEST(CliOutput, AFailedWriteToStandardOutputIsAnError) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string text = WriteFile("cli-full.txt", "words\r\n");
  How full;
  full.stdoutPath = "/dev/full";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"identify", text}, {"copy", text}, {"view", text}, {"--help"}}) {
    Result r = Tool(args, full);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << args[0] << ": " << r.err;
  }
}

// A sparse file of `size` bytes with `bytes` at `at`.
std::string SparseFile(const std::string& name, uint64_t size, uint64_t at,
                       const std::string& bytes) {
  std::string path = testing::TempDir() + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
  return path;
}

TEST(CliMemory, ACommandMapsOnlyTheLibrariesItNeeds) {
  TESS_REQUIRE_CORPUS(corpus);
  // The loader's list of what it maps (on standard error): the compound-file reader and the
  // libraries it brings come only with a file that is read through them.
  How how;
  how.env = {{"LD_DEBUG", "files"}};
  // Nor do the picture codecs (libtiff, libjpeg and theirs) or the digests of batch runs.
  Result text = Tool({"copy", WriteFile("cli-maps.txt", "words\n")}, how);
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* lib :
       {"libtessstorage", "libgsf", "libtesscodecs", "libtiff", "libjpeg", "libwebp", "libnettle"})
    EXPECT_EQ(text.err.find(lib), std::string::npos) << lib;
  Result word = Tool({"copy", corpus + "/word/word6/Word95.doc"}, how);
  ASSERT_EQ(word.status, 0) << word.err.substr(word.err.size() > 2000 ? word.err.size() - 2000 : 0);
  EXPECT_NE(word.err.find("libgsf"), std::string::npos);
  // A JPEG written maps the codec module and libjpeg, and only then.
  std::string jpeg = testing::TempDir() + "cli-maps.jpg";
  Result picture = Tool({"copy", corpus + "/bmp/pal8.bmp", "-o", jpeg}, how);
  ASSERT_EQ(picture.status, 0) << picture.err.substr(0, 2000);
  for (const char* lib : {"libtesscodecs", "libjpeg"})
    EXPECT_NE(picture.err.find(lib), std::string::npos) << lib;
  EXPECT_EQ(Slurp(jpeg).substr(0, 3), "\xFF\xD8\xFF");
}

TEST(CliMemory, TheFontAndPageLibrariesComeOnlyWithDrawing) {
  TESS_REQUIRE_CORPUS(corpus);
  How how;
  how.env = {{"LD_DEBUG", "files"}};
  const char* const drawing[] = {"libtessdraw", "libcairo",  "libfontconfig", "libfreetype",
                                 "libspng",     "libpixman", "libX11",        "libxcb"};
  // Listing an archive or copying a text measures and draws nothing; nor does asking for the
  // version.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"copy", corpus + "/zip/NT.zip"},
                                             {"copy", WriteFile("cli-maps-copy.txt", "words\r\n")},
                                             {"--version"}}) {
    Result r = Tool(args, how);
    ASSERT_EQ(r.status, 0) << args.back() << ": " << r.err.substr(0, 2000);
    for (const char* lib : drawing)
      EXPECT_EQ(r.err.find(lib), std::string::npos) << args.back() << " " << lib;
  }
  // A picture of a text realises its font: the drawing module and its libraries come with it.
  const std::string png = testing::TempDir() + "cli-maps-text.png";
  Result render = Tool({"render", WriteFile("cli-maps-render.txt", "words\r\n"), "-o", png}, how);
  ASSERT_EQ(render.status, 0) << render.err.substr(0, 2000);
  for (const char* lib : {"libtessdraw", "libcairo", "libfontconfig", "libfreetype", "libspng"})
    EXPECT_NE(render.err.find(lib), std::string::npos) << lib;
  EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1A\n");
}

TEST(CliMemory, WithoutTheDrawingModuleTextAndPicturesFailCleanlyAndListsStillWork) {
  TESS_REQUIRE_CORPUS(corpus);
  // A library folder with everything but the drawing module; the platform library looks for
  // its modules beside itself, so it is taken from there.
  const fs::path dir = Fresh("cli-nodraw");
  for (const fs::directory_entry& e : fs::directory_iterator(TESS_LIBDIR))
    if (e.path().filename() != "libtessdraw.so")
      fs::create_symlink(e.path(), dir / e.path().filename());
  How how;
  how.libdir = dir.c_str();
  how.env = {{"LD_LIBRARY_PATH", dir.string()}};
  Result list = Tool({"copy", corpus + "/zip/NT.zip"}, how);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_FALSE(list.out.empty());
  const std::string why = "the drawing module cannot be loaded";
  auto once = [&](const Result& r) {
    const size_t at = r.err.find(why);
    EXPECT_NE(at, std::string::npos) << r.err;
    if (at != std::string::npos) {
      EXPECT_EQ(r.err.find(why, at + 1), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("libtessdraw.so"), std::string::npos) << r.err;
  };
  // A picture of a text would lack its text: a failure with the reason once, and no file, in
  // every picture format (a BMP needs no module to be written).
  std::string text;
  for (int i = 0; i < 200; ++i) text += "a line of words to measure and draw\r\n";
  const std::string txt = WriteFile("cli-nodraw.txt", text);
  for (const char* name : {"text.png", "text.bmp"}) {
    Result render = Tool({"render", txt, "-o", (dir / name).string()}, how);
    EXPECT_EQ(render.status, 1) << name << render.err;
    once(render);
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  // A picture cannot be written as PNG: a failure, and no file left behind.
  const fs::path png = dir / "picture.png";
  Result picture = Tool({"copy", corpus + "/bmp/pal8.bmp", "-o", png.string()}, how);
  EXPECT_EQ(picture.status, 1) << picture.err;
  once(picture);
  EXPECT_FALSE(fs::exists(png));
}

TEST(CliMemory, CopyingALargeTextHoldsItOnce) {
  // 12 MB of text: the copy is held in the clipboard and written from there a piece at a time,
  // not copied again for the conversion to UTF-8 and the line ends.
  std::string text;
  text.reserve(12u << 20);
  while (text.size() < (12u << 20)) text += "a line of a large text, copied whole\r\n";
  const std::string in = WriteFile("cli-large.txt", text), out = in + ".out";
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(TESSALINE_BIN, TESSALINE_BIN, "copy", in.c_str(), "-o", out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Every CR LF became LF, and the text's final line end is left out.
  EXPECT_EQ(fs::file_size(out), text.size() - text.size() / 38 - 1);
#if !defined(__SANITIZE_ADDRESS__)
  const long textKb = static_cast<long>(text.size() >> 10);
  // The tool itself needs about 12 MB; each further copy of the text would add 12.
  EXPECT_LT(usage.ru_maxrss, textKb + textKb / 4 + 24 * 1024) << "KB at the peak";
#endif
  fs::remove(in);
  fs::remove(out);
}

TEST(CliMemory, AnswersNeedNoWholeFileAndNoFailureAborts) {
  REQUIRE_LIBRARY("ZKH.DLL");
  // A 512 MB file searched within 256 MB of address space (the sanitizer's allocator needs more
  // than any limit: it searches without one).
  std::string big = SparseFile("cli-big.bin", 512ull << 20, (512ull << 20) - 100, "\xAB\xCD");
  How how;
#if !defined(__SANITIZE_ADDRESS__)
  how.memoryMb = 256;
#endif
  Result r = Tool({"find", "--type=1", big, "abcd"}, how);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "offset 536870812 (0x1fffff9c)\n");
  fs::remove(big);
#if !defined(__SANITIZE_ADDRESS__)
  // Wherever memory runs out, the tool ends with its status and one line of why, never by a
  // signal. Below some limit the loader cannot even map the libraries (status 127), and just
  // above it a system library's own initialiser may fail before the tool runs: a limit within
  // a megabyte of the loader's failing is left out.
  // A text of 1 MB: the copy needs a few MB beyond what the loader maps, so that some limit
  // lets the tool start and then run short.
  std::string lines;
  for (int i = 0; i < 150000; ++i) lines += "words\r\n";
  std::string small = WriteFile("cli-small.txt", lines);
  int ranOut = 0;
  bool loaderFailed = false;
  // The window between the least the loader needs and enough is a few MB wide: every limit
  // in it is tried, up to the first that is enough.
  for (long mb = 8; mb <= 160; ++mb) {
    How tiny;
    tiny.memoryMb = mb;
    Result t = Tool({"copy", small}, tiny);
    const bool nearLoader = loaderFailed;
    loaderFailed = t.status == 127;
    if (t.status == 127 || (nearLoader && t.status > 128)) continue;
    if (t.status == 0) break;
    ++ranOut;
    EXPECT_EQ(t.status, 1) << mb << " MB: " << t.err;
    EXPECT_EQ(t.err.rfind("tessaline: ", 0), 0u) << mb << " MB: " << t.err;
    EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 1) << mb << " MB: " << t.err;
  }
  EXPECT_GT(ranOut, 0) << "no limit made the tool itself run out of memory";
#endif
}

TEST(CliRefusal, ALimitIsSaidInWords) {
  REQUIRE_LIBRARY("ZKCOMP.DLL");
  REQUIRE_LIBRARY("ZKZP.DLL");
  // A 300 MB archive whose directory would fill all of it: beyond the reader's limit.
  uint64_t size = 300ull << 20;
  std::string end = std::string("PK\5\6\0\0\0\0\1\0\1\0", 12);
  uint32_t dirSize = static_cast<uint32_t>(size - 22);
  for (int i = 0; i < 4; ++i) end += static_cast<char>((dirSize >> (8 * i)) & 0xFF);
  end += std::string("\0\0\0\0\0\0", 6);
  std::string zip = SparseFile("cli-huge.zip", size, size - 22, end);
  {
    int fd = open(zip.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "PK\1\2", 4, 0), 4);
    close(fd);
  }
  Result r = Tool({"copy", zip});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("large"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("answer"), std::string::npos) << r.err;
  fs::remove(zip);
}

TEST(CliBatch, TheSmallestMemoryLimitWorks) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = Fresh("cli-batch-mem-in");
  std::ofstream(in / "a.txt") << "alpha\r\n";
  for (const char* to : {"text", "png", "pdf"}) {
    fs::path out = Fresh("cli-batch-mem-out");
    Result r =
        Tool({"batch", in.string(), std::string("--to=") + to, "-o", out.string(), "--memory=128"});
    EXPECT_EQ(r.status, 0) << to << ": " << Slurp((out / "summary.tsv").string());
  }
  EXPECT_EQ(
      Tool({"batch", in.string(), "--to=text", "-o", (in / "x").string(), "--memory=127"}).status,
      2);
}

TEST(CliBatch, AnOutputFolderAmongTheInputsIsSkippedByItsRealPath) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path root = Fresh("cli-batch-nest");
  fs::path in = root / "in";
  fs::create_directories(in / "outside");
  fs::create_directories(in / "out");
  std::ofstream(in / "a.txt") << "alpha\r\n";
  std::ofstream(in / "outside" / "b.txt") << "beta\r\n";
  std::ofstream(in / "out" / "stale.txt") << "an earlier output\r\n";
  fs::create_symlink(in / "out", root / "alias");
  Result r = Tool({"batch", in.string(), "--to=text", "-o", (root / "alias").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 files"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("skipping " + (in / "out").string() + ": it is the output folder"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp((in / "out" / "in" / "outside" / "b.txt.txt").string()), "beta");
  // An output folder that is an input, or holds one, is refused.
  for (const fs::path& input : {in, in / "outside"}) {
    Result same = Tool({"batch", input.string(), "--to=text", "-o", in.string()});
    EXPECT_EQ(same.status, 2) << input;
    EXPECT_NE(same.err.find("output folder"), std::string::npos) << same.err;
  }
}

TEST(CliBatch, NamesWithTabsAndLineBreaksKeepToTheirRow) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = Fresh("cli-batch-names-in");
  fs::path out = Fresh("cli-batch-names-out");
  for (const char* name : {"tab\there.txt", "line\nbreak.txt", "back\\slash.txt", "cr\r.txt"})
    std::ofstream(in / name) << "words\r\n";
  Result r = Tool({"batch", in.string(), "--to=text", "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string summary = Slurp((out / "summary.tsv").string());
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 5) << summary;
  for (const char* row : {"tab\\there.txt\tdone\t", "line\\nbreak.txt\tdone\t",
                          "back\\\\slash.txt\tdone\t", "cr\\r.txt\tdone\t"})
    EXPECT_NE(summary.find(row), std::string::npos) << row << " in " << summary;
  Result again = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--resume"});
  EXPECT_NE(again.out.find("(4 skipped as already done)"), std::string::npos) << again.out;
}

// `length` characters of path ending in /`name`, under `base`: folders of at most 200
// characters, as a real tree of case or archive folders would have.
std::string DeepPath(const std::string& base, size_t length, const std::string& name) {
  std::string path = base;
  size_t fill = length - base.size() - 1 - name.size();  // the folders and their slashes
  while (fill > 0) {
    size_t part = std::min<size_t>(fill, 200);
    if (fill - part == 1) part--;  // never leave a lone slash for the last folder
    path += "/" + std::string(part - 1, 'd');
    fill -= part;
  }
  return path + "/" + name;
}

// A file deep in a folder tree shows exactly as it does near the root, in every built viewer,
// through copy and render; a path longer than the platform's longest is refused in words.
TEST(CliPaths, DeepPathsOpenInEveryViewerAndAnOverlongOneIsRefusedInWords) {
  // The first corpus file of each viewer class that is built and that its viewer shows without
  // a message (a workbook whose only sheet is empty says so); the hex viewer takes any file.
  struct Pick {
    std::string className, file, type;
  };
  std::vector<Pick> picks;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(testenv::Corpus()))
    if (e.is_regular_file() && e.path().filename() != "MANIFEST.tsv" &&
        e.path().filename() != "README.md")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    hostcore::ViewerChoice c = hostcore::Choose(f.string(), -1);
    bool seen = std::any_of(picks.begin(), picks.end(),
                            [&](const Pick& p) { return p.className == c.className; });
    if (c.available && !seen &&
        Tool({"render", f.string(), "-o",
              testing::TempDir() + "cli-deep-pick-" + std::to_string(getpid()) + ".png"})
                .status == 0)
      picks.push_back({c.className, f.string(), ""});
  }
  ASSERT_FALSE(files.empty());
  picks.push_back({ViewerClass[FT_HEX], files.front().string(), "--type=1"});
  for (int type : {FT_WORD, FT_ZIP, FT_PICTURE, FT_HEX})
    EXPECT_TRUE(std::any_of(picks.begin(), picks.end(),
                            [&](const Pick& p) { return p.className == ViewerClass[type]; }))
        << ViewerClass[type] << " has no corpus file";

  // The sound viewer plays into nothing, on a machine without a sound device too.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  std::string base = testing::TempDir() + "cli-deep-" + std::to_string(getpid());
  auto run = [&](const Pick& p, const std::string& path, const std::string& command,
                 const std::string& out) {
    fs::remove(out);
    std::vector<std::string> args = {command, path, "-o", out};
    if (!p.type.empty()) args.push_back(p.type);
    Result r = Tool(args);
    return std::make_pair(r, Slurp(out));
  };
  for (const Pick& p : picks) {
    for (const char* command : {"copy", "render"}) {
      std::string ext = std::string(command) == "render" ? ".png" : ".out";
      auto [top, topOut] = run(p, p.file, command, base + "-top" + ext);
      for (size_t depth : {200, 3000}) {
        std::string deep = DeepPath(base, depth, fs::path(p.file).filename().string());
        ASSERT_EQ(deep.size(), depth);
        fs::create_directories(fs::path(deep).parent_path());
        fs::copy_file(p.file, deep, fs::copy_options::overwrite_existing);
        auto [r, out] = run(p, deep, command, base + "-deep" + ext);
        std::string where = p.className + " " + command + " " + std::to_string(depth) + " " +
                            fs::path(p.file).filename().string();
        EXPECT_EQ(r.status, top.status) << where << ": " << r.err.substr(0, 300);
        EXPECT_EQ(out, topOut) << where;
        // The hex viewer has nothing to copy; the other viewers write what they showed.
        if (top.status == 0 &&
            (std::string(command) == "render" || p.className != ViewerClass[FT_HEX])) {
          EXPECT_FALSE(out.empty()) << where;
        }
        std::printf("%-9s %-6s %4zu characters deep: exit %d, %zu bytes out (at the top: %d)\n",
                    p.className.c_str(), command, depth, r.status, out.size(), top.status);
        std::fflush(stdout);  // before the next run forks
        EXPECT_EQ(r.err.find("path too long"), std::string::npos) << where;
      }
      // Every viewer shows its file near the root.
      if (std::string(command) == "render") {
        EXPECT_EQ(top.status, 0) << p.className << top.err;
      }
    }
  }
  fs::remove_all(base);

  std::string overlong = "/tmp/" + std::string(4990, 'd') + "/x.txt";
  ASSERT_GE(overlong.size(), 5000u);
  Result r = Tool({"copy", overlong, "-o", base + "-overlong.out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("path too long (" + std::to_string(overlong.size()) + " bytes"),
            std::string::npos)
      << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
}

// Words that belong to the viewers' insides, never to what a person reads: library and class
// names, type codes in parentheses, the viewers' answer numbers and the words around them.
std::string InternalWord(const std::string& text) {
  for (const char* w : {".DLL", "(type ", "answered", "unexpected answer", "ZOK", "open answer"})
    if (text.find(w) != std::string::npos) return w;
  for (const char* w : {"99 ", "100 ", "101 ", "102 "})
    for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
      std::string after = text.substr(at + std::strlen(w), 16);
      if ((at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) &&
          (after.rfind("found", 0) == 0 || after.rfind("not found", 0) == 0 ||
           after.rfind("no further", 0) == 0 || after.rfind("empty", 0) == 0))
        return w + after;
    }
  return "";
}

// Every reason the corpus's files are refused with says why in words, and the words of help,
// the manual page and the commands' messages hold none of the viewers' internal names.
TEST(CliWords, RefusalsOfTheCorpusAndEveryTextSayWhyInWords) {
  TESS_REQUIRE_CORPUS(corpus);
  // The reasons of files whose viewers are all built, word for word.
  const struct {
    const char* file;
    const char* outcome;
    const char* reason;
  } want[] = {
      {"bmp/broken/badbitcount.bmp", "refused", "BMP with 30000 bits per pixel is not supported"},
      {"bmp/broken/reallybig.bmp", "refused",
       "BMP header claims 3000000 x 2000000 pixels, more than 65535 in a side"},
      {"gif/textonly.gif", "refused", "GIF file holds no image, only plain text"},
      {"zip/empty.zip", "refused", "the archive is empty"},
      {"zip/doubtful/zip64.zip", "refused", "Zip64 archives are not supported"},
      {"zip/broken/volume.zip.001", "refused",
       "not a ZIP archive: no end-of-directory record near the end of the file"},
      {"bmp/pal8.bmp", "picture", "a picture, which has no text"},
      {"wmf/tiger.wmf", "picture", "a picture, which has no text"},
  };
  fs::path out = Fresh("cli-words-batch");
  How how;
  how.seconds = 300;
  std::vector<std::string> inputs = {corpus};
  size_t least = 100;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer build's tool is the same code several times slower: the table's files and
  // every eighth of the others.
  std::vector<std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(corpus))
    if (e.is_regular_file()) all.push_back(e.path().string());
  std::sort(all.begin(), all.end());
  std::ofstream list(out / "inputs.txt");
  for (const auto& w : want) list << corpus << "/" << w.file << "\n";
  list << corpus << "/wmf/testWMF-1.png\n";
  for (size_t k = 0; k < all.size(); k += 8) list << all[k] << "\n";
  list.close();
  inputs = {"--from", (out / "inputs.txt").string()};
  least = all.size() / 8;
#endif
  std::vector<std::string> args = {"batch", "--to=text", "-o", (out / "run").string(), "-j", "4"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  Result batch = Tool(args, how);
  out /= "run";
  ASSERT_NE(batch.status, 2) << batch.err;
  std::map<std::string, std::pair<std::string, std::string>> rows;  // file: outcome, reason
  std::istringstream summary(Slurp((out / "summary.tsv").string()));
  std::string line;
  std::getline(summary, line);
  while (std::getline(summary, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    ASSERT_GE(f.size(), 3u) << line;
    std::string rel = fs::relative(f[0], corpus).string();
    rows[rel] = {f[1], f.size() > 3 ? f[3] : ""};
    if (f[1] == "done") continue;
    EXPECT_FALSE(rows[rel].second.empty()) << rel << " is " << f[1] << " without a reason";
    EXPECT_EQ(InternalWord(rows[rel].second), "") << rel << ": " << rows[rel].second;
  }
  ASSERT_GT(rows.size(), least) << batch.out << batch.err;
  std::string table = "file\toutcome\treason\n";
  for (const auto& w : want) {
    ASSERT_TRUE(rows.count(w.file)) << w.file;
    EXPECT_EQ(rows[w.file].first, w.outcome) << w.file;
    EXPECT_EQ(rows[w.file].second, w.reason) << w.file;
  }
  for (const auto& [file, row] : rows)
    if (row.first != "done") table += file + "\t" + row.first + "\t" + row.second + "\n";
  testenv::Report("cli_refusal_reasons", table);
  // A file of no known kind says how to see it anyway.
  EXPECT_NE(rows["wmf/testWMF-1.png"].second.find("use --type 1"), std::string::npos);

  // Help, manual page, format table and the messages of commands that fail.
  std::string text = WriteFile("cli-words.txt", "one line\r\n");
  std::string junk = WriteFile("cli-words.bin", std::string("\x01\x02\0\0\x7F\x05", 6));
  std::string icon =
      WriteFile("cli-words.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
  std::vector<std::vector<std::string>> runs = {{"--help"},
                                                {"--man"},
                                                {"formats"},
                                                {"info", text},
                                                {"info", "--json", text},
                                                {"identify", text, junk},
                                                {"find", text, "absent"},
                                                {"play", text},
                                                {"view", junk},
                                                {"view", "--type=3", icon},
                                                {"copy", corpus + "/zip/empty.zip"},
                                                {"find", corpus + "/zip/FreeBSD.zip", "x"},
                                                {"render", text, "-o", "/nonexistent/x.png"},
                                                {"info", corpus + "/bmp/pal8.bmp"}};
  for (const char* cmd :
       {"view", "copy", "render", "print", "info", "identify", "formats", "find", "play", "batch"})
    runs.push_back({cmd, "--help"});
  for (const auto& args : runs) {
    Result r = Tool(args);
    EXPECT_EQ(InternalWord(r.out + r.err), "") << args[0] << " " << args.back() << ":\n"
                                               << r.out << r.err;
  }
}

// Exit statuses and messages of what a person tries first: each case a command line, its
// status, and a piece of standard error (or "" for none at all).
TEST(CliExit, StatusesAndMessagesOfEverydayMistakes) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  TESS_REQUIRE_CORPUS(corpus);
  std::string text = WriteFile("cli-everyday.txt", "one cat\r\ntwo\r\n");
  std::string png = testing::TempDir() + "cli-everyday.png";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"play", text}, 1, "not a sound (plain text)"},
      {{"play", "--no-wait", text}, 1, "not a sound (plain text)"},
      {{"play", "/nonexistent/x.wav"}, 1, "cannot read /nonexistent/x.wav"},
      {{"identify", "--type=15", "/nonexistent/x.wav"}, 1, "cannot read"},
      {{"find", corpus + "/zip/FreeBSD.zip", "x"}, 1, "ZIP archive cannot be searched"},
      {{"find", text, "dog"}, 1, "the text is not there"},
      {{"render", text, "-o", png, "--find=cat"}, 0, ""},
      {{"render", text, "-o", png, "--find=dog"}, 0, "the text is not there"},
      {{"render", text, "-o", "/nonexistent/dir/x.png"}, 1, "No such file or directory"},
      {{"--man", "/nonexistent/dir/x.1"}, 1, "cannot write /nonexistent/dir/x.1: No such file"},
      // Options that would do nothing for the command are not taken.
      {{"identify", "--font=Serif", text}, 2, "'identify' takes no --font"},
      {{"formats", "--type=1"}, 2, "'formats' takes no --type"},
      {{"play", "--page=1", text}, 2, "'play' takes no --page"},
      {{"copy", "--font=No Such Face 123", text}, 0, "there is no font \"No Such Face 123\""},
      {{"copy", "--font=liberation sans", text}, 0, ""},  // a face there, in any case
  };
  for (const auto& c : cases) {
    Result r = Tool(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
    if (*c.err)
      EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << "\n" << r.err;
    else
      EXPECT_EQ(r.err, "") << joined;
  }
  Result help = Tool({"find", "--help"});
  for (const char* number : {"99", "100", "101", "102"})
    EXPECT_EQ(help.out.find(number), std::string::npos) << help.out;
  EXPECT_EQ(Tool({"identify", "--help"}).out.find("--font"), std::string::npos);
}

// view prints the whole document, screen after screen, and nothing but the document.
TEST(CliView, TheWholeDocumentAndNothingElse) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string body;
  for (int i = 1; i <= 60; ++i) body += "line " + std::to_string(i) + (i % 7 ? "" : " end") + "\n";
  body += "\nafter an empty line\n";
  std::string crlf;
  for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string path = WriteFile("cli-view-long.txt", crlf);
  for (const char* size : {"400x120", "400x333", "800x2000"}) {
    Result r = Tool({"view", std::string("--size=") + size, path});
    EXPECT_EQ(r.status, 0) << size << r.err;
    std::string trimmed;  // the window draws no trailing spaces worth keeping
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
      trimmed += l.substr(0, l.find_last_not_of(' ') + 1) + "\n";
    EXPECT_EQ(trimmed, body) << size;
    EXPECT_EQ(r.err, "") << size;
  }
  // A picture draws no text: nothing on standard output, the hint on standard error.
  TESS_REQUIRE_CORPUS(corpus);
  Result pic = Tool({"view", corpus + "/bmp/pal8.bmp"});
  EXPECT_EQ(pic.status, 0) << pic.err;
  EXPECT_EQ(pic.out, "");
  EXPECT_NE(pic.err.find("tessaline render"), std::string::npos) << pic.err;
}

// The batch's progress stays on one line of a narrow terminal, and one file is "1 file".
TEST(CliBatch, ProgressFitsANarrowTerminalAndCountsInWords) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = Fresh("cli-progress-in");
  fs::path out = Fresh("cli-progress-out");
  std::ofstream(in / "a.txt") << "alpha\r\n";
  for (int columns : {60, 94, 200}) {
    How how;
    how.stderrTerminal = true;
    how.columns = columns;
    Result r = Tool({"batch", in.string(), "--to=text", "-o", out.string()}, how);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 file (0 skipped"), std::string::npos) << r.out;
    ASSERT_NE(r.err.find("1/1 done 1"), std::string::npos) << columns << ": " << r.err;
    std::istringstream redraws(r.err);
    for (std::string l; std::getline(redraws, l, '\r');) {
      std::string shown = l.substr(0, l.find("\x1b[K"));
      EXPECT_LT(shown.size(), static_cast<size_t>(columns)) << shown;
      EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    }
  }
}

// A picture's pixels as ImageMagick decodes them: width, height and RGB bytes.
struct Decoded {
  std::string size;
  std::string rgb;
};
Decoded DecodeWithMagick(const std::string& path) {
  Decoded d;
  std::string out = path + ".rgb";
  std::string cmd = "convert '" + path + "' -format '%wx%h' -write info:'" + out +
                    ".size' -depth 8 rgb:'" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return d;
  d.size = Slurp(out + ".size");
  d.rgb = Slurp(out);
  return d;
}

// copy -o and render -o write the format the extension names, through the image libraries,
// with the same pixels as the PNG (JPEG within its loss); an extension no writer has is refused
// before anything is written.
TEST(CliPicture, TheExtensionChoosesTheFormatAndThePixelsStay) {
  REQUIRE_LIBRARY("ZKBMP.DLL");
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  fs::path dir = Fresh("cli-formats");
  const struct {
    const char* ext;
    std::string magic;
    bool exact;
  } formats[] = {{"png", "\x89PNG", true}, {"jpg", "\xFF\xD8\xFF", false}, {"BMP", "BM", true},
                 {"tif", "II*", true},     {"tiff", "II*", true},          {"ppm", "P6\n", true}};
  for (const std::string command : {"copy", "render"}) {
    // A picture copied at its own size, and a window of text as a host shows it.
    std::vector<std::string> base = {command, corpus + "/bmp/pal8.bmp"};
    if (command == "render")
      base = {command, WriteFile("cli-formats.txt", "words\r\n"), "--size=200x90"};
    std::map<std::string, Decoded> got;
    for (const auto& f : formats) {
      std::string out = (dir / (command + "." + f.ext)).string();
      std::vector<std::string> args = base;
      args.insert(args.end(), {"-o", out});
      Result r = Tool(args);
      ASSERT_EQ(r.status, 0) << command << " " << f.ext << ": " << r.err;
      EXPECT_EQ(Slurp(out).substr(0, f.magic.size()), f.magic) << command << " " << f.ext;
      got[f.ext] = DecodeWithMagick(out);
      ASSERT_FALSE(got[f.ext].rgb.empty()) << out;
    }
    const Decoded& png = got["png"];
    EXPECT_EQ(png.size, command == "copy" ? "127x64" : "200x90") << command;
    for (const auto& f : formats) {
      const Decoded& d = got[f.ext];
      EXPECT_EQ(d.size, png.size) << command << " " << f.ext;
      ASSERT_EQ(d.rgb.size(), png.rgb.size()) << command << " " << f.ext;
      if (f.exact) {
        EXPECT_TRUE(d.rgb == png.rgb) << command << " " << f.ext;
        continue;
      }
      double error = 0;
      for (size_t i = 0; i < d.rgb.size(); ++i)
        error +=
            std::abs(static_cast<unsigned char>(d.rgb[i]) - static_cast<unsigned char>(png.rgb[i]));
      EXPECT_LT(error / static_cast<double>(d.rgb.size()), 12.0) << command << " " << f.ext;
    }
    std::vector<std::string> args = base;
    std::string gif = (dir / (command + ".gif")).string();
    args.insert(args.end(), {"-o", gif});
    Result bad = Tool(args);
    EXPECT_EQ(bad.status, 2) << command;
    EXPECT_NE(bad.err.find(".png, .jpg"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(gif));
  }
  // A failed write says why in the system's words, whatever the format.
  for (const char* ext : {"png", "jpg", "tif", "bmp"}) {
    Result r = Tool({"copy", corpus + "/bmp/pal8.bmp", "-o", std::string("/proc/cli.") + ext});
    EXPECT_EQ(r.status, 1) << ext;
    EXPECT_NE(r.err.find("cannot write /proc/cli."), std::string::npos) << r.err;
  }
}

// Whether rows [top, bottom) of a decoded picture hold any pixel that is not white.
bool InkIn(const Decoded& d, int width, int top, int bottom) {
  const size_t from = static_cast<size_t>(top) * width * 3,
               to = static_cast<size_t>(bottom) * width * 3;
  for (size_t i = from; i < to && i < d.rgb.size(); ++i)
    if (static_cast<unsigned char>(d.rgb[i]) != 255) return true;
  return false;
}

// batch --to png writes a document as its pages (A4 at 96 dpi, 794 x 1123, 8 grey rows
// between two), with blank pages left out and at most 10 of them, the summary saying when
// there were more; render --pages writes the same picture. A hex dump is every line of the
// file in one picture.
TEST(CliBatch, DocumentsAsPngAreTheirPagesAndHexItsWholeDump) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  REQUIRE_LIBRARY("ZKSPPAR.DLL");
  REQUIRE_LIBRARY("ZKDBPAR.DLL");
  REQUIRE_LIBRARY("ZKCOMP.DLL");
  REQUIRE_LIBRARY("ZKH.DLL");
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("convert", "imagemagick");
  const struct {
    const char* file;
    int pages;  // pages in the picture
    bool cut;   // the document has more
  } cases[] = {
      {"amipro/testAmiPro12.sam", 1, false},
      {"made/many-pages.txt", 10, true},
      // Its extent reaches row 16384: 253 printed pages, all but the first blank.
      {"excel5/CRLFR9_5.XLS", 1, false},
      {"works3_db/sample2.wdb", 1, false},
      {"zip/FreeBSD.zip", 1, false},
  };
  fs::path in = Fresh("cli-batch-pages-in");
  fs::path out = Fresh("cli-batch-pages-out");
  for (const auto& c : cases) {
    const fs::path to = in / fs::path(c.file).filename();
    if (std::string(c.file).rfind("made/", 0) == 0) {
      // A text of 1,500 numbered lines: about 25 printed pages, more than the picture holds.
      std::ofstream text(to);
      for (int line = 1; line <= 1500; ++line)
        text << "Line " << line << " of a text longer than the ten pages of its picture.\n";
    } else {
      fs::copy_file(corpus + "/" + c.file, to);
    }
  }
  // A sanitizer build on a busy machine takes seconds over the 253 pages of the sheet: the
  // files' timeout is not what this test is about.
  Result r = Tool({"batch", in.string(), "--to=png", "--timeout=300", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err << Slurp((out / "summary.tsv").string());
  const std::string summary = Slurp((out / "summary.tsv").string());
  for (const auto& c : cases) {
    const std::string name = fs::path(c.file).filename().string();
    const std::string png = (out / in.filename() / (name + ".png")).string();
    Decoded d = DecodeWithMagick(png);
    ASSERT_FALSE(d.rgb.empty()) << png;
    const int height = c.pages * 1123 + (c.pages - 1) * 8;
    EXPECT_EQ(d.size, "794x" + std::to_string(height)) << c.file;
    for (int p = 0; p < c.pages; ++p)
      EXPECT_TRUE(InkIn(d, 794, p * 1131, p * 1131 + 1123)) << c.file << " page " << p + 1;
    const size_t row = summary.find(name + "\t");
    ASSERT_NE(row, std::string::npos) << summary;
    const std::string line = summary.substr(row, summary.find('\n', row) - row);
    EXPECT_EQ(line.find("only the first 10 pages are in the picture") != std::string::npos, c.cut)
        << line;
    if (c.pages == 1 && !c.cut) {
      std::string rendered = (out / (name + ".render.png")).string();
      ASSERT_EQ(Tool({"render", "--pages", (in / name).string(), "-o", rendered}).status, 0);
      EXPECT_TRUE(Slurp(rendered) == Slurp(png)) << c.file << ": render --pages differs";
    }
  }
  // A hex dump: 16 bytes a line, every line, the last one drawn too; past the height limit a
  // note says how much of the file is in it.
  const std::string sam = corpus + "/amipro/testAmiPro12.sam";
  const std::string hex = (out / "hex.png").string();
  Result h = Tool({"render", "--pages", "--type=1", sam, "-o", hex});
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(h.err, "");
  Decoded d = DecodeWithMagick(hex);
  const int lines = static_cast<int>((fs::file_size(sam) + 15) / 16);
  int width = 0, height = 0;
  ASSERT_EQ(std::sscanf(d.size.c_str(), "%dx%d", &width, &height), 2) << d.size;
  ASSERT_EQ(height % lines, 0) << d.size << " for " << lines << " lines";
  const int lineHeight = height / lines;
  EXPECT_GT(width, 700);
  EXPECT_TRUE(InkIn(d, width, height - lineHeight, height)) << "the last line is not drawn";
  Result big = Tool({"render", "--pages", "--type=1", corpus + "/text/some-900kb-text.txt", "-o",
                     (out / "big-hex.png").string()});
  EXPECT_EQ(big.status, 0) << big.err;
  EXPECT_NE(big.err.find(" of 921600 bytes are in the picture"), std::string::npos) << big.err;
  // --pages is for documents only.
  Result picture = Tool(
      {"render", "--pages", corpus + "/bmp/Core_1_Bit.bmp", "-o", (out / "picture.png").string()});
  EXPECT_EQ(picture.status, 1);
  EXPECT_NE(picture.err.find("--pages is for documents"), std::string::npos) << picture.err;
}

// Several files per command, patterns the shell left alone, standard input and output, and an
// output folder.
TEST(CliFiles, SeveralFilesPatternsStandardStreamsAndOutputFolders) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  REQUIRE_LIBRARY("ZKBMP.DLL");
  TESS_REQUIRE_CORPUS(corpus);
  fs::path in = Fresh("cli-files-in");
  std::ofstream(in / "a.txt") << "alpha\r\n";
  std::ofstream(in / "b.txt") << "beta\r\n";
  fs::create_directories(in / "sub");
  std::ofstream(in / "sub" / "a.txt") << "other alpha\r\n";
  fs::copy_file(corpus + "/bmp/pal8.bmp", in / "p.bmp");
  const std::string star = (in / "*.txt").string();

  Result cat = Tool({"copy", star});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "alphabeta");
  Result view = Tool({"view", (in / "a.txt").string(), (in / "b.txt").string()});
  EXPECT_EQ(view.out, "alpha\nbeta\n");

  fs::path out = in / "out";
  Result many = Tool({"copy", star, (in / "sub" / "a.txt").string(), (in / "p.bmp").string(),
                      "--outdir", out.string()});
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(Slurp((out / "a.txt.txt").string()), "alpha");
  EXPECT_EQ(Slurp((out / "b.txt.txt").string()), "beta");
  EXPECT_EQ(Slurp((out / "a.txt-2.txt").string()), "other alpha") << "a second a.txt keeps apart";
  EXPECT_EQ(Slurp((out / "p.bmp.png").string()).substr(0, 4), "\x89PNG");
  Result slash = Tool({"render", star, "-o", (in / "shots").string() + "/", "--size=100x50"});
  EXPECT_EQ(slash.status, 0) << slash.err;
  EXPECT_TRUE(fs::exists(in / "shots" / "a.txt.png") && fs::exists(in / "shots" / "b.txt.png"));
  Result pdfs = Tool({"print", star, "--outdir", (in / "pdf").string()});
  EXPECT_EQ(pdfs.status, 0) << pdfs.err;
  EXPECT_EQ(Slurp((in / "pdf" / "b.txt.pdf").string()).substr(0, 5), "%PDF-");
  // The worst status of the files is the command's; the others are still done.
  Result mixed = Tool({"copy", (in / "a.txt").string(), (in / "none.txt").string()});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "alpha");
  EXPECT_EQ(Tool({"render", star, "-o", (in / "one.png").string()}).status, 2)
      << "several pictures cannot share one file";
  EXPECT_EQ(Tool({"copy", (in / "nomatch*.txt").string()}).status, 1);

  // '-': standard input in, standard output out.
  How fromStdin;
  fromStdin.stdinPath = (in / "p.bmp").string();
  Result piped = Tool({"copy", "-", "-o", "-"}, fromStdin);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, Slurp((out / "p.bmp.png").string()));
  fromStdin.stdinPath = (in / "b.txt").string();
  EXPECT_EQ(Tool({"copy", "-"}, fromStdin).out, "beta");
  Result info = Tool({"identify", "-"}, fromStdin);
  EXPECT_NE(info.out.find("plain text"), std::string::npos) << info.out;
  Result pdf = Tool({"print", (in / "a.txt").string(), "-o", "-"});
  EXPECT_EQ(pdf.out.substr(0, 5), "%PDF-") << pdf.err;
}

// info --json tells a picture's size and depth and an archive's member count.
TEST(CliInfo, PictureSizeDepthAndArchiveMembers) {
  TESS_REQUIRE_CORPUS(corpus);
  REQUIRE_LIBRARY("ZKBMP.DLL");
  REQUIRE_LIBRARY("ZKCOMP.DLL");
  const struct {
    const char* file;
    const char* want;
  } cases[] = {
      {"bmp/pal8.bmp", "\"picture\":{\"width\":127,\"height\":64,\"bits_per_pixel\":8}"},
      {"gif/fire.gif", "\"picture\":{\"width\":30,\"height\":60,\"bits_per_pixel\":8}"},
      {"bmp/rgb24.bmp", "\"picture\":{\"width\":127,\"height\":64,\"bits_per_pixel\":24}"},
      {"zip/FreeBSD.zip", "\"members\":10"},
  };
  for (const auto& c : cases) {
    Result r = Tool({"info", "--json", corpus + "/" + c.file});
    EXPECT_EQ(r.status, 0) << c.file << r.err;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << c.file << ": " << r.out;
  }
}

}  // namespace
