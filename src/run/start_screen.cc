#include "run/start_screen.h"

#include <string>

#include "base/failure.h"
#include "platform/error_line.h"

namespace tamrix {
namespace {

constexpr std::string_view kVersionPrefix = "3.9";

std::string FrameRow(char left, char fill, char right) {
  std::string row = " ";
  row += left;
  row.append(76, fill);
  row += right;
  return row;
}

// The most of a text from the configuration that a failure cause shows, in
// characters as standard error shows them.
constexpr std::size_t kShownWidth = 12;

std::size_t Width(std::string_view utf8) {
  std::size_t width = 0;
  for (char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// The start of `text` as standard error shows it (a control byte, such as
// a NUL, which would end the cause, as \xNN; bytes 128-255 as their glyphs),
// at most kShownWidth characters of it, and "..." when it is longer.
std::string ShownText(std::string_view text) {
  std::size_t bytes = 0;
  while (bytes < text.size() && Width(ErrorLineText(text.substr(0, bytes + 1))) <= kShownWidth) {
    ++bytes;
  }
  std::string shown = ErrorLineText(text.substr(0, bytes));
  if (bytes < text.size()) shown += "...";
  return shown;
}

// Moves to the column at which a header line of `length` characters is
// centred about column 30 (the left part of the box). A line too long for
// that comes from a file that is most likely no configuration at all (random
// bytes give texts of up to 255 bytes), so the cause says so and shows the
// start of the text.
void MoveToCentred(Console& console, int row, std::size_t length, const BbsConfig& config,
                   std::string_view text) {
  int column = RoundHalfEven(30.0 - static_cast<double>(length) / 2.0);
  if (column < 1) {
    const std::string file = config.host_path.empty() ? kConfigSubject : config.host_path;
    throw Failure(file + ": \"" + ShownText(text) +
                  "\" too long; may not be the BBS's configuration");
  }
  console.MoveCursor(row, column);
}

}  // namespace

void DrawStartFrame(Console& console) {
  console.SetColour(7, 0);
  console.ClearScreen();
  console.PrintText(FrameRow('\xDA', '\xC4', '\xBF'));
  console.EndLine();
  const std::string side = FrameRow('\xB3', ' ', '\xB3');
  for (int i = 0; i < 3; ++i) {
    console.PrintText(side);
    console.EndLine();
  }
  console.PrintText(FrameRow('\xC0', '\xC4', '\xD9'));
  console.EndLine();
}

void ShowHeader(Console& console, const BbsConfig& config) {
  console.SetColour(15, 0);

  // The 23 stands for ", WildCat Version " and a version of 5 characters,
  // whatever the version's real length.
  MoveToCentred(console, 2, config.bbs_name.size() + 23, config, config.bbs_name);
  console.PrintText(config.bbs_name);
  console.PrintText(", WildCat Version ");
  console.PrintText(config.bbs_version);
  console.EndLine();

  MoveToCentred(console, 3,
                config.running_since.size() + config.field1020_in_parentheses.size() + 15, config,
                config.running_since + " " + config.field1020_in_parentheses);
  console.PrintText("Running since ");
  console.PrintText(config.running_since);
  console.PrintText(" ");
  console.PrintText(config.field1020_in_parentheses);
  console.EndLine();

  // One more than the length of "Sysop: ".
  MoveToCentred(console, 4, config.sysop_name.size() + 8, config, config.sysop_name);
  console.PrintText("Sysop: ");
  console.PrintText(config.sysop_name);
  console.EndLine();

  console.SetColour(7, 0);
  const std::string_view name = kProgramName;
  const std::string_view version = kProgramVersion;
  console.MoveCursor(2, 69 - static_cast<int>(name.size() + version.size()));
  console.PrintText(name);
  console.PrintText(" Version ");
  console.PrintText(version);
  console.EndLine();
  console.MoveCursor(3, 60);
  console.PrintText(kCreditText);
  console.EndLine();
}

bool IsSupportedVersion(const BbsConfig& config) {
  return std::string_view(config.bbs_version).substr(0, kVersionPrefix.size()) == kVersionPrefix;
}

std::string VersionRefusal(const BbsConfig& config) {
  return "refused: BBS version \"" + config.bbs_version + "\"; only versions beginning " +
         std::string(kVersionPrefix) + " work";
}

bool ApplyVersionGate(Console& console, const BbsConfig& config) {
  if (IsSupportedVersion(config)) return true;
  console.MoveCursor(7, 13);
  console.PrintText("** Tamrix Only Runs on WildCat Version 3.90 So Far! **");
  console.EndLine();
  return false;
}

}  // namespace tamrix
