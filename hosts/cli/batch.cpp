// batch: every file under the given directories converted in a child process of its own, with a
// time and memory limit, so that a file that crashes or hangs a viewer costs only itself. The
// outcome of each file is appended to OUTDIR/summary.tsv as it finishes, which is also what
// --resume reads to skip the files already done.
#include <fcntl.h>
#include <hostcore/detect.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "batch_scale.h"
#include "commands.h"
#include "output.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

struct Item {
  std::string file;    // as found
  std::string output;  // where the conversion goes
};

struct Running {
  pid_t pid;
  int pipe;  // read end: the child's reason
  size_t item;
  std::chrono::steady_clock::time_point start;
  std::string temp;  // the child's temporary folder
  bool timedOut = false;
};

const char* kOutcomes[] = {"done", "refused", "no-viewer", "crashed", "timeout", "picture"};
enum Outcome { kDone, kRefused, kNoViewer, kCrashed, kTimeout, kPicture, kOutcomeCount };

// A field of summary.tsv: backslash, tab, line feed and carriage return written as \\, \t, \n
// and \r, so that every name keeps to its line and column.
std::string SummaryField(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SummaryFieldValue(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\\' && i + 1 < field.size()) {
      char n = field[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += c;
    }
  }
  return out;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

[[noreturn]] void Child(const Item& item, const Args& a, int pipeFd) {
  // Limits: the address space (skipped under AddressSanitizer, whose shadow memory needs far
  // more), processor time a little beyond the wall-clock timeout the parent enforces, no core.
#if !defined(__SANITIZE_ADDRESS__)
  rlimit as{static_cast<rlim_t>(a.memoryMb) << 20, static_cast<rlim_t>(a.memoryMb) << 20};
  setrlimit(RLIMIT_AS, &as);
#endif
  rlim_t cpu = static_cast<rlim_t>(a.timeout) + 2;
  rlimit c{cpu, cpu};
  setrlimit(RLIMIT_CPU, &c);
  rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);
  // The sanitizer build keeps standard error: its reports must be seen.
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    dup2(devnull, 1);
#if !defined(__SANITIZE_ADDRESS__)
    dup2(devnull, 2);
#endif
  }
  std::string reason;
  int status;
  try {
    status = ConvertOne(item.file, a.to, item.output, a.settings, &reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
    status = kExitRefused;
  } catch (const std::exception& e) {
    reason = e.what();
    status = kExitRefused;
  }
  if (reason.size() > 2000) reason.resize(2000);
  ssize_t ignored = write(pipeFd, reason.data(), reason.size());
  (void)ignored;
#if defined(__SANITIZE_ADDRESS__)
  // _exit skips the leak checker that a normal exit runs: run it here (a leak ends the child
  // with the sanitizer's exit code).
  __lsan_do_leak_check();
#endif
  _exit(status);
}

// Removes what a child that did not end by itself left of an output: its temporary files
// beside the target (".NAME.part-XXXXXX" and what a writer made from that name).
void RemovePartialOutput(const std::string& output) {
  fs::path target(output);
  std::string prefix = "." + target.filename().string().substr(0, 200) + ".part-";
  std::error_code ec;
  for (auto it = fs::directory_iterator(target.parent_path(), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) fs::remove(it->path(), ec);
  }
}

// Whether `inner` is `outer` or lies below it (both canonical).
bool Within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin(), o = outer.begin();
  for (; o != outer.end(); ++i, ++o)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

std::string ReadAllFd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// The terminal's width in columns (80 when it does not say).
int TerminalColumns(int fd) {
  winsize ws{};
  return ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
}

