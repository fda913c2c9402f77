/*
 * Reads host files whole and holds flock advisory locks on lock files. ReadWholeFile reads until
 * end of file, retrying on EINTR, and closes its descriptor before raising. TFileLock opens the
 * lock file in its constructor, blocks in flock until the lock is granted, and keeps that
 * descriptor until destruction, whose close drops the lock. Generation and SetGeneration read and
 * write eight bytes at offset 0 through that same descriptor.
 */
#include "platform/system/atomicfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/exceptions.h"

std::string ReadWholeFile(const std::string &fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseFileError("Cannot open", fileName, errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved first because close may overwrite it before the error is raised.
            const int error = errno;
            ::close(fd);
            RaiseFileError("Cannot read", fileName, error);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

TFileLock::TFileLock(const std::string &lockFile, bool exclusive)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
    if (fd_ < 0)
        RaiseFileError("Cannot open the lock file", lockFile, errno);
    // flock blocks until granted; a signal interrupting the wait only restarts it.
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd_);
        RaiseFileError("Cannot lock", lockFile, error);
    }
}

TFileLock::~TFileLock()
{
    ::close(fd_);
}

uint64_t TFileLock::Generation() const
{
    uint64_t generation = 0;
    // A short read, as on a freshly created empty lock file, counts as generation 0.
    if (::pread(fd_, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation))
        return 0;
    return generation;
}

void TFileLock::SetGeneration(uint64_t generation)
{
    if (::pwrite(fd_, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation))
        throw EInOutError("Cannot write the lock file", errno);
}
