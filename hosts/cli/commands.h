// The command-line tool's commands.
#pragma once

#include <string>
#include <vector>

#include "image_out.h"
#include "session.h"

namespace cli {

// The margin a PDF printer leaves on every side unless told otherwise.
constexpr int kDefaultMarginMm = 15;

struct Args {
  std::string command;
  Settings settings;
  std::vector<std::string> positional;
  std::string output;
  bool pages = false;  // render --pages
  bool wrap = false, runs = false, selection = false, json = false, matchCase = false, all = false,
       resume = false;
  int zoom = 0;
  std::vector<std::string> keys;
  std::string find, gotoWhere, paper = "a4", to;
  bool haveFind = false, haveGoto = false;
  int jobs = 0;
  double timeout = 20;
  long memoryMb = 2048;
  int shardIndex = -1, shardCount = 0;   // batch --shard K/N
  std::string fromList;                  // batch --from LIST ("-": standard input)
  std::string mergeDir;                  // batch --merge OUTDIR
  bool brief = false, mimeType = false;  // identify --brief, --mime-type
  bool noWait = false;                   // play --no-wait
  bool fontGiven = false;                // --font
  int marginMm = kDefaultMarginMm;       // print --margin
  std::string outDir;                    // --outdir, or -o naming a folder: one output a file
};

// The smallest address-space limit (batch --memory) accepted: every sample file converts the
// same under it as without a limit (the tool and its libraries alone map about 60 MB; 96 was
// enough for all of them), with room for the libraries to grow.
constexpr long kMinMemoryMb = 128;

// The files a command names: globs the shell left as they are expanded, "-" read from standard
// input into a private temporary file (removed with the Inputs).
struct Inputs {
  std::vector<std::string> files;
  std::string stdinCopy;  // the temporary file that holds standard input, or ""
  // Answers 0, or an exit status with the message printed.
  int Expand(const std::vector<std::string>& names, bool findText);
  ~Inputs();
};

// Runs a command that opens files (view, copy, render, print, info, find, play) on each file
// in turn; the outputs go into the output folder when there is one. Answers the worst status.
int EachFile(const Args& a);

int CmdView(const Args& a);
int CmdCopy(const Args& a);
int CmdRender(const Args& a);
int CmdPrint(const Args& a);
int CmdInfo(const Args& a);
int CmdIdentify(const Args& a);
int CmdFind(const Args& a);
int CmdPlay(const Args& a);
int CmdBatch(const Args& a);
int CmdFormats(const Args& a);

// The status of a batch child whose file is a picture asked for as text: an outcome of its own.
constexpr int kExitPicture = 4;

// One conversion as batch runs it (in a child process): text, png or pdf of `file` into `out`.
// Answers an exit status; `reason` gets the viewer's message or what went wrong.
int ConvertOne(const std::string& file, const std::string& to, const std::string& out,
               Settings settings, std::string* reason);

// A document (word processing, sheet, database, archive listing, hex) as a picture: its pages
// as the viewer prints them on A4 with the usual margin, at the screen's 96 dots an inch, one
// below the other with a grey gap between. At most kPagesImageMost pages: past them `*note`
// says that the rest is left out (the answer is still kExitOk). What batch --to png and
// render --pages write for a document.
constexpr int kPagesDpi = 96;
constexpr int kPagesImageMost = 10;
constexpr int kPagesGap = 8;
// The hex viewer prints nothing: its dump is one picture of every line instead, at most this
// high (about a thousand lines, 16 KB of the file).
constexpr int kHexImageMostHeight = 16384;
bool IsDocumentViewer(const std::string& className);
int WritePagesImage(Session& s, const std::string& path, ImageFormat format, std::string* why,
                    std::string* note);

// Prints a usage error and answers kExitUsage.
int Usage(const std::string& message);

}  // namespace cli
