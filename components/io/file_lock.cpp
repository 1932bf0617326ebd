#include "file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace kestrova {

LockResult TryLockWholeFile(int fd) noexcept {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            return LockResult::Locked;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EACCES) {
            return LockResult::HeldElsewhere;
        }
        // A file system without such locks: the file is written all the same, as before.
        return LockResult::Unsupported;
    }
}

}  // namespace kestrova
