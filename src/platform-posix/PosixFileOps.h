#pragma once

#include "platform/FileOps.h"

namespace vantalo {

// Files through POSIX calls; the desktop's own handling through xdg-open.
class PosixFileOps : public FileOps {
public:
    bool writePrivateFile(const std::string& path, const Bytes& bytes, std::string& error) override;
    bool writeFileAtomically(const std::string& path, const Bytes& bytes, std::string& error) override;
    LockAttempt lockExclusively(const std::string& path) override;
    // Into the desktop's trash, in the freedesktop.org layout.
    bool moveToTrash(const std::string& path, std::string& error) override;
    bool revealInFileBrowser(const std::string& path, std::string& error) override;
    bool openWithDefaultApplication(const std::string& path, std::string& error) override;
};

}  // namespace vantalo
