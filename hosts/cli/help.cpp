/*
 * Keeps the tool's command and option descriptions in two static tables and turns them into three
 * texts: the general usage, one command's help and the manual page. FindCommand picks an entry by
 * the name the user typed, CommonOptionsFor narrows the shared options to those the entry takes,
 * and PutOptions lays options out in columns for a terminal. ManPage walks the same tables but
 * sends their strings through Roff, so the tables hold plain text without roff markup. The tables
 * are built on the first call and not changed afterwards, so pointers and references into them
 * stay good while the program runs.
 */
#include "help.h"

#include <hostcore/detect.h>

#include <sstream>

namespace cli {

namespace {

// Has no line feed at its end, because the usage text, the command help and the manual page each
// add their own. Outcomes peculiar to one command, such as play's 130 after Ctrl-C, stand in that
// command's details instead.
const char kExitStatus[] =
    "0 success; 1 the viewer refused the file or showed a message (the message goes to "
    "standard error); 2 usage error; 3 no viewer for the file's type.";

}  // namespace

// CommonOptionsFor decides from the words in flags which commands are shown a row, and a row that
// names none of --type, --font or --page goes to every command, as --help does. An option that
// only some commands take therefore needs a CommonOption bit and a test there as well as a row
// here.
const std::vector<OptionHelp>& CommonOptions() {
  static const std::vector<OptionHelp> options = {
      {"-t, --type=N",
       "Use file type code N (0..27) instead of detecting it; 1 shows any file "
       "in hexadecimal, 26 shows plain text in the OEM character set."},
      {"--font=FACE", "The font the viewers are given (default \"DejaVu Sans\")."},
      {"--page=N",
       "Show page N (a workbook's worksheet or a TIFF picture's page, from 0) before anything "
       "else; a page the file does not have is refused."},
      {"--font-size=PX", "Its height in pixels (default 16)."},
      {"-h, --help", "Show the command's help and exit."},
  };
  return options;
}

// Filters the shared table by the command's bits and keeps its order. For info, whose common is
// kTakesType | kTakesPage (1 | 4 = 5), the two font rows need bit 2; 5 & 2 is 0, so they drop out
// and --type, --page and --help remain. For formats and play, with common 0, only --help is left.
std::vector<OptionHelp> CommonOptionsFor(const CommandHelp& command) {
  std::vector<OptionHelp> out;
  for (const OptionHelp& o : CommonOptions()) {
    const std::string f = o.flags;
    // These are substring tests, so --font also matches --font-size and one bit covers both rows.
    // By the same rule a shared option named --pages would be taken for --page.
    unsigned needs = f.find("--type") != std::string::npos   ? unsigned{kTakesType}
                     : f.find("--font") != std::string::npos ? kTakesFont
                     : f.find("--page") != std::string::npos ? kTakesPage
                                                             : 0u;
    // A row that needs no bit must be let through first: needs & anything is 0 then, and the
    // second test alone would hide --help from every command.
    if (!needs || (command.common & needs)) out.push_back(o);
  }
  return out;
}

// The order of the entries is the order in the usage text and the manual page. An entry that
// leaves out its last field, as view and batch do, gets kTakesAll. Where there is nothing to add,
// details is "" and not null, as for print, because the readers look at its first character. A
// name may have at most 10 characters, the width UsageText pads to.
const std::vector<CommandHelp>& Commands() {
  static const std::vector<CommandHelp> commands = {
      {"view",
       "view [OPTIONS] FILE...",
       "Open FILE in its viewer and show the window as text.",
       "Opens the file as a host would and prints the text the viewer draws, line by line, "
       "screen after screen to the end of the document, and nothing else (what the file is: "
       "'tessaline info'). The desktop viewer (tessaline-desktop) shows the real window.",
       {{"--size=WxH", "The viewer window's size in pixels (default 800x600)."}}},
      {"copy",
       "copy [OPTIONS] FILE... [-o OUT | --outdir DIR]",
       "Select all, copy, and write what the clipboard holds.",
       "Text is written as UTF-8 with LF line ends, to standard output or OUT: the viewer's "
       "CF_UNICODETEXT when it copied characters beyond Windows-1252, else its CF_TEXT "
       "converted from Windows-1252. A picture (CF_BITMAP) is written "
       "to OUT as PNG. A plain-text file is read as UTF-8 or UTF-16 when it starts with a "
       "byte-order mark or its bytes are valid UTF-8, else as Windows-1252. \"text\" is "
       "another name for this command.",
       {{"-o, --output=OUT",
         "Write to OUT instead of standard output (needed for pictures, whose format OUT's "
         "extension names: .png, .jpg, .bmp, .tif or .ppm); a folder (DIR/) takes one file a "
         "FILE."},
        {"--outdir=DIR",
         "Write each FILE's copy into DIR, named after it (.txt for text, .png for a picture)."},
        {"--size=WxH", "The viewer window's size in pixels (default 800x600)."},
        {"--encoding=SET", "Read a plain-text file as cp1252, cp437 or utf-8 instead of guessing."},
        {"--crlf", "End the copied lines with CR LF, as the clipboard holds them."}}},
      {"render",
       "render [OPTIONS] FILE... -o OUT.png | --outdir DIR",
       "Save the viewer window as a host shows it, as PNG.",
       "The steps run in this order: open, word wrap, zoom, go to, find, keys. Then the whole "
       "window (border and scroll bars included) is saved, or with --pages the document's "
       "pages.",
       {{"-o, --output=OUT.png",
         "The picture to write (required): PNG, or JPEG, BMP, TIFF or PPM as the extension "
         "says (.jpg, .bmp, .tif, .ppm); a folder (DIR/) takes one FILE.png a FILE."},
        {"--outdir=DIR", "Write each FILE's picture into DIR as FILE.png."},
        {"--size=WxH", "The window's size in pixels (default 800x600)."},
        {"--zoom=N", "Zoom factor 1..5."},
        {"--wrap", "Turn word wrap on (word-processing viewer)."},
        {"--key=NAME", "Press a key, repeatable: up, down, left, right, pgup, pgdn, home, end."},
        {"--find=TEXT", "Find TEXT first (for hex files, TEXT is hex digits)."},
        {"--goto=OFFSET",
         "Go to a file offset (hex viewer), a line number from 1 (text and word "
         "processing), COL,ROW (spreadsheet) or a record number (database)."},
        {"--depth=BITS", "Screen depth: 1, 4, 8 or 24 (default 24)."},
        {"--runs",
         "Print every text run drawn on the final screen as one JSON line each "
         "(x, y in the client area, colours, text in UTF-8), top to bottom."},
        {"--pages",
         "Save the document's pages instead of the window, as they print on A4 with a 15 mm "
         "margin, at 96 dots an inch, one below the other (documents, sheets, databases, "
         "archive listings and hex; at most 10 pages, and a note says when there are more). "
         "This is what batch --to png writes for them."}}},
      {"print",
       "print [OPTIONS] FILE... -o OUT.pdf | --outdir DIR",
       "Print FILE through its viewer to a PDF.",
       "",
       {{"-o, --output=OUT.pdf", "The PDF to write (required); a folder (DIR/) takes FILE.pdf."},
        {"--outdir=DIR", "Write each FILE's PDF into DIR as FILE.pdf."},
        {"--selection", "Print through the viewer's selection path (after Select All)."},
        {"--paper=a4|letter", "Paper size (default a4)."},
        {"--margin=MM",
         "The margin left on every side, 0 to 50 millimetres (default 15, as batch's PDFs "
         "have it)."}}},
      {"info",
       "info [OPTIONS] FILE... [--json]",
       "Describe FILE: its type, how it was recognised, and what its viewer tells about it.",
       "What the viewer tells: the file length (hex), the record count (databases), the sheet "
       "extent and current page (worksheets), the page count, a sound's format.",
       {{"--json", "Print one JSON object (keys type, format, shown, opened, ...)."}},
       kTakesType | kTakesPage},
      {"identify",
       "identify [OPTIONS] FILE...",
       "Print the detected type of each FILE.",
       "The file's own bytes decide; the name's extension only settles what they leave open.",
       {{"--brief", "Print only what each file is (or, with --mime-type, its MIME type)."},
        {"--mime-type", "Print each file's MIME type."},
        {"--json", "Print a JSON array: path, type, format, description, MIME type, shown."}},
       kTakesType},
      {"formats",
       "formats [--json]",
       "List every format: its type code, name, MIME type, usual extensions, and whether this "
       "build shows it.",
       "Type codes are what --type takes.",
       {{"--json", "Print a JSON array instead of the table."}},
       0},
      {"find",
       "find [OPTIONS] FILE... TEXT [--case] [--all]",
       "Search FILE through its viewer and print where TEXT is.",
       "Prints the position of the match the viewer shows (a byte offset for hex, line and "
       "column of the copied text otherwise), or says that TEXT is not there (exit status 1). "
       "For hex files TEXT is hex digits. A viewer that cannot search (an archive listing, a "
       "picture, a sound) says so.",
       {{"--case", "Letter case must match."}, {"--all", "Print every match in turn."}},
       kTakesType | kTakesPage},
      {"play",
       "play [OPTIONS] FILE... [--no-wait]",
       "Play a WAV file through the sound viewer and wait until it has ended.",
       "Prints the sound's format (encoding, channels, rate, bits, duration) and, on a "
       "terminal, how far it has played. Ctrl-C stops the sound (exit status 130). A file that "
       "cannot be played (one that is not a sound too) exits with 1 and the reason; so does a "
       "machine with no audio output "
       "(\"no audio output\"). SDL chooses the output: SDL_AUDIODRIVER=disk writes the samples "
       "to the file SDL_DISKAUDIOFILE names instead.",
       {{"--no-wait",
         "Return as soon as the sound has started; it plays on to its end in the "
         "background."}},
       0},
      {"batch",
       "batch [OPTIONS] DIR...|--from LIST --to text|png|pdf -o OUTDIR | batch --merge OUTDIR",
       "Convert every file under the directories, one child process per file.",
       "Each file runs in its own process with a time and memory limit, so that one bad file "
       "cannot stop the run. A progress bar shows on a terminal. OUTDIR/summary.tsv lists every "
       "file with its outcome (done, picture: a picture asked for as text, refused, no-viewer, "
       "crashed, timeout), the reason and the "
       "time taken (a backslash, tab, line feed or carriage return in a name or reason is "
       "written \\\\, \\t, \\n or \\r); --resume skips the files it already lists. An output "
       "folder inside an input folder is skipped; one that is an input or holds one is refused. "
       "OUTDIR/summary.jsonl holds one "
       "JSON object a file (path, size, sha256, format, outcome, seconds, reason, outputs). "
       "A run too large for one machine is split with --shard K/N, one shard a task of a "
       "cluster scheduler's job array (scripts/slurm/), and joined with --merge.",
       {{"--to=FORMAT",
         "text, png or pdf; png writes a picture or metafile at its own size, a document, "
         "sheet, database, archive listing or hex dump as its pages (render --pages: at most "
         "10, the reason column says when there are more), anything else as its window shows "
         "it."},
        {"-o, --output=OUTDIR", "Where the outputs and the summary go."},
        {"-j, --jobs=N", "Files converted at once (default: the number of processors)."},
        {"--timeout=S", "Seconds per file before it is stopped (default 20)."},
        {"--memory=MB", "Address-space limit per file in megabytes, at least 128 (default 2048)."},
        {"--resume", "Continue a run: skip files already in OUTDIR/summary.tsv (per shard)."},
        {"--shard=K/N",
         "Handle only the files whose position in the sorted inputs is K modulo N; the "
         "summaries go to OUTDIR/shards/K-of-N/."},
        {"--from=LIST", "Read the input paths from LIST, one a line ('-': standard input)."},
        {"--merge=OUTDIR",
         "Join the shards' summaries into OUTDIR/summary.tsv and summary.jsonl and say which "
         "shards are missing or incomplete."}}},
  };
  return commands;
}

// Compares the whole name, case included; abbreviations are not accepted. The answer points into
// the static table, so the caller must not free it, and it is null for an unknown name.
const CommandHelp* FindCommand(const std::string& name) {
  // The alias is replaced before the search because the table has no entry called text. Help asked
  // for under that name thus shows copy's synopsis and options.
  std::string n = name == "text" ? "copy" : name;
  for (const auto& c : Commands())
    if (n == c.name) return &c;
  return nullptr;
}

namespace {

// Writes the flags from column 2 and the text from column 26, one option after another. The texts
// are not wrapped, so a long one runs on as a single line.
void PutOptions(std::ostringstream& out, const std::vector<OptionHelp>& options) {
  for (const auto& o : options) {
    std::string f = o.flags;
    out << "  " << f;
    // Flags of up to 21 characters share the line with their text: --json has 6 and gets 18
    // spaces, which with the indent of 2 makes 26. Longer flags stand alone and the text starts on
    // the next line at the same column. The limit also keeps 24 - f.size() from wrapping round,
    // since the size is unsigned.
    if (f.size() < 22)
      out << std::string(24 - f.size(), ' ');
    else
      out << "\n" << std::string(26, ' ');
    out << o.text << "\n";
  }
}

// Escapes roff's special characters at the start of a line and backslashes.
std::string Roff(const std::string& s) {
  std::string out;
  // A bare hyphen may be typeset as a typographic hyphen, which no longer works when an option is
  // copied from the page; \- gives the minus sign that can be typed. So --json becomes \-\-json.
  for (char c : s) {
    // Roff reads a backslash as the start of an escape, and \e prints one. The batch details
    // contain a literal \t, for instance, which goes out as \et and shows as \t again.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // A line that starts with a dot or an apostrophe is a roff request and would vanish from the
  // page. \& prints nothing but moves the character off the line's start: .png becomes \&.png.
  // Only the first character of the string is looked at, so a text with line feeds inside would
  // have its later lines unguarded.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

// The first line of a command's description comes from the table, so a new entry in Commands()
// appears here without further work; only the rows written out below have to be kept up by hand.
std::string UsageText() {
  std::ostringstream out;
  out << "Usage: tessaline COMMAND [OPTIONS] ARGS...\n"
         "Views old documents, worksheets, databases, archives, pictures, metafiles and sounds "
         "through the Tessaline viewers. FILE may be several files or a pattern such as "
         "'*.wpd'; '-' reads standard input, -o - writes standard output.\n\nCommands:\n";
  for (const auto& c : Commands()) {
    std::string n = c.name;
    // The summaries line up at column 12, as 2 + 10. A name longer than 10 characters would make
    // the unsigned difference wrap to a huge count and the string constructor throw; identify,
    // with 8, gets 2 spaces.
    out << "  " << n << std::string(10 - n.size(), ' ') << c.summary << "\n";
  }
  // FindCommand knows this alias but the table does not, so its row is written by hand with the
  // same 12-column layout.
  out << "  text      Another name for copy.\n"
         "\nOptions most commands take (each command's --help lists its own):\n";
  PutOptions(out, CommonOptions());
  // These two belong to the tool and not to a command. In CommonOptions they would match no bit
  // and so turn up in every command's help. Their spacing follows PutOptions' column 26 by hand.
  out << "  --version               Print the version and exit.\n"
         "  --man                   Print the manual page (roff) and exit.\n"
         "\nRun 'tessaline COMMAND --help' for a command's options.\n"
         "Exit status: "
      << kExitStatus << "\n";
  return out.str();
}

// Prints the command's own options first and the shared ones it takes after them.
std::string CommandText(const CommandHelp& c) {
  std::ostringstream out;
  out << "Usage: tessaline " << c.synopsis << "\n" << c.summary << "\n";
  // Tests for an empty string, not for null: without it print, whose details are "", would get two
  // blank lines.
  if (*c.details) out << "\n" << c.details << "\n";
  if (!c.options.empty()) {
    out << "\nOptions:\n";
    PutOptions(out, c.options);
  }
  // The heading needs no test for an empty list, because --help passes the filter for every
  // command.
  out << "\nCommon options:\n";
  PutOptions(out, CommonOptionsFor(c));
  out << "\nExit status: " << kExitStatus << "\n";
  return out.str();
}

// Builds the page as roff source. Table strings go through Roff, while the literals here are
// already roff and must not, or their own \- and \fB would be printed as text.
std::string ManPage() {
  std::ostringstream out;
  out << ".TH TESSALINE 1 \"\" \"Tessaline\" \"User Commands\"\n"
         ".SH NAME\ntessaline \\- view old documents, worksheets, databases, archives, "
         "pictures, metafiles and sounds\n"
         ".SH SYNOPSIS\n";
  // Without .br roff would fill the synopses of all commands into one running paragraph.
  for (const auto& c : Commands()) out << ".B tessaline\n" << Roff(c.synopsis) << "\n.br\n";
  out << ".SH DESCRIPTION\n"
         "Tessaline decides the type of a file from its bytes, loads the viewer library that "
         "shows the type, and drives it as a host program: open, select, copy, find, print, "
         "render.\n"
         ".SH COMMANDS\n";
  for (const auto& c : Commands()) {
    out << ".SS " << Roff(c.name) << "\n" << Roff(c.summary) << "\n";
    if (*c.details) out << ".PP\n" << Roff(c.details) << "\n";
    // .TP takes the next line as the tag and what follows as its indented body, so the flags have
    // to stay on the single .B line and the text has to begin a new one.
    for (const auto& o : c.options)
      out << ".TP\n.B " << Roff(o.flags) << "\n" << Roff(o.text) << "\n";
  }
  out << ".SH FORMATS\n"
         "The formats tessaline knows, by type code (what \\fB\\-\\-type\\fR takes), name, usual "
         "extensions and MIME type; \\fBtessaline formats\\fR tells which of them this build "
         "shows.\n";
  // This list comes from the detection library's own table, so the page follows it when a format
  // is added there.
  for (const hostcore::FormatInfo& f : hostcore::Formats()) {
    out << ".TP\n.B " << f.type << " " << Roff(f.format) << "\n" << Roff(f.description);
    // The extensions are optional: an empty string leaves out the brackets. Should they begin with
    // a dot, the \& that Roff adds here in mid-line does not show.
    if (*f.extensions) out << " (" << Roff(f.extensions) << ")";
    out << ", " << Roff(f.mimeType) << "\n";
  }
  out << ".SH COMMON OPTIONS\n";
  // The whole shared table is written once, without CommonOptionsFor's filter, instead of being
  // repeated under each command.
  for (const auto& o : CommonOptions())
    out << ".TP\n.B " << Roff(o.flags) << "\n" << Roff(o.text) << "\n";
  out << ".SH EXIT STATUS\n"
      << Roff(kExitStatus) << "\n"
      << ".SH ENVIRONMENT\n.TP\n.B TESS_LIBDIR\nThe directory of the viewer libraries.\n"
         ".TP\n.B TESS_PROFILE\nThe profile file the viewers read (section intl).\n"
         ".SH SEE ALSO\n.BR tessaline\\-desktop (1)\n";
  return out.str();
}

}  // namespace cli