// The progress line: a bar when there is room for one, then the counts, never wider than the
// terminal.
std::string ProgressLine(size_t finished, size_t total, const int* counts, int columns) {
  char tail[160];
  std::snprintf(tail, sizeof tail,
                " %zu/%zu done %d picture %d refused %d no-viewer %d crashed %d timeout %d",
                finished, total, counts[kDone], counts[kPicture], counts[kRefused],
                counts[kNoViewer], counts[kCrashed], counts[kTimeout]);
  // One column is left free: a line that fills the last column wraps on some terminals.
  const int room = columns - 1 - static_cast<int>(std::strlen(tail)) - 2;
  std::string line;
  if (room >= 10) {
    const int width = std::min(room, 40);
    const int filled =
        total ? static_cast<int>(finished * static_cast<size_t>(width) / total) : width;
    line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
  }
  line += tail;
  if (static_cast<int>(line.size()) > columns - 1) line.resize(std::max(0, columns - 1));
  return line;
}

void Progress(size_t finished, size_t total, const int* counts) {
  // Cleared to the line's end, so that a shorter line leaves nothing of the one before.
  std::fprintf(stderr, "\r%s\x1b[K",
               ProgressLine(finished, total, counts, TerminalColumns(2)).c_str());
}

}  // namespace

int CmdBatch(const Args& a) {
  if (a.to != "text" && a.to != "png" && a.to != "pdf")
    return Usage("batch needs --to text|png|pdf");
  if (a.output.empty()) return Usage("batch needs -o OUTDIR");
  const char* ext = a.to == "text" ? ".txt" : a.to == "png" ? ".png" : ".pdf";
  std::error_code ec;
  fs::create_directories(a.output, ec);
  if (ec) {
    Errf("tessaline: cannot make %s: %s\n", a.output.c_str(), ec.message().c_str());
    return kExitRefused;
  }
  std::string outRoot = fs::absolute(a.output).lexically_normal().string();
  // Folders are compared by their real paths, links and ".." resolved.
  fs::path outReal = fs::canonical(outRoot, ec);
  if (ec) {
    Errf("tessaline: cannot use %s: %s\n", a.output.c_str(), ec.message().c_str());
    return kExitRefused;
  }

  // The files, in a stable order; outputs mirror each directory under OUTDIR/<its name>/.
  std::vector<Item> items;
  for (const auto& dirArg : a.positional) {
    fs::path dir = fs::absolute(dirArg).lexically_normal();
    if (!fs::exists(dir)) {
      Errf("tessaline: %s does not exist\n", dirArg.c_str());
      return kExitUsage;
    }
    if (!fs::is_regular_file(dir) && !fs::is_directory(dir)) {
      Errf("tessaline: %s: not a regular file or folder\n", dirArg.c_str());
      return kExitUsage;
    }
    std::vector<std::string> found;
    if (fs::is_regular_file(dir)) {
      found.push_back(dir.string());
    } else {
      // The outputs would land among the inputs and be taken as inputs themselves.
      if (Within(fs::canonical(dir, ec), outReal)) {
        Errf("tessaline: the folder %s is the output folder %s or inside it\n", dirArg.c_str(),
             a.output.c_str());
        return kExitUsage;
      }
      for (auto it = fs::recursive_directory_iterator(
               dir, fs::directory_options::skip_permission_denied, ec);
           it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
          std::error_code real;
          if (fs::canonical(it->path(), real) == outReal && !real) {
            Errf("tessaline: skipping %s: it is the output folder\n", it->path().c_str());
            it.disable_recursion_pending();
          }
          continue;
        }
        if (it->is_regular_file(ec)) found.push_back(it->path().string());
      }
    }
    std::sort(found.begin(), found.end());
    std::string base = fs::is_regular_file(dir) ? std::string() : dir.filename().string();
    for (const auto& f : found) {
      std::string rel = fs::is_regular_file(dir) ? fs::path(f).filename().string()
                                                 : fs::relative(f, dir).string();
      fs::path out = fs::path(outRoot) / base / (rel + ext);
      items.push_back({f, out.string()});
    }
  }
  if (!a.fromList.empty()) {
    std::vector<std::string> listed;
    std::string error;
    if (!ReadFileList(a.fromList, &listed, &error)) {
      Errf("tessaline: %s\n", error.c_str());
      return kExitUsage;
    }
    for (const auto& f : listed) items.push_back({f, ListedOutputPath(outRoot, f, ext)});
  }

  // One sorted list of inputs, so that every shard of a run agrees on each file's position.
  std::sort(items.begin(), items.end(),
            [](const Item& x, const Item& y) { return x.file < y.file; });
  items.erase(std::unique(items.begin(), items.end(),
                          [](const Item& x, const Item& y) { return x.file == y.file; }),
              items.end());
  const Shard shard{a.shardIndex, a.shardCount};
  if (shard.on()) {
    std::vector<Item> mine;
    for (size_t i = static_cast<size_t>(shard.index); i < items.size();
         i += static_cast<size_t>(shard.count))
      mine.push_back(items[i]);
    items.swap(mine);
  }
  // The summaries: OUTDIR/ for a whole run, OUTDIR/shards/K-of-N/ for one shard of it.
  const std::string summaryDir = shard.on() ? outRoot + "/shards/" + ShardFolder(shard) : outRoot;
  fs::create_directories(summaryDir, ec);
  if (ec) {
    Errf("tessaline: cannot make %s: %s\n", summaryDir.c_str(), ec.message().c_str());
    return kExitRefused;
  }
  fs::remove(summaryDir + "/complete", ec);

  std::string summaryPath = summaryDir + "/summary.tsv";
  std::set<std::string> already;
  if (a.resume) {
    std::ifstream in(summaryPath);
    std::string line;
    while (std::getline(in, line)) {
      auto tab = line.find('\t');
      if (tab != std::string::npos && line.compare(0, tab, "file") != 0)
        already.insert(SummaryFieldValue(line.substr(0, tab)));
    }
  }
  std::ofstream summary(summaryPath, a.resume ? std::ios::app : std::ios::trunc);
  if (!a.resume || already.empty()) summary << "file\tstatus\tseconds\treason\n";
  summary.flush();
  std::ofstream jsonl(summaryDir + "/summary.jsonl",
                      a.resume && !already.empty() ? std::ios::app : std::ios::trunc);

  std::vector<size_t> todo;
  for (size_t i = 0; i < items.size(); ++i)
    if (!already.count(items[i].file)) todo.push_back(i);

  int jobs = a.jobs > 0 ? a.jobs : std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  bool bar = isatty(2);
  int counts[kOutcomeCount] = {};
  double totalSeconds = 0;
  std::vector<Running> running;
  size_t next = 0, finished = 0;
  auto begin = std::chrono::steady_clock::now();
  // Each child's temporary files go into a folder of its own, removed when the child has ended
  // however it ended.
  const char* tmp = std::getenv("TMPDIR");
  std::string runTemp = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-batch-XXXXXX";
  if (!mkdtemp(runTemp.data())) runTemp.clear();
  size_t started = 0;
  std::fflush(nullptr);

  while (next < todo.size() || !running.empty()) {
    while (next < todo.size() && static_cast<int>(running.size()) < jobs) {
      const Item& item = items[todo[next]];
      fs::create_directories(fs::path(item.output).parent_path(), ec);
      std::string temp;
      if (!runTemp.empty()) {
        temp = runTemp + "/" + std::to_string(started++);
        if (!fs::create_directory(temp, ec)) temp.clear();
      }
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("tessaline: pipe");
        return kExitRefused;
      }
      pid_t pid = fork();
      if (pid < 0) {
        std::perror("tessaline: fork");
        close(fds[0]);
        close(fds[1]);
        return kExitRefused;
      }
      if (pid == 0) {
        close(fds[0]);
        if (!temp.empty()) setenv("TMPDIR", temp.c_str(), 1);
        Child(item, a, fds[1]);
      }
      close(fds[1]);
      // Drain the reason as it comes so that a child never blocks on a full pipe.
      fcntl(fds[0], F_SETFL, O_NONBLOCK);
      running.push_back({pid, fds[0], todo[next], std::chrono::steady_clock::now(), temp});
      ++next;
    }
    // Wait a little for a child to end; stop those past their time.
    std::vector<pollfd> pfds;
    for (const auto& r : running) pfds.push_back({r.pipe, POLLIN, 0});
    poll(pfds.data(), pfds.size(), 20);
    auto now = std::chrono::steady_clock::now();
    for (auto it = running.begin(); it != running.end();) {
      if (!it->timedOut && Seconds(now - it->start) > a.timeout) {
        kill(it->pid, SIGKILL);
        it->timedOut = true;
      }
      int status = 0;
      pid_t done = waitpid(it->pid, &status, WNOHANG);
      if (done != it->pid) {
        ++it;
        continue;
      }
      fcntl(it->pipe, F_SETFL, 0);
      std::string reason = ReadAllFd(it->pipe);
      close(it->pipe);
      double secs = Seconds(std::chrono::steady_clock::now() - it->start);
      Outcome o;
      if (it->timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        o = kTimeout;
        reason = "stopped after " + std::to_string(static_cast<int>(a.timeout)) + " s";
      } else if (WIFSIGNALED(status)) {
        o = kCrashed;
        reason = std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")";
      } else {
        int code = WEXITSTATUS(status);
        // Any status but the tool's own is the runtime ending the child (a sanitizer's report).
        o = code == kExitOk                              ? kDone
            : code == kExitPicture                       ? kPicture
            : code == kExitNoViewer                      ? kNoViewer
            : code == kExitRefused || code == kExitUsage ? kRefused
                                                         : kCrashed;
        if (o == kCrashed || (o == kRefused && reason.empty()))
          reason = "exit status " + std::to_string(code);
      }
      if (o == kTimeout || o == kCrashed) RemovePartialOutput(items[it->item].output);
      if (!it->temp.empty()) fs::remove_all(it->temp, ec);
      ++counts[o];
      totalSeconds += secs;
      ++finished;
      char sec[32];
      std::snprintf(sec, sizeof sec, "%.3f", secs);
      summary << SummaryField(items[it->item].file) << '\t' << kOutcomes[o] << '\t' << sec << '\t'
              << SummaryField(reason) << '\n';
      summary.flush();
      BatchRecord rec;
      rec.path = items[it->item].file;
      rec.size = fs::is_regular_file(rec.path, ec)
                     ? static_cast<int64_t>(fs::file_size(rec.path, ec))
                     : -1;
      if (rec.size >= 0) {
        rec.sha256 = Sha256OfFile(rec.path);
        rec.format = hostcore::DetectFile(rec.path).format;
      }
      rec.outcome = kOutcomes[o];
      rec.seconds = secs;
      rec.reason = reason;
      if (o == kDone && fs::exists(items[it->item].output, ec))
        rec.outputs.push_back(items[it->item].output);
      jsonl << BatchRecordJson(rec) << '\n';
      jsonl.flush();
      if (bar) Progress(finished, todo.size(), counts);
      it = running.erase(it);
    }
  }
  if (!runTemp.empty()) fs::remove_all(runTemp, ec);
  if (bar) std::fprintf(stderr, "\n");
  double wall = Seconds(std::chrono::steady_clock::now() - begin);
  Outf(
      "%zu file%s (%zu skipped as already done): done %d, pictures %d, refused %d, "
      "no viewer %d, crashed %d, timed out %d\n",
      items.size(), items.size() == 1 ? "" : "s", items.size() - todo.size(), counts[kDone],
      counts[kPicture], counts[kRefused], counts[kNoViewer], counts[kCrashed], counts[kTimeout]);
  if (finished)
    Outf("time: %.2f s wall with %d jobs, %.1f ms per file in its process (mean)\n", wall, jobs,
         1000.0 * totalSeconds / static_cast<double>(finished));
  Outf("summary: %s\n", summaryPath.c_str());
  if (shard.on()) {
    // Every file of the shard has an outcome: --merge counts the shard complete.
    std::ofstream(summaryDir + "/complete") << items.size() << " files\n";
  }
  return counts[kDone] + counts[kPicture] == static_cast<int>(finished) ? kExitOk : kExitRefused;
}

}  // namespace cli
