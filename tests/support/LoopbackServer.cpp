/*
 * Runs a TCP listener on the loopback address on a thread of its own. The constructor binds,
 * learns the port and starts serve(). serve() accepts one client at a time, reads and drops what
 * it sends, and counts connections and bytes in atomics that the test thread reads. The destructor
 * sets stop_ and joins the thread before it closes the listener.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantalo::test {

LoopbackServer::LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into port_.
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, once the listener is bound, listening and its port known.
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    // Join before close: serve() polls listener_ until it sees stop_, at most one 50 ms poll
    // later.
    thread_.join();
    ::close(listener_);
}

void LoopbackServer::serve() {
    // Polls with a short timeout so the destructor never waits long.
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        pollfd c{client, POLLIN, 0};
        char buffer[4096];
        // A bounded read: at most a second and 64 KB per connection.
        for (int i = 0; i < 20 && bytes_ < 65536 && ::poll(&c, 1, 50) >= 0; ++i) {
            if (!(c.revents & POLLIN)) continue;
            ssize_t n = ::read(client, buffer, sizeof buffer);
            // A zero read means the client closed, and a failed read also ends this connection.
            if (n <= 0) break;
            bytes_ += size_t(n);
        }
        ::close(client);
    }
}

}  // namespace vantalo::test
