#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace vantalo {

namespace singleinstance {
// The socket of the running application, in its data folder.
inline constexpr const char* socketName = "vantalo.socket";
// What one hand-over may carry; more is refused, not cut.
inline constexpr int maximumPaths = 256;
inline constexpr qint64 maximumBytes = 256 * 1024;
}  // namespace singleinstance

// One application per data folder: the running one listens on a local socket in
// its data folder, and a second start hands it the paths it was given instead of
// failing on the store's writer lock.
//
// The exchange: the client writes each path as UTF-8 followed by "\n", then one
// more "\n"; the server answers "OK\n" once it has taken them.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(std::string dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    static std::string socketPath(const std::string& dataFolder);
    // Starts listening, replacing a socket file that nobody answers on. The
    // writer lock is held by now, so no live application owns that file.
    bool listen();
    // The paths a second start handed over (possibly none: bring the window up).
    std::function<void(const std::vector<std::string>& paths)> pathsReceived;

    // The second start's side: true when a running application took the paths.
    static bool handOver(const std::string& dataFolder, const std::vector<std::string>& paths, int timeoutMs = 3000);

private:
    void accept();

    std::string dataFolder_;
    QLocalServer* server_ = nullptr;
};

}  // namespace vantalo
