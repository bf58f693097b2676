// The help texts of the command-line tool, one table for `--help` and the manual page.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct OptionHelp {
  const char* flags;  // "-o, --output=OUT"
  const char* text;
};

struct CommandHelp {
  const char* name;
  const char* synopsis;  // after "tessaline "
  const char* summary;   // one line
  const char* details;   // a paragraph, or ""
  std::vector<OptionHelp> options;
};

const std::vector<CommandHelp>& Commands();
const CommandHelp* FindCommand(const std::string& name);
// Options every command takes.
const std::vector<OptionHelp>& CommonOptions();

std::string UsageText();                      // tessaline --help
std::string CommandText(const CommandHelp&);  // tessaline CMD --help
std::string ManPage();                        // roff, section 1

}  // namespace cli
