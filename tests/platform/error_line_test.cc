#include "platform/error_line.h"

#include <gtest/gtest.h>

#include <string>

namespace tamrix {
namespace {

TEST(ErrorLineTest, NamesFromTheBbsFilesCannotReachTheTerminalRaw) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    std::string text;
  };
  const Case cases[] = {
      {"BADKEYS.LST: cannot open /srv/bbs/BADKEYS.LST: No such file or directory",
       "BADKEYS.LST: cannot open /srv/bbs/BADKEYS.LST: No such file or directory"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"tab\tnl\ncr\r\x7f", "tab\\x09nl\\x0acr\\x0d\\x7f"},
      {"nul\0end"s, "nul\\x00end"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},              // valid UTF-8 stays
      {"caf\x82", "caf\xc3\xa9"},                  // CP437 130 is e acute
      {"\xc4 \xb3", "\xe2\x94\x80 \xe2\x94\x82"},  // box drawing
      {"\xc4\xb3", "\xc4\xb3"},                    // but these two bytes are UTF-8
      {"\xc2\x9b[m", "\xe2\x94\xac\xc2\xa2[m"},    // a C1 CSI in UTF-8 is two glyphs
      {"\xe2\x82", "\xce\x93\xc3\xa9"},            // cut-off UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLineText(c.line), c.text) << c.line;
}

}  // namespace
}  // namespace tamrix
