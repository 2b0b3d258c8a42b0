#include "run/start_screen.h"

#include <cmath>
#include <string>

#include "base/failure.h"
#include "run/run.h"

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

// Moves to the column at which a header line of `length` characters is
// centred about column 30 (the left part of the box).
void MoveToCentred(Console& console, int row, std::size_t length, const char* what) {
  int column = RoundHalfEven(30.0 - static_cast<double>(length) / 2.0);
  if (column < 1) {
    throw Failure(std::string("MakeWild.dat: the ") + what + " is too long for header row " +
                  std::to_string(row) + " (it would start in column " + std::to_string(column) +
                  ")");
  }
  console.MoveCursor(row, column);
}

}  // namespace

int RoundHalfEven(double x) {
  // The default rounding mode rounds halves to the even neighbour.
  return static_cast<int>(std::nearbyint(x));
}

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
  MoveToCentred(console, 2, config.BbsName.size() + 23, "BBS name");
  console.PrintText(config.BbsName);
  console.PrintText(", WildCat Version ");
  console.PrintText(config.BbsVersion);
  console.EndLine();

  MoveToCentred(console, 3,
                config.RunningSince.size() + config.Field1020InParentheses.size() + 15,
                "running-since text");
  console.PrintText("Running since ");
  console.PrintText(config.RunningSince);
  console.PrintText(" ");
  console.PrintText(config.Field1020InParentheses);
  console.EndLine();

  // One more than the length of "Sysop: ".
  MoveToCentred(console, 4, config.SysopName.size() + 8, "sysop name");
  console.PrintText("Sysop: ");
  console.PrintText(config.SysopName);
  console.EndLine();

  console.SetColour(7, 0);
  const std::string_view name = ProgramName;
  const std::string_view version = ProgramVersion;
  console.MoveCursor(2, 69 - static_cast<int>(name.size() + version.size()));
  console.PrintText(name);
  console.PrintText(" Version ");
  console.PrintText(version);
  console.EndLine();
  console.MoveCursor(3, 60);
  console.PrintText(CreditText);
  console.EndLine();
}

bool ApplyVersionGate(Console& console, const BbsConfig& config) {
  if (std::string_view(config.BbsVersion).substr(0, kVersionPrefix.size()) == kVersionPrefix) {
    return true;
  }
  console.MoveCursor(7, 13);
  console.PrintText("** Tamrix Only Runs on WildCat Version 3.90 So Far! **");
  console.EndLine();
  return false;
}

}  // namespace tamrix
