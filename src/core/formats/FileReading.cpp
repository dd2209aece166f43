#include "formats/FileReading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantalo {

std::optional<std::string> readFileWithin(const std::string& path, size_t limit, std::string* error) {
    auto fail = [&](const char* message) -> std::optional<std::string> {
        if (error) *error = message;
        return std::nullopt;
    };
    // Non-blocking, so a named pipe put in a file's place cannot stall the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(filetext::cannotRead);
    std::string bytes;
    char chunk[1 << 16];
    bool failed = false;
    // One byte past the limit tells a file that is too long (it may grow while read).
    while (bytes.size() <= limit) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    if (failed) return fail(filetext::cannotRead);
    if (bytes.size() > limit) return fail(filetext::tooLarge);
    return bytes;
}

}  // namespace vantalo
