#pragma once

#include <memory>
#include <string>

#include "formats/Value.h"

namespace vantalo {

// A held exclusive lock on a file; released when destroyed (and by the system when
// the process dies, so a crash never leaves it behind).
class FileLock {
public:
    virtual ~FileLock() = default;
};

// What became of an attempt to take a lock.
struct LockAttempt {
    std::unique_ptr<FileLock> lock;  // set when taken
    bool heldElsewhere = false;      // another process holds it
    std::string error;               // neither: why the lock file could not be used
};

// Files as the outside world sees them: writes that readers never see half done,
// files only this user can read, the writer lock and the desktop's own handling.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Writes a new file that only this user can read. Our own earlier copy is
    // replaced; a file or link someone else put there (the folder may be shared)
    // is never followed or written into: the call fails instead.
    virtual bool writePrivateFile(const std::string& path, const Bytes& bytes, std::string& error) = 0;
    // Replaces the file as a whole: a reader sees the old content or the new one.
    virtual bool writeFileAtomically(const std::string& path, const Bytes& bytes, std::string& error) = 0;
    // Takes the lock without waiting.
    virtual LockAttempt lockExclusively(const std::string& path) = 0;
    // Moves the file or folder to the user's trash, where it can be restored from.
    virtual bool moveToTrash(const std::string& path, std::string& error) = 0;
    // Shows the file in the desktop's file browser.
    virtual bool revealInFileBrowser(const std::string& path, std::string& error) = 0;
    // Opens the file with the desktop's application for its kind.
    virtual bool openWithDefaultApplication(const std::string& path, std::string& error) = 0;
};

}  // namespace vantalo
