// tessaline: the command-line host of the viewers.
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "batch_scale.h"
#include "commands.h"
#include "help.h"
#include "output.h"

namespace {

using cli::Args;

// Values for the options that have no one-letter form. They start at 1000, above any character
// code, so in Parse's switch they cannot collide with 't', 'h', 'o' and 'j', or with the '?' and
// ':' that getopt_long returns for errors. A new option needs a value here, a row in kOptions, a
// case in Parse and a mention in the command's help, or Allowed turns it down.
enum LongOnly {
  kFont = 1000,
  kFontSize,
  kSize,
  kZoom,
  kWrap,
  kKey,
  kFind,
  kGoto,
  kDepth,
  kRuns,
  kPages,
  kSelection,
  kPaper,
  kJson,
  kCase,
  kAll,
  kTo,
  kTimeout,
  kMemory,
  kResume,
  kShard,
  kFrom,
  kMerge,
  kNoWait,
  kPage,
  kEncoding,
  kCrlf,
  kBrief,
  kMimeType,
  kOutdir,
  kMargin,
};

// A row whose last column is a letter shares its case in Parse with the short option. The closing
// null row ends both getopt_long's search and Parse's own loop over the names, so it must stay
// last.
const option kOptions[] = {
    {"type", required_argument, nullptr, 't'},
    {"help", no_argument, nullptr, 'h'},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"font", required_argument, nullptr, kFont},
    {"font-size", required_argument, nullptr, kFontSize},
    {"size", required_argument, nullptr, kSize},
    {"zoom", required_argument, nullptr, kZoom},
    {"wrap", no_argument, nullptr, kWrap},
    {"key", required_argument, nullptr, kKey},
    {"find", required_argument, nullptr, kFind},
    {"goto", required_argument, nullptr, kGoto},
    {"depth", required_argument, nullptr, kDepth},
    {"runs", no_argument, nullptr, kRuns},
    {"pages", no_argument, nullptr, kPages},
    {"selection", no_argument, nullptr, kSelection},
    {"paper", required_argument, nullptr, kPaper},
    {"json", no_argument, nullptr, kJson},
    {"case", no_argument, nullptr, kCase},
    {"all", no_argument, nullptr, kAll},
    {"to", required_argument, nullptr, kTo},
    {"timeout", required_argument, nullptr, kTimeout},
    {"memory", required_argument, nullptr, kMemory},
    {"resume", no_argument, nullptr, kResume},
    {"shard", required_argument, nullptr, kShard},
    {"from", required_argument, nullptr, kFrom},
    {"merge", required_argument, nullptr, kMerge},
    {"no-wait", no_argument, nullptr, kNoWait},
    {"page", required_argument, nullptr, kPage},
    {"encoding", required_argument, nullptr, kEncoding},
    {"crlf", no_argument, nullptr, kCrlf},
    {"brief", no_argument, nullptr, kBrief},
    {"mime-type", no_argument, nullptr, kMimeType},
    {"outdir", required_argument, nullptr, kOutdir},
    {"margin", required_argument, nullptr, kMargin},
    {nullptr, 0, nullptr, 0},
};

// Whether a command's help lists an option (or it is common to all).
bool Allowed(const cli::CommandHelp& c, const char* longName) {
  // The help text doubles as the list of what a command accepts: Parse refuses an option that
  // getopt_long knows but this command's help does not mention.
  std::string flag = std::string("--") + longName;
  auto listed = [&](const std::vector<cli::OptionHelp>& list) {
    for (const auto& o : list) {
      std::string f = o.flags;
      auto at = f.find(flag);
      if (at != std::string::npos) {
        // The flag must end where the match ends, or a longer name would pass for a shorter one:
        // "--page" found in "--pages" is followed by 's' and does not count, while "--page=N" and
        // "--page N" do.
        char next = at + flag.size() < f.size() ? f[at + flag.size()] : '\0';
        if (next == '\0' || next == '=' || next == ' ' || next == ',') return true;
      }
    }
    return false;
  };
  // An option shown only in the synopsis line counts as listed too.
  return listed(c.options) || listed(cli::CommonOptionsFor(c)) ||
         (std::string(c.synopsis).find(flag) != std::string::npos);
}

