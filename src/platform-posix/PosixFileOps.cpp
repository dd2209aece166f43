/*
 * Carries out file work through POSIX calls and hands desktop requests to the freedesktop trash
 * helper or to xdg-open. Failures come back as false with a message built from errno, never as
 * exceptions, and an exclusive lock comes back as an object whose destruction releases it.
 */
#include "PosixFileOps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "FreedesktopTrash.h"
#include "platform/Leftovers.h"
#include "XdgMailHandoff.h"

namespace vantalo {

namespace {

// Call it straight after the failing call, before anything else can change errno, or the message
// names the wrong cause.
std::string reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so it loops; an interruption is retried, and any other
// error returns false with errno still set for reason().
bool writeAll(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += size_t(n);
    }
    return true;
}

// Destruction unlocks and closes the descriptor; copying is deleted so the descriptor is closed
// only once.
class DescriptorLock : public FileLock {
public:
    explicit DescriptorLock(int fd) : fd_(fd) {}
    ~DescriptorLock() override {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    DescriptorLock(const DescriptorLock&) = delete;
    DescriptorLock& operator=(const DescriptorLock&) = delete;

private:
    int fd_;
};

bool runDesktopOpener(const std::string& path, std::string& error) {
    std::string output;
    int status = runProgram({"xdg-open", path}, &output, error);
    if (status == 0) return true;
    if (error.empty()) error = "xdg-open could not open " + path;
    return false;
}

}  // namespace

bool PosixFileOps::writePrivateFile(const std::string& path, const Bytes& bytes, std::string& error) {
    ::unlink(path.c_str());
    // With the old file unlinked, O_EXCL creates a fresh file with mode 0600; if anything
    // reappears at the path meanwhile, even a symbolic link, the open fails.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = reason("Could not create", path);
        return false;
    }
    bool written = writeAll(fd, bytes);
    if (!written) error = reason("Could not write", path);
    // A failed close can lose written data, so it counts as a write error, unless an earlier error
    // already set the message.
    if (::close(fd) != 0 && written) {
        error = reason("Could not write", path);
        written = false;
    }
    return written;
}

bool PosixFileOps::writeFileAtomically(const std::string& path, const Bytes& bytes, std::string& error) {
    // A unique name beside the target, so the rename stays on one file system and
    // two writers never share a temporary file.
    // Named after this process, so that a later run can tell a killed writer's file.
    std::string temp = atomicWriteTemplate(path);
    // mkostemp fills in the template's trailing X characters in place, hence the writable buffer.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason("Could not create a file beside", path);
        return false;
    }
    // fsync gets the data onto disk before the rename exposes it under the real name.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = reason("Could not write", path);
    if (::close(fd) != 0 && ok) {
        error = reason("Could not write", path);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = reason("Could not replace", path);
        ok = false;
    }
    // On any failure the temporary file is removed and the target keeps its old content.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

LockAttempt PosixFileOps::lockExclusively(const std::string& path) {
    LockAttempt attempt;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        attempt.error = "Could not open the lock file " + path;
        return attempt;
    }
    // An advisory lock dies with its process, so a crash never leaves it behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // Every flock failure, not only a lock held by another process, is reported this way; the
        // lock file stays on disk.
        attempt.heldElsewhere = true;
        return attempt;
    }
    attempt.lock = std::make_unique<DescriptorLock>(fd);
    return attempt;
}

bool PosixFileOps::moveToTrash(const std::string& path, std::string& error) { return moveToFreedesktopTrash(path, error); }

bool PosixFileOps::revealInFileBrowser(const std::string& path, std::string& error) {
    // Without a portable "select this file" request, the browser opens its folder.
    return runDesktopOpener(std::filesystem::path(path).parent_path().string(), error);
}

bool PosixFileOps::openWithDefaultApplication(const std::string& path, std::string& error) {
    return runDesktopOpener(path, error);
}

}  // namespace vantalo
