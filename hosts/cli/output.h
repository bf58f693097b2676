// What the command-line tool writes: lines on standard output and messages on standard error
// with control characters made visible, every write to standard output checked, and output
// files that replace their target only once they are complete.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The length of the valid UTF-8 sequence that starts `text` (its code point in `codePoint`), or
// 0 when it does not start with one.
size_t Utf8Length(std::string_view text, unsigned* codePoint);

// `text` with every control character shown as \xNN: C0 other than TAB and LF, DEL, the C1
// range (U+0080..U+009F) and every byte that is not part of valid UTF-8.
std::string Escaped(std::string_view text);

// Writes to standard output, escaped when it is a terminal. A failed write is remembered and
// reported by FinishOutput.
void Out(std::string_view text);
void Outf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes bytes to standard output as they are (a picture or PDF asked for with -o -).
void OutRaw(std::string_view bytes);
// A message on standard error, always escaped ("tessaline: " is not added).
void Errf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output and answers `status`, or kExitRefused with the reason on standard
// error when a write to it failed.
int FinishOutput(int status);

// A file written beside its target under a temporary name and renamed over it when complete.
// The target must be absent or a regular file the user may write (a link is followed to the
// file it names); a directory, device, FIFO or socket is refused, and so is the input itself
// (the same device and inode). "-" is standard output, written whole by Commit. Until Commit
// nothing of the target is touched; a destroyed, uncommitted output removes its temporary file.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks `target` against `input` (empty: none) and makes the temporary file. False with the
  // reason in `why`.
  bool Begin(const std::string& target, const std::string& input, std::string* why);
  // Where the writer puts the bytes.
  const std::string& TempPath() const { return temp_; }
  // Writes `bytes` into the temporary file (what it held before is replaced).
  bool Write(const std::string& bytes, std::string* why);
  // Adds `bytes` after what the temporary file holds.
  bool Append(const std::string& bytes, std::string* why);
  // Renames the temporary file over the target (checked again first).
  bool Commit(std::string* why);

 private:
  bool Put(const std::string& bytes, int how, std::string* why);
  std::string target_, real_, temp_;
  unsigned int mode_ = 0;
  bool committed_ = false;
  bool stdout_ = false;  // the target is standard output ("-")
};

}  // namespace cli
