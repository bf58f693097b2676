// A directory of the test's own under $TMPDIR (the test process's private folder; /tmp when
// unset), removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testenv {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tesstest") {
    const char* env = getenv("TMPDIR");
    base_ = env != nullptr && *env != '\0' ? env : "/tmp";
    std::string tmpl = base_ + "/" + prefix + ".XXXXXX";
    char* d = mkdtemp(tmpl.data());
    path_ = d ? d : base_;
  }
  ~TempDir() {
    std::error_code ec;
    if (path_ != base_) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string base_;
  std::string path_;
};

}  // namespace testenv
