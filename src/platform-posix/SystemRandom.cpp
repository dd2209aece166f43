/*
 * Hands out 32-bit words from a 64-word buffer that getrandom fills, refilling only once every
 * word has been drawn.
 */
#include "SystemRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace vantalo {

uint32_t SystemRandom::next() {
    if (used_ == sizeof buffer_ / sizeof buffer_[0]) refill();
    return buffer_[used_++];
}

void SystemRandom::refill() {
    auto* bytes = reinterpret_cast<unsigned char*>(buffer_);
    const size_t count = sizeof buffer_;
    size_t filled = 0;
    while (filled < count) {
        ssize_t n = getrandom(bytes + filled, count - filled, 0);
        if (n > 0) filled += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR) break;
    }
    // After any getrandom error but EINTR, the whole buffer is read again from /dev/urandom; a
    // throw leaves used_ full, so the next call tries again.
    if (filled < count) {
        std::ifstream device("/dev/urandom", std::ios::binary);
        // Without a random source no record could get an identity.
        if (!device.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count)))
            throw std::runtime_error("no random source for UUIDs");
    }
    used_ = 0;
}

}  // namespace vantalo
