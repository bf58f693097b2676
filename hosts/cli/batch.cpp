// batch: every file under the given directories converted in a child process of its own, with a
// time and memory limit, so that a file that crashes or hangs a viewer costs only itself. The
// outcome of each file is appended to OUTDIR/summary.tsv as it finishes, which is also what
// --resume reads to skip the files already done.
#include <fcntl.h>
#include <hostcore/detect.h>
#include <poll.h>
#include <signal.h>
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
#include <set>
#include <sstream>

#include "batch_scale.h"
#include "commands.h"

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
  bool timedOut = false;
};

const char* kOutcomes[] = {"done", "refused", "no-viewer", "crashed", "timeout"};
enum Outcome { kDone, kRefused, kNoViewer, kCrashed, kTimeout, kOutcomeCount };

std::string Clean(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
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
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  std::string reason;
  int status = ConvertOne(item.file, a.to, item.output, a.settings, &reason);
  if (reason.size() > 2000) reason.resize(2000);
  ssize_t ignored = write(pipeFd, reason.data(), reason.size());
  (void)ignored;
  _exit(status);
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

void Progress(size_t finished, size_t total, const int* counts) {
  int width = 30;
  int filled = total ? static_cast<int>(finished * width / total) : width;
  std::fprintf(stderr,
               "\r[%s%s] %zu/%zu  done %d  refused %d  no-viewer %d  crashed %d  "
               "timeout %d ",
               std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(), finished,
               total, counts[kDone], counts[kRefused], counts[kNoViewer], counts[kCrashed],
               counts[kTimeout]);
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
    std::fprintf(stderr, "tessaline: cannot make %s: %s\n", a.output.c_str(), ec.message().c_str());
    return kExitRefused;
  }
  std::string outRoot = fs::absolute(a.output).lexically_normal().string();

  // The files, in a stable order; outputs mirror each directory under OUTDIR/<its name>/.
  std::vector<Item> items;
  for (const auto& dirArg : a.positional) {
    fs::path dir = fs::absolute(dirArg).lexically_normal();
    if (!fs::exists(dir)) {
      std::fprintf(stderr, "tessaline: %s does not exist\n", dirArg.c_str());
      return kExitUsage;
    }
    std::vector<std::string> found;
    if (fs::is_regular_file(dir)) {
      found.push_back(dir.string());
    } else {
      for (auto it = fs::recursive_directory_iterator(
               dir, fs::directory_options::skip_permission_denied, ec);
           it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().string().rfind(outRoot, 0) != 0)
          found.push_back(it->path().string());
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
      std::fprintf(stderr, "tessaline: %s\n", error.c_str());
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
    std::fprintf(stderr, "tessaline: cannot make %s: %s\n", summaryDir.c_str(),
                 ec.message().c_str());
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
        already.insert(line.substr(0, tab));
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
  std::fflush(nullptr);

  while (next < todo.size() || !running.empty()) {
    while (next < todo.size() && static_cast<int>(running.size()) < jobs) {
      const Item& item = items[todo[next]];
      fs::create_directories(fs::path(item.output).parent_path(), ec);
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
        Child(item, a, fds[1]);
      }
      close(fds[1]);
      // Drain the reason as it comes so that a child never blocks on a full pipe.
      fcntl(fds[0], F_SETFL, O_NONBLOCK);
      running.push_back({pid, fds[0], todo[next], std::chrono::steady_clock::now()});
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
        o = code == kExitOk ? kDone : code == kExitNoViewer ? kNoViewer : kRefused;
        if (o == kRefused && reason.empty()) reason = "exit status " + std::to_string(code);
      }
      ++counts[o];
      totalSeconds += secs;
      ++finished;
      char sec[32];
      std::snprintf(sec, sizeof sec, "%.3f", secs);
      summary << items[it->item].file << '\t' << kOutcomes[o] << '\t' << sec << '\t'
              << Clean(reason) << '\n';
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
  if (bar) std::fprintf(stderr, "\n");
  double wall = Seconds(std::chrono::steady_clock::now() - begin);
  std::printf(
      "%zu files (%zu skipped as already done): done %d, refused %d, no viewer %d, "
      "crashed %d, timed out %d\n",
      items.size(), items.size() - todo.size(), counts[kDone], counts[kRefused], counts[kNoViewer],
      counts[kCrashed], counts[kTimeout]);
  if (finished)
    std::printf("time: %.2f s wall with %d jobs, %.1f ms per file in its process (mean)\n", wall,
                jobs, 1000.0 * totalSeconds / static_cast<double>(finished));
  std::printf("summary: %s\n", summaryPath.c_str());
  if (shard.on()) {
    // Every file of the shard has an outcome: --merge counts the shard complete.
    std::ofstream(summaryDir + "/complete") << items.size() << " files\n";
  }
  return counts[kDone] == static_cast<int>(finished) ? kExitOk : kExitRefused;
}

}  // namespace cli
