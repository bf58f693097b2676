// The help texts of the command-line tool, one table for `--help` and the manual page.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct OptionHelp {
  const char* flags;  // "-o, --output=OUT"
  const char* text;
};

// The common options a command takes (an option that would do nothing is not offered).
enum CommonOption : unsigned {
  kTakesType = 1,
  kTakesFont = 2,  // --font and --font-size
  kTakesPage = 4,
  kTakesAll = kTakesType | kTakesFont | kTakesPage,
};

struct CommandHelp {
  const char* name;
  const char* synopsis;  // after "tessaline "
  const char* summary;   // one line
  const char* details;   // a paragraph, or ""
  std::vector<OptionHelp> options;
  unsigned common = kTakesAll;  // CommonOption bits
};

const std::vector<CommandHelp>& Commands();
const CommandHelp* FindCommand(const std::string& name);
// The options several commands take, and those of them one command takes (--help always).
const std::vector<OptionHelp>& CommonOptions();
std::vector<OptionHelp> CommonOptionsFor(const CommandHelp& command);

std::string UsageText();                      // tessaline --help
std::string CommandText(const CommandHelp&);  // tessaline CMD --help
std::string ManPage();                        // roff, section 1

}  // namespace cli
