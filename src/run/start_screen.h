// The start screen: a single-line box over rows 1-5, the header inside it
// (BBS name and version, running-since line, sysop, the program's own name)
// and the gate that lets only BBS versions beginning with "3.9" go on.

#ifndef TAMRIX_RUN_START_SCREEN_H_
#define TAMRIX_RUN_START_SCREEN_H_

#include <string>
#include <string_view>

#include "bbs/bbs_config.h"
#include "console/console.h"

namespace tamrix {

// The program line of the header, and what --version says.
inline constexpr const char* kProgramName = "Tamrix";
// The project's version, which the build gives.
inline constexpr const char* kProgramVersion = TAMRIX_VERSION;

// Shown at row 3, column 60, inside the box (at most 19 characters).
inline constexpr std::string_view kCreditText = "Search key renewal";

// Colour 7 on 0, clears the screen and draws the box in code page 437 line
// characters over columns 2-79 of rows 1-5.
void DrawStartFrame(Console& console);

// The three centred header lines in colour 15 and the program line and
// credit in colour 7. A line whose computed column falls below 1 throws
// Failure, leaving the lines above it drawn.
void ShowHeader(Console& console, const BbsConfig& config);

// True when bbs_version begins with "3.9", the versions Tamrix works with.
bool IsSupportedVersion(const BbsConfig& config);

// The line on standard error when the version is refused.
std::string VersionRefusal(const BbsConfig& config);

// True when bbs_version begins with "3.9"; otherwise shows the refusal on
// row 7 and returns false.
bool ApplyVersionGate(Console& console, const BbsConfig& config);

}  // namespace tamrix

#endif  // TAMRIX_RUN_START_SCREEN_H_
