// Writing to the standard descriptors on a POSIX host.

#ifndef TAMRIX_PLATFORM_POSIX_IO_H_
#define TAMRIX_PLATFORM_POSIX_IO_H_

#include <string_view>

namespace tamrix {

// Writes all of `data` to `fd`: short writes are continued, EINTR retried,
// a descriptor that would block is waited for (at most a second each time).
// 0 when all of it went out, else the error (EIO once the terminal hung up,
// EPIPE, ENOSPC, EFBIG, ...); nothing is retried after an error.
int WriteAll(int fd, std::string_view data);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_IO_H_
