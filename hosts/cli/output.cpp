/*
 * Carries the tool's text to its standard streams and builds output files beside their targets.
 * Text is formatted, then escaped where needed, and written. The first failed write to standard
 * output is kept in two globals until FinishOutput, which must come last, turns it into a message
 * and an exit status. An OutputFile goes through Begin, then Write, Append or an outside writer
 * using TempPath, then Commit; if it is destroyed before a successful Commit, its temporary file
 * is removed.
 */
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands.h"

namespace cli {

// The first byte gives the length and the top bits of the code point, and each following byte adds
// six more: C3 A9 starts with 3, then (3 << 6) | 0x29 is 0xE9. `min` is the smallest value that
// needs that length. `codePoint` is set only on success.
size_t Utf8Length(std::string_view text, unsigned* codePoint) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  unsigned c = p[0];
  size_t len;
  unsigned cp, min;
  if (c < 0x80) {
    *codePoint = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    // A continuation byte, or F8 and above, cannot start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and its missing bytes are not read.
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past the Unicode range, and
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *codePoint = cp;
  return len;
}

namespace {

// Formats twice, first to measure and then to fill. The measuring pass uses up its va_list, hence
// the copy. A formatting error gives an empty string, as empty output does.
std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // vsnprintf also writes a terminator, which the length it returned leaves out; the resize drops
  // it again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Set once by the first failure, so that later ones do not hide its cause.
bool gOutFailed = false;
int gOutErrno = 0;

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  auto hex = [&out](unsigned char b) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    out += buf;
  };
  for (size_t i = 0; i < n;) {
    unsigned cp = 0;
    size_t len = Utf8Length(text.substr(i), &cp);
    // Only one byte is passed over, so decoding resumes at the next and a valid character after a
    // stray byte survives.
    if (len == 0) {
      hex(p[i++]);
      continue;
    }
    bool control =
        (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    // Escapes go byte by byte: U+0085 comes out as \xc2\x85, not as its code point.
    for (size_t k = 0; k < len; ++k) {
      if (control)
        hex(p[i + k]);
      else
        out += static_cast<char>(p[i + k]);
    }
    i += len;
  }
  return out;
}

void OutRaw(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && !gOutFailed) {
    gOutFailed = true;
    gOutErrno = errno;
  }
}

void Out(std::string_view text) {
  // Asked once, at the first call, and kept for the rest of the run.
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  // Declared outside the block because `text` may point into it until the write below.
  std::string escaped;
  if (terminal) {
    escaped = Escaped(text);
    text = escaped;
  }
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && !gOutFailed) {
    gOutFailed = true;
    gOutErrno = errno;
  }
}

void Outf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  Out(text);
}

void Errf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  // Escaping comes after formatting, so file names and other arguments are covered as well.
  std::fputs(Escaped(text).c_str(), stderr);
}

// Buffered output may fail only now, at the flush. ferror catches a failure that no call here
// recorded; its errno is long gone, so EIO stands in.
int FinishOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 && !gOutFailed) {
    gOutFailed = true;
    gOutErrno = errno;
  }
  if (!gOutFailed && std::ferror(stdout)) {
    gOutFailed = true;
    gOutErrno = EIO;
  }
  if (!gOutFailed) return status;
  Errf("tessaline: cannot write standard output: %s\n",
       gOutErrno ? std::strerror(gOutErrno) : "write error");
  return kExitRefused;
}

// ---- Output files -----------------------------------------------------------------------------

