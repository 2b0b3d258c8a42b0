// The header of the start screen: each centred line where its length puts
// it, and a line too long for its room overwritten from column 60.

#include "run/start_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "run/run_fixture.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"

namespace tamrix {
namespace {

struct HeaderCase {
  ConfigFields config;
  int row;
  int column;  // where the centred line starts
};

TEST_F(RunTest, HeaderColumns) {
  const std::vector<HeaderCase> cases = {
      {{.bbs_name = std::string(20, 'N')}, 2, 8},
      {{.bbs_name = std::string(21, 'N')}, 2, 8},
      // A name this long runs over the length byte of file_db_dir, at 96.
      {{.bbs_name = std::string(35, 'N'), .file_db_dir = ""}, 2, 1},
      {{.bbs_name = ""}, 2, 18},
      {{.sysop_first_name = "Anna", .sysop_last_name = "Leeson"}, 4, 20},  // 11 characters
      {{.running_since = "", .field1020 = ""}, 3, 22},
  };
  for (const HeaderCase& c : cases) {
    MemoryBbs other(ConfigBytes(c.config), "", "");
    other.Run();
    const Console& con = other.console;
    int first = con.CellAt(c.row, 1).code != ' ' ? 1 : 3;
    while (first < 79 && con.CellAt(c.row, first).code == ' ') ++first;
    EXPECT_EQ(first, c.column) << "row " << c.row;
    EXPECT_EQ(con.CellAt(c.row, first).attribute, ColourAttribute(15, 0));
  }
}

TEST_F(RunTest, LongCentredLineIsOverwrittenFromColumn60) {
  // The version text runs on over the (empty) first name, whose length
  // byte at 7 then stands in it as a NUL.
  files.Put(kConfigPath, ConfigBytes({.bbs_version = "3.90 beta release",
                                      .sysop_first_name = "",
                                      .bbs_name = std::string(35, 'N'),
                                      .file_db_dir = ""}));
  Run();
  EXPECT_EQ(Text(2, 1, 3), "NNN");
  EXPECT_EQ(Text(2, 54, 16), std::string("3.90 \0Tamrix Ver", 16));
  EXPECT_EQ(console.CellAt(2, 59).attribute, ColourAttribute(15, 0));
  EXPECT_EQ(console.CellAt(2, 60).attribute, ColourAttribute(7, 0));
  EXPECT_EQ(Text(2, 78, 2), " \xB3");  // the box's right side stays
}

}  // namespace
}  // namespace tamrix
