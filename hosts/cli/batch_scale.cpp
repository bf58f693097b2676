// batch at archive scale: a run split into shards that a cluster scheduler's job array runs on
// many machines (--shard K/N), file lists made by a site's own inventory tools (--from LIST),
// the machine-readable summary (summary.jsonl), and joining the shards' summaries (--merge).
//
// A sharded run writes its outputs into the same tree an unsharded run would (the shards' files
// are disjoint), and its summaries into OUTDIR/shards/K-of-N/, where a file "complete" appears
// when the shard has handled all of its files. --merge joins those into OUTDIR/summary.tsv and
// OUTDIR/summary.jsonl.
#include "batch_scale.h"

#include <dlfcn.h>
#include <nettle/sha2.h>
#include <nettle/version.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "output.h"

namespace fs = std::filesystem;

namespace cli {

bool ParseShard(const std::string& text, Shard* out) {
  unsigned k = 0, n = 0;
  char slash = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%u%c%u%c", &k, &slash, &n, &extra) != 3 || slash != '/' ||
      n == 0 || n > 100000 || k >= n)
    return false;
  out->index = static_cast<int>(k);
  out->count = static_cast<int>(n);
  return true;
}

std::string ShardFolder(const Shard& s) {
  return std::to_string(s.index) + "-of-" + std::to_string(s.count);
}

bool ReadFileList(const std::string& list, std::vector<std::string>* files, std::string* error) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (list != "-") {
    file.open(list, std::ios::binary);
    if (!file) {
      *error = "cannot read the file list " + list + ": " + std::strerror(errno);
      return false;
    }
    in = &file;
  }
  std::string line;
  while (std::getline(*in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) files->push_back(line);
  }
  if (in->bad()) {
    *error = "cannot read the file list " + list;
    return false;
  }
  return true;
}

std::string ListedOutputPath(const std::string& outRoot, const std::string& file,
                             const std::string& ext) {
  // The listed path mirrored under OUTDIR: an absolute path loses its leading '/', and a ".."
  // component becomes "__" so that nothing lands outside OUTDIR.
  fs::path rel;
  for (const fs::path& part : fs::path(file).lexically_normal().relative_path())
    rel /= part == ".." ? fs::path("__") : part;
  return (fs::path(outRoot) / rel).string() + ext;
}

namespace {

// libnettle is loaded when the first digest is asked for: only batch runs pay for mapping it.
// Nettle 3.6 and later keep the ABI of soname 8.
#if NETTLE_VERSION_MAJOR != 3 || NETTLE_VERSION_MINOR < 6
#error "libnettle.so.8 is nettle 3.6 or later"
#endif
struct Sha256Calls {
  decltype(&nettle_sha256_init) init = nullptr;
  decltype(&nettle_sha256_update) update = nullptr;
  decltype(&nettle_sha256_digest) digest = nullptr;
};

// The calls, or nullptr when libnettle cannot be loaded (the digest is then left out).
const Sha256Calls* Sha256() {
  static const Sha256Calls* calls = []() -> const Sha256Calls* {
    void* lib = ::dlopen("libnettle.so.8", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      Errf("tessaline: no SHA-256 digests: %s\n", ::dlerror());
      return nullptr;
    }
    static Sha256Calls c;
    c.init = reinterpret_cast<decltype(c.init)>(::dlsym(lib, "nettle_sha256_init"));
    c.update = reinterpret_cast<decltype(c.update)>(::dlsym(lib, "nettle_sha256_update"));
    c.digest = reinterpret_cast<decltype(c.digest)>(::dlsym(lib, "nettle_sha256_digest"));
    if (c.init == nullptr || c.update == nullptr || c.digest == nullptr) {
      Errf("tessaline: no SHA-256 digests: libnettle.so.8 lacks the SHA-256 calls\n");
      return nullptr;
    }
    return &c;
  }();
  return calls;
}

}  // namespace