OutputFile::~OutputFile() {
  // temp_ is empty until Begin has made the file, and committed_ means it has been renamed or
  // already removed.
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

// Settles the real path and the mode, then makes the temporary file. Commit relies on all three.
bool OutputFile::Begin(const std::string& target, const std::string& input, std::string* why) {
  target_ = target;
  auto fail = [&](const std::string& reason) {
    *why = "cannot write " + target + ": " + reason;
    return false;
  };
  if (target.empty()) return fail("no file name");
  if (target == "-") {
    // Standard output: the bytes are made in a private temporary file and written out whole
    // by Commit. A terminal gets no picture or PDF.
    if (isatty(STDOUT_FILENO) == 1) return fail("standard output is a terminal");
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkstemp replaces the X's in place, so `pattern` then holds
    // the real name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-out-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(std::strerror(errno));
    ::close(fd);
    temp_ = pattern;
    stdout_ = true;
    return true;
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail("it is a directory");
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // A file marked read-only stays so, also for a user the permissions would let through.
    if ((st.st_mode & 0222) == 0) return fail("it is read-only");
    if (::access(target.c_str(), W_OK) != 0) return fail(std::strerror(errno));
    struct stat in {};
    // Comparing device and inode finds the input under another spelling or hard link too.
    if (!input.empty() && ::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev &&
        in.st_ino == st.st_ino)
      return fail("it is the input file");
    // A link is followed: the file it names is the one replaced.
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return fail(std::strerror(errno));
    real_ = real;
    std::free(real);
    mode_ = st.st_mode & 07777;
  } else {
    // Only ENOENT means the target is absent. It also results from a link to nothing, which lstat
    // tells apart because it does not follow the link.
    if (errno != ENOENT) return fail(std::strerror(errno));
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0) return fail("it is a link to a missing file");
    real_ = target;
    // The mask can be read only by setting it, so it is put straight back. With 022 the new file
    // gets 0666 & ~022, that is 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
  }
  auto slash = real_.rfind('/');
  // "a.png" gives ".", "/a.png" gives "/" and "out/a.png" gives "out".
  std::string dir = slash == std::string::npos ? "." : real_.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? real_ : real_.substr(slash + 1);
  if (base.size() > 200) base.resize(200);  // room for the suffix within a name's limit
  // The file goes in the target's own directory because rename cannot cross file systems:
  // "out/a.png" is built as "out/.a.png.part-" and six characters.
  std::string pattern = dir + (dir == "/" ? "." : "/.") + base + ".part-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return fail(std::strerror(errno));
  // Recorded before fchmod, so the destructor removes the file if that fails.
  temp_ = pattern;
  bool ok = ::fchmod(fd, mode_) == 0;
  int error = errno;
  ::close(fd);
  if (!ok) return fail(std::strerror(error));
  return true;
}

bool OutputFile::Write(const std::string& bytes, std::string* why) {
  return Put(bytes, O_TRUNC, why);
}

bool OutputFile::Append(const std::string& bytes, std::string* why) {
  return Put(bytes, O_APPEND, why);
}

// Opens the file by name at each call, without O_CREAT, so a temporary file that has vanished is
// an error.
bool OutputFile::Put(const std::string& bytes, int how, std::string* why) {
  int fd = ::open(temp_.c_str(), O_WRONLY | how | O_CLOEXEC);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from `done`. An interrupted call
    // is repeated; a result of 0 counts as failure, or the loop might not end.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  int error = errno;
  // close can report a write that failed late, but it does not replace an earlier error.
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) *why = "cannot write " + target_ + ": " + std::strerror(error);
  return ok;
}

bool OutputFile::Commit(std::string* why) {
  if (stdout_) {
    std::ifstream in(temp_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
      *why = "cannot write standard output: " + std::string(std::strerror(errno));
      return false;
    }
    // A failure here is not in Commit's answer: it is remembered and changes the exit status in
    // FinishOutput.
    OutRaw(bytes.str());
    ::unlink(temp_.c_str());
    committed_ = true;
    return true;
  }
  // Checked again: the target may have changed while the output was made.
  struct stat st {};
  // An absent target passes, since lstat then fails. The mode is set before the rename, so the
  // target appears with its final permissions, and the rename swaps it in one step.
  if (::lstat(real_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *why = "cannot write " + target_ + ": " +
           (S_ISDIR(st.st_mode) ? "it is a directory" : "not a regular file");
    return false;
  }
  // The writer may have made the file afresh: it gets the mode meant for it.
  if (::chmod(temp_.c_str(), mode_) != 0 || ::rename(temp_.c_str(), real_.c_str()) != 0) {
    *why = "cannot write " + target_ + ": " + std::strerror(errno);
    // committed_ stays false, so the destructor still removes the temporary file.
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace cli
