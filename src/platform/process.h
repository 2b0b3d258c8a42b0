// What the program does with its process before and after the run, the same
// call on every host (posix/process.cc, windows/process.cc).

#ifndef TAMRIX_PLATFORM_PROCESS_H_
#define TAMRIX_PLATFORM_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tamrix {

// Fills in any of standard input, output and error that is missing (closed
// descriptors 0-2 on POSIX, absent standard handles on Windows) with the null
// device, so that no file of the run can take its place.
void EnsureStandardDescriptors();

// Which of standard output and standard error are regular files, and which.
StandardFiles StandardFileIdentities();

// The arguments the program was given after its name. On POSIX they are
// `argv` as it stands; on Windows they are read from the wide command line
// and given in UTF-8, so that a file name holds the letters that were typed
// whatever the console's code page (and host paths are UTF-8 there).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes one line to standard error: bytes 0-31 and 127 as \xNN, bytes
// 128-255 that are not part of valid UTF-8 as their code page 437 glyphs
// (ErrorLineText); in UTF-8 with an LF, or on Windows as UTF-16 when
// standard error is a console.
void WriteErrorLine(std::string_view line);

// Writes text to standard output as it stands (usage, version); on Windows
// as UTF-16 when standard output is a console.
void WriteOutput(std::string_view text);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_PROCESS_H_
