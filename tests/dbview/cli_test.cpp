// The tessaline tool on databases (through the tests' own reader, type 8): copy writes the field
// names above the records, info answers the record count, find and print reach the viewer.
#include <gtest/gtest.h>
#include <temp_dir.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "run_command.h"
#include "testenv.h"

namespace {

using ToolRun = testenv::CommandRun;

ToolRun Tool(const std::string& args) {
  return testenv::RunTool(TESSALINE_BIN, args);
}

class DbTool : public ::testing::Test {
 protected:
  // The records follow from the count alone: no field line gives a fixed text, so cell f of record
  // r reads "r<r>f<f>". The stream is a temporary, so the file is flushed and closed before the
  // path is returned. The count is also in the file name; a second call with the same count
  // overwrites the first file.
  std::string Db(int records) {
    std::string path = dir_.File("db" + std::to_string(records) + ".fdb");
    std::ofstream(path) << "FAKEDB 3 " << records << "\nName 12\nCity 10\nZip 6\n";
    return path;
  }
  testenv::TempDir dir_{"dbtool"};
};

}  // namespace

TEST_F(DbTool, CopyPutsTheFieldNamesAboveTheRecords) {
  const std::string db = Db(2);
  struct Case {
    const char* options;
    const char* text;
  } cases[] = {
      {"copy", "Name\tCity\tZip\nr0f0\tr0f1\tr0f2\nr1f0\tr1f1\tr1f2\n"},
      {"copy --crlf", "Name\tCity\tZip\r\nr0f0\tr0f1\tr0f2\r\nr1f0\tr1f1\tr1f2\r\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(std::string(c.options) + " --type 8 " + db);
    EXPECT_EQ(r.status, 0) << c.options;
    EXPECT_EQ(r.out, c.text) << c.options;
  }
}

// 40,000 is above 32,767, so a count passed through a signed 16-bit integer would show here.
TEST_F(DbTool, InfoCountsFortyThousandRecordsAndCopyHasThemAll) {
  const std::string db = Db(40000);
  ToolRun info = Tool("info --json --type 8 " + db);
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("\"records\":40000"), std::string::npos) << info.out;
  ToolRun copy = Tool("copy --type 8 " + db);
  size_t lines = 0;
  for (char ch : copy.out) lines += ch == '\n';
  // 40,000 records and one heading make 40,001, so the last record must end in a newline too.
  EXPECT_EQ(lines, 40001u);  // the heading line and every record
}

TEST_F(DbTool, FindRenderAndPrintReachTheViewer) {
  const std::string db = Db(50);
  ToolRun find = Tool("find --type 8 " + db + " r42f1");
  EXPECT_EQ(find.status, 0);
  EXPECT_NE(find.out.find("line 43"), std::string::npos) << find.out;
  EXPECT_NE(Tool("find --type 8 " + db + " nowhere").status, 0);
  EXPECT_EQ(Tool("render --type 8 --goto 45 -o " + dir_.File("g.png") + " " + db).status, 0);
  EXPECT_TRUE(std::ifstream(dir_.File("g.png")).good());
  EXPECT_EQ(Tool("print --type 8 -o " + dir_.File("p.pdf") + " " + db).status, 0);
  TESS_REQUIRE_TOOL("pdftotext", "poppler-utils");
  const std::string printed = testenv::RunCommand("pdftotext " + dir_.File("p.pdf") + " -").out;
  // r0f0 and r49f2 are the first and last cells of the 50 records, so both ends must be printed.
  for (const char* word : {"Name", "City", "Zip", "r0f0", "r49f2"})
    EXPECT_NE(printed.find(word), std::string::npos) << word << " in " << printed;
}