// Reads a whole decimal number within lo..hi, both ends included. On failure `out` keeps its old
// value.
bool ToInt(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  // errno catches a number too large for long, and *end catches trailing text such as "12x". An
  // empty string leaves *end at the terminator just as a good number does, so it needs the test of
  // *s.
  if (errno || !*s || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Fills `a` from the options and operands. Answers 0 to go on, -1 when --help has been printed, or
// the exit status from Usage; Run tells the three apart.
int Parse(int argc, char** argv, const cli::CommandHelp& c, Args* a) {
  // argv[0] is the command's name here, so scanning starts at 1. With opterr at 0 getopt_long
  // prints nothing itself, and the messages below take its place.
  optind = 1;
  opterr = 0;
  int index = 0;
  for (;;) {
    // The leading ':' makes a missing value come back as ':' instead of '?', which lets the two
    // mistakes have their own messages.
    int ch = getopt_long(argc, argv, ":t:ho:j:", kOptions, &index);
    if (ch == -1) break;
    const char* name = nullptr;
    // Looks the long name up by value, because a short option does not set `index`. That way -j is
    // checked against the command's help as --jobs.
    for (const option* o = kOptions; o->name; ++o)
      if (o->val == ch) name = o->name;
    // These two come before the Allowed check and the switch: after an error optarg holds no value
    // to read.
    if (ch == '?') return cli::Usage(std::string("unknown option '") + argv[optind - 1] + "'");
    if (ch == ':')
      return cli::Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
    if (name && !Allowed(c, name))
      return cli::Usage(std::string("'") + c.name + "' takes no --" + name);
    long v = 0;
    switch (ch) {
      case 't':
        if (!ToInt(optarg, 0, 27, &v)) return cli::Usage("--type takes 0 to 27");
        a->settings.type = static_cast<int>(v);
        break;
      case 'h': cli::Out(cli::CommandText(c)); return -1;
      case 'o': a->output = optarg; break;
      case 'j':
        if (!ToInt(optarg, 1, 256, &v)) return cli::Usage("--jobs takes 1 to 256");
        a->jobs = static_cast<int>(v);
        break;
      case kFont:
        a->settings.host.fontFace = optarg;
        a->fontGiven = true;
        break;
      case kFontSize:
        if (!ToInt(optarg, 4, 200, &v)) return cli::Usage("--font-size takes 4 to 200");
        a->settings.host.fontHeight = static_cast<int>(v);
        break;
      case kSize: {
        int w = 0, h = 0;
        char x = 0;
        // All three conversions must succeed: "640x480" gives 640, 'x' and 480, while "640x" stops
        // after two and "640*480" fails on the separator.
        if (std::sscanf(optarg, "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 16 ||
            h < 16 || w > 8192 || h > 8192)
          return cli::Usage("--size takes WxH, 16 to 8192 each");
        a->settings.width = w;
        a->settings.height = h;
        break;
      }
      case kPage:
        if (!ToInt(optarg, 0, 32767, &v)) return cli::Usage("--page takes 0 to 32767");
        a->settings.page = static_cast<int>(v);
        break;
      case kZoom:
        if (!ToInt(optarg, 1, 5, &v)) return cli::Usage("--zoom takes 1 to 5");
        a->zoom = static_cast<int>(v);
        break;
      case kWrap: a->wrap = true; break;
      case kKey: a->keys.push_back(optarg); break;
      case kFind:
        a->find = optarg;
        a->haveFind = true;
        break;
      case kGoto:
        a->gotoWhere = optarg;
        a->haveGoto = true;
        break;
      case kDepth:
        // The range alone would let through values such as 2 or 32, so the four depths are also
        // tested one by one.
        if (!ToInt(optarg, 1, 32, &v) || (v != 1 && v != 4 && v != 8 && v != 24))
          return cli::Usage("--depth takes 1, 4, 8 or 24");
        a->settings.depth = static_cast<int>(v);
        break;
      case kRuns: a->runs = true; break;
      case kPages: a->pages = true; break;
      case kSelection: a->selection = true; break;
      case kPaper: a->paper = optarg; break;
      case kJson: a->json = true; break;
      case kCase: a->matchCase = true; break;
      case kAll: a->all = true; break;
      case kTo: a->to = optarg; break;
      case kTimeout: {
        char* end = nullptr;
        double t = std::strtod(optarg, &end);
        // Fractions are accepted, up to a day of 86400 seconds. Writing !(t > 0) instead of t <= 0
        // also turns away NaN, and an empty value, which strtod reads as 0.
        if (*end || !(t > 0) || t > 86400) return cli::Usage("--timeout takes seconds");
        a->timeout = t;
        break;
      }
      case kMemory:
        // Below the minimum a child cannot even load a viewer and its libraries.
        if (!ToInt(optarg, cli::kMinMemoryMb, 1 << 20, &v))
          return cli::Usage("--memory takes " + std::to_string(cli::kMinMemoryMb) +
                            " to 1048576 megabytes");
        a->memoryMb = v;
        break;
      case kResume: a->resume = true; break;
      // ParseShard wants K below N, so an accepted count is at least 1. Run relies on that when it
      // takes a nonzero shardCount to mean that --shard was given.
      case kShard: {
        cli::Shard s;
        if (!cli::ParseShard(optarg, &s)) return cli::Usage("--shard takes K/N with 0 <= K < N");
        a->shardIndex = s.index;
        a->shardCount = s.count;
        break;
      }
      case kFrom: a->fromList = optarg; break;
      case kMerge: a->mergeDir = optarg; break;
      case kNoWait: a->noWait = true; break;
      case kEncoding: {
        // Case and two aliases are folded first, so the settings hold just one of three spellings:
        // "UTF8" becomes "utf8" and then "utf-8". Session::Open hands that spelling on through the
        // environment.
        std::string e = optarg;
        for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e == "utf8") e = "utf-8";
        if (e == "windows-1252") e = "cp1252";
        if (e != "cp1252" && e != "cp437" && e != "utf-8")
          return cli::Usage("--encoding takes cp1252, cp437 or utf-8");
        a->settings.encoding = e;
        break;
      }
      case kCrlf: a->settings.crlf = true; break;
      case kBrief: a->brief = true; break;
      case kMimeType: a->mimeType = true; break;
      case kOutdir: a->outDir = optarg; break;
      case kMargin:
        if (!ToInt(optarg, 0, 50, &v)) return cli::Usage("--margin takes 0 to 50 millimetres");
        a->marginMm = static_cast<int>(v);
        break;
      default: return cli::Usage("bad option");
    }
  }
  // What getopt_long leaves from optind on are the operands, including names after "--" that begin
  // with a dash.
  for (int i = optind; i < argc; ++i) a->positional.push_back(argv[i]);
  return 0;
}

// Answers the words that stand in place of a command first, then finds the command, parses its
// options and hands over. The result is the exit status, which main still passes through
// FinishOutput.
int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(cli::UsageText().c_str(), stderr);
    return cli::kExitUsage;
  }
  std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    // Only the word "help" looks at a following command name; --help and -h in first place print
    // the general text whatever comes after.
    if (first == "help" && argc > 2) {
      if (const cli::CommandHelp* c = cli::FindCommand(argv[2])) {
        cli::Out(cli::CommandText(*c));
        return 0;
      }
      return cli::Usage(std::string("unknown command '") + argv[2] + "'");
    }
    cli::Out(cli::UsageText());
    return 0;
  }
  if (first == "--version") {
    cli::Out("tessaline 0.1\n");
    return 0;
  }
  if (first == "--man") {
    // To standard output, or into the file named after it (the build writes the page so).
    if (argc > 2) {
      // Buffered text may reach the disk only at fclose, so its result counts as much as that of
      // fputs. errno is saved before the close, which could overwrite it, and the first failure is
      // the one reported.
      FILE* f = std::fopen(argv[2], "w");
      bool ok = f && std::fputs(cli::ManPage().c_str(), f) >= 0;
      int error = errno;
      if (f && std::fclose(f) != 0 && ok) ok = false, error = errno;
      if (!ok) {
        cli::Errf("tessaline: cannot write %s: %s\n", argv[2], std::strerror(error));
        return cli::kExitRefused;
      }
      return 0;
    }
    cli::Out(cli::ManPage());
    return 0;
  }
  const cli::CommandHelp* c = cli::FindCommand(first);
  if (!c) return cli::Usage("unknown command '" + first + "'");
  Args a;
  a.command = c->name;
  // Shifted by one so that the command's name sits where getopt_long expects the program's name.
  int r = Parse(argc - 1, argv + 1, *c, &a);
  if (r < 0) return 0;  // --help
  if (r) return r;
  // Done only for a font the user asked for, and only once the whole command line has parsed.
  if (a.fontGiven) cli::WarnIfFontMissing(a.settings.host);
  std::string cmd = c->name;
  // formats and batch --merge work without operands, so they are settled before the check below
  // that demands some.
  if (cmd == "formats") {
    if (!a.positional.empty()) return cli::Usage("formats takes no FILE");
    return cli::CmdFormats(a);
  }
  if (cmd == "batch" && !a.mergeDir.empty()) {
    if (!a.positional.empty() || !a.fromList.empty() || a.shardCount)
      return cli::Usage("batch --merge OUTDIR takes no inputs");
    return cli::CmdBatchMerge(a.mergeDir);
  }
  // With --from the inputs come from a list, so batch may then have no operands.
  const bool listed = cmd == "batch" && !a.fromList.empty();
  if (a.positional.empty() && !listed)
    return cli::Usage(cmd + " needs " + (cmd == "batch" ? "DIR (or --from LIST)" : "FILE"));
  if (cmd == "batch") return cli::CmdBatch(a);
  if (cmd == "identify") {
    cli::Inputs inputs;
    // A nonzero answer from Expand ends the command with that status. Otherwise the expanded names
    // replace the operands, and CmdIdentify gets them all in one call.
    if (int bad = inputs.Expand(a.positional, false)) return bad;
    a.positional = inputs.files;
    return cli::CmdIdentify(a);
  }
  return cli::EachFile(a);
}

}  // namespace

// Turns an exception into a message and kExitRefused, then settles standard output.
int main(int argc, char** argv) {
  // Nothing escapes as an abort: whatever a command throws ends it with one line.
  int status;
  // bad_alloc derives from std::exception, so its handler has to come first to be reached.
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    cli::Errf("tessaline: out of memory\n");
    status = cli::kExitRefused;
  } catch (const std::exception& e) {
    cli::Errf("tessaline: %s\n", e.what());
    status = cli::kExitRefused;
  } catch (...) {
    cli::Errf("tessaline: unexpected failure\n");
    status = cli::kExitRefused;
  }
  // Runs after failures too, so text printed before an exception is still flushed. A failed write
  // to standard output can turn a status of success into kExitRefused here.
  return cli::FinishOutput(status);
}
