// Writing to the standard descriptors on a POSIX host.

#ifndef TAMRIX_PLATFORM_POSIX_IO_H_
#define TAMRIX_PLATFORM_POSIX_IO_H_

#include <cstddef>
#include <string_view>

#include "terminal/frame_queue.h"  // WriteSomeResult

namespace tamrix {

// Writes all of `data` to `fd`: short writes are continued, EINTR retried,
// a descriptor that would block is waited for (at most a second each time).
// 0 when all of it went out, else the error (EIO once the terminal hung up,
// EPIPE, ENOSPC, EFBIG, ...); nothing is retried after an error.
int WriteAll(int fd, std::string_view data);

// Writes what `fd` takes of `data` at once, EINTR retried. A descriptor in
// blocking mode (`blocking`) is first asked whether it has room (poll, no
// wait) and given at most a few hundred bytes, which a terminal with room
// takes without waiting.
WriteSomeResult WriteSome(int fd, std::string_view data, bool blocking);

// A descriptor of the program's own for writing to the terminal that `fd`
// is on, in non-blocking mode: a new open of the same device, so that the
// descriptors shared with the shell keep their flags. -1 when the device
// cannot be opened again.
int OpenNonBlockingWriter(int fd);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_IO_H_
