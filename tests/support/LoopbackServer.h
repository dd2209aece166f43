#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace vantalo::test {

// A listener on 127.0.0.1 at a free port that counts the connections made to it
// and the bytes sent, answering nothing. Lives for the test; never reachable from
// outside the machine.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int connections() const { return connections_; }
    size_t bytesReceived() const { return bytes_; }

private:
    void serve();
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<size_t> bytes_{0};
    std::thread thread_;
};

}  // namespace vantalo::test
