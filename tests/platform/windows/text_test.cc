/*
 * Checks the conversions between code page 437 bytes, UTF-16 wide strings and UTF-8 against fixed
 * tables, mostly in both directions. Code page 437 must give one wide character for each of the
 * 256 bytes and lead back to the same byte. A character without a byte there becomes a question
 * mark, while malformed input to the UTF-8 conversions becomes U+FFFD.
 */
#include "platform/windows/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamrix {
namespace {

TEST(WindowsTextTest, PathBytesBecomeCodePage437Characters) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  };
  const std::vector<Case> cases = {
      {"C:\\WC\\MakeWild.dat", L"C:\\WC\\MakeWild.dat"},
      {"Z:\\srv\\CAF\x90\\", L"Z:\\srv\\CAF\u00c9\\"},    // 0x90 is É
      {"\x80\x82\xe1\xfe", L"\u00c7\u00e9\u00df\u25a0"},  // Ç é ß ■
      {"\xb3\xc4\xda\xdb", L"\u2502\u2500\u250c\u2588"},  // box drawing
      {"A\xff"
       "B",
       L"A\u00a0B"},        // 255: no-break space
      {"~\x7f", L"~\x7f"},  // ASCII as it stands
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToWide(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(WideToCp437(c.wide), c.bytes) << c.bytes;
  }
}

TEST(WindowsTextTest, EveryByteRoundTrips) {
  std::string all;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::wstring wide = Cp437ToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToCp437(wide), all);
}

TEST(WindowsTextTest, CharactersTheCodePageLacksNameNoFile) {
  EXPECT_EQ(WideToCp437(L"C:\\\u20ac\\x"), "C:\\?\\x");  // euro sign
  EXPECT_EQ(WideToCp437(L"\u263a"), "?");                // a glyph, never a control byte
  EXPECT_EQ(WideToCp437(L"a\xd83d\xde00z"), "a?z");      // one character beyond U+FFFF
  EXPECT_EQ(WideToCp437(L"a\xd83dz"), "a?z");            // a lone surrogate
}

TEST(WindowsTextTest, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  const std::vector<Case> cases = {
      {"plain", L"plain"},
      {"\xe2\x94\x8c\xe2\x94\x80", L"\u250c\u2500"},
      {"caf\xc3\xa9", L"caf\u00e9"},
      {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},
      {"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
  }
  // The literal is split because a hex escape takes in every hex digit that follows, so the b
  // would join \xff. The stray 0xFF and the cut-off lead byte 0xC3 give one U+FFFD each.
  EXPECT_EQ(Utf8ToWide("a\xff"
                       "b\xc3"),
            L"a\ufffdb\ufffd");
  EXPECT_EQ(WideToUtf8(L"a\xdc00"), "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace tamrix
