#pragma once

#include <sys/types.h>

namespace kestrova {

/// What an attempt to lock a whole file ended with.
enum class LockResult {
    Locked,         ///< this open file description now holds the write lock
    HeldElsewhere,  ///< another open of the file holds a lock on it
    Unsupported,    ///< the file system keeps no such locks; nothing is held
};

/// Takes an exclusive advisory lock on the whole file behind `fd` without waiting. The
/// lock belongs to the open file description (F_OFD_SETLK): two opens of one file
/// conflict also inside one process, and the lock ends with the last close of the
/// description. Lets two copies of the program refuse to write one data file at once.
LockResult TryLockWholeFile(int fd) noexcept;

/// The identity of a file on this machine: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace kestrova
