// A directory of the test's own under /tmp, removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testenv {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tesstest") {
    std::string tmpl = "/tmp/" + prefix + ".XXXXXX";
    char* d = mkdtemp(tmpl.data());
    path_ = d ? d : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testenv
