// batch at archive scale: shards, file lists, the JSON summary and the merge of shards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"

namespace cli {

// --shard K/N: this run handles the files whose position in the sorted list of inputs is K
// modulo N.
struct Shard {
  int index = -1;  // K; -1: not sharded
  int count = 0;   // N
  bool on() const { return count > 0; }
};
bool ParseShard(const std::string& text, Shard* out);
// The folder of a shard's summaries under OUTDIR/shards/: "K-of-N".
std::string ShardFolder(const Shard& s);

// The paths of a file list, one a line ("-": standard input); blank lines are skipped.
bool ReadFileList(const std::string& list, std::vector<std::string>* files, std::string* error);
// Where the output of a listed file goes: its path mirrored under `outRoot`, plus `ext`.
std::string ListedOutputPath(const std::string& outRoot, const std::string& file,
                             const std::string& ext);

// The SHA-256 of a file's bytes in lower-case hexadecimal; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// One file's line of summary.jsonl.
struct BatchRecord {
  std::string path;
  int64_t size = -1;  // -1: not a readable file
  std::string sha256;
  std::string format;
  std::string outcome;
  double seconds = 0;
  std::string reason;
  std::vector<std::string> outputs;
};
std::string BatchRecordJson(const BatchRecord& r);

// batch --merge OUTDIR: joins the shards' summaries; says which shards are missing or
// incomplete (exit 1 then).
int CmdBatchMerge(const std::string& outdir);

}  // namespace cli