std::string Sha256OfFile(const std::string& path) {
  const Sha256Calls* sha = Sha256();
  if (sha == nullptr) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  sha256_ctx ctx;
  sha->init(&ctx);
  static thread_local char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    std::streamsize n = in.gcount();
    if (n > 0) sha->update(&ctx, static_cast<size_t>(n), reinterpret_cast<uint8_t*>(buf));
  }
  if (in.bad()) return {};
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha->digest(&ctx, sizeof digest, digest);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string BatchRecordJson(const BatchRecord& r) {
  std::ostringstream o;
  o << "{\"path\":" << JsonString(r.path);
  if (!ValidUtf8(r.path)) {
    static const char hex[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : r.path) {
      h += hex[c >> 4];
      h += hex[c & 15];
    }
    o << ",\"path_hex\":\"" << h << "\"";
  }
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.3f", r.seconds);
  o << ",\"size\":" << (r.size < 0 ? std::string("null") : std::to_string(r.size))
    << ",\"sha256\":" << (r.sha256.empty() ? std::string("null") : JsonString(r.sha256))
    << ",\"format\":" << JsonString(r.format) << ",\"outcome\":" << JsonString(r.outcome)
    << ",\"seconds\":" << secs << ",\"reason\":" << JsonString(r.reason) << ",\"outputs\":[";
  for (size_t i = 0; i < r.outputs.size(); ++i) o << (i ? "," : "") << JsonString(r.outputs[i]);
  o << "]}";
  return o.str();
}

namespace {

// The lines of a summary file, the header of a TSV left out.
std::vector<std::string> SummaryLines(const fs::path& file, bool tsv) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (tsv && first && line.rfind("file\t", 0) == 0) {
      first = false;
      continue;
    }
    first = false;
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

int CmdBatchMerge(const std::string& outdir) {
  const fs::path shards = fs::path(outdir) / "shards";
  std::error_code ec;
  if (!fs::is_directory(shards, ec)) {
    Errf("tessaline: %s holds no shards (no %s folder)\n", outdir.c_str(), shards.c_str());
    return kExitRefused;
  }
  // The shard folders, "K-of-N"; every shard of one run has the same N.
  std::map<int, fs::path> found;
  std::set<int> counts;
  for (const auto& e : fs::directory_iterator(shards, ec)) {
    Shard s;
    std::string name = e.path().filename().string();
    auto of = name.find("-of-");
    if (!e.is_directory() || of == std::string::npos ||
        !ParseShard(name.substr(0, of) + "/" + name.substr(of + 4), &s))
      continue;
    counts.insert(s.count);
    found[s.index] = e.path();
  }
  if (counts.empty()) {
    Errf("tessaline: %s holds no shard folders\n", shards.c_str());
    return kExitRefused;
  }
  if (counts.size() > 1) {
    Errf("tessaline: %s holds shards of runs split in different ways\n", shards.c_str());
    return kExitRefused;
  }
  const int n = *counts.begin();
  std::vector<int> missing, incomplete;
  std::vector<std::string> tsv, jsonl;
  for (int k = 0; k < n; ++k) {
    auto it = found.find(k);
    if (it == found.end()) {
      missing.push_back(k);
      continue;
    }
    if (!fs::exists(it->second / "complete", ec)) incomplete.push_back(k);
    for (auto& l : SummaryLines(it->second / "summary.tsv", true)) tsv.push_back(std::move(l));
    for (auto& l : SummaryLines(it->second / "summary.jsonl", false)) jsonl.push_back(std::move(l));
  }
  std::sort(tsv.begin(), tsv.end());
  std::sort(jsonl.begin(), jsonl.end());
  auto write = [&](const fs::path& path, const std::string& header,
                   const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header;
    for (const auto& l : lines) out << l << '\n';
    out.close();
    if (!out) {
      Errf("tessaline: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
    return true;
  };
  if (!write(fs::path(outdir) / "summary.tsv", "file\tstatus\tseconds\treason\n", tsv) ||
      !write(fs::path(outdir) / "summary.jsonl", "", jsonl))
    return kExitRefused;
  auto list = [](const std::vector<int>& v) {
    std::string s;
    for (int k : v) s += (s.empty() ? "" : ", ") + std::to_string(k);
    return s;
  };
  Outf("merged %d of %d shard%s: %zu file%s\n", n - static_cast<int>(missing.size()), n,
       n == 1 ? "" : "s", jsonl.size(), jsonl.size() == 1 ? "" : "s");
  if (!missing.empty()) Outf("missing shards: %s\n", list(missing).c_str());
  if (!incomplete.empty()) Outf("incomplete shards: %s\n", list(incomplete).c_str());
  Outf("summary: %s\n", (fs::path(outdir) / "summary.tsv").c_str());
  return missing.empty() && incomplete.empty() ? kExitOk : kExitRefused;
}

}  // namespace cli
