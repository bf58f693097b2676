// Runs a shell command and answers its exit status (-1 when it did not exit) and standard output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testenv {

struct CommandRun {
  int status;
  std::string out;
};

inline CommandRun RunCommand(const std::string& cmd) {
  CommandRun r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The tessaline tool with `args`, its messages dropped.
inline CommandRun RunTool(const std::string& tool, const std::string& args) {
  return RunCommand(tool + " " + args + " 2>/dev/null");
}

}  // namespace testenv
