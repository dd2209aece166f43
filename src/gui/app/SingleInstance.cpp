/*
 * Lets one running application per data folder take the paths a second start was given, over a
 * local socket. The running side calls listen() once, and accept() then reads each client into its
 * own buffer until the closing blank line. parseMessage() checks that buffer, and after the "OK\n"
 * reply the paths reach pathsReceived on a later event-loop turn. handOver() is the second start's
 * side: it sends the message and returns true only if that reply arrives within the timeout.
 */
#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <memory>
#include <optional>

namespace vantalo {

namespace si = singleinstance;

namespace {
// A finished message: the paths, or none when it is malformed or over the limits.
std::optional<std::vector<std::string>> parseMessage(const QByteArray& data) {
    // A complete message ends in a blank line; a lone "\n" is the hand-over with no paths, which
    // still brings the window up.
    if (!data.endsWith("\n\n") && data != "\n") return std::nullopt;
    std::vector<std::string> paths;
    // The final "\n\n" is dropped before splitting, and any other empty line is skipped, so
    // "/a\n/b\n\n" yields exactly "/a" and "/b".
    const QList<QByteArray> lines = data.left(data.size() - 2).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        // Only absolute paths: the second start resolves them in its own folder.
        if (!line.startsWith('/') || int(paths.size()) >= si::maximumPaths) return std::nullopt;
        const QString text = QString::fromUtf8(line);
        // Decoding and re-encoding must give back the same bytes; anything invalid as UTF-8 fails
        // that round trip.
        if (text.toUtf8() != line) return std::nullopt;  // not UTF-8
        paths.push_back(line.toStdString());
    }
    return paths;
}
}  // namespace

SingleInstance::SingleInstance(std::string dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

std::string SingleInstance::socketPath(const std::string& dataFolder) { return dataFolder + "/" + si::socketName; }

bool SingleInstance::listen() {
    const QString path = QString::fromStdString(socketPath(dataFolder_));
    server_ = new QLocalServer(this);
    // Only the same user may connect to the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A leftover socket file makes the first listen fail; removing it and trying once more handles
    // that case.
    if (!server_->listen(path)) {
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    // Each pending connection gets its own buffer and handlers; the socket deletes itself once it
    // disconnects.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never finishes is dropped.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
        // Shared so the buffer lives as long as the readyRead handler that keeps appending to it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The size limit is checked on every chunk, before any parsing, so an oversized stream
            // is cut off early.
            if (buffer->size() > si::maximumBytes) return socket->abort();
            if (!buffer->endsWith("\n\n") && *buffer != "\n") return;
            auto paths = parseMessage(*buffer);
            if (!paths) return socket->abort();
            socket->write("OK\n");
            socket->flush();
            socket->disconnectFromServer();
            // After answering: what the paths ask (questions, say) must not keep the client waiting.
            QTimer::singleShot(0, this, [this, paths = *paths] {
                if (pathsReceived) pathsReceived(paths);
            });
        });
    }
}

// Any failure to connect, write or read an answer within timeoutMs returns false, and the caller
// then starts its own application.
bool SingleInstance::handOver(const std::string& dataFolder, const std::vector<std::string>& paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath(dataFolder)));
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    for (const auto& p : paths) message += QByteArray::fromStdString(p) + "\n";
    // The extra "\n" closes the message; with no paths the whole message is "\n".
    message += "\n";
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    // Reads until a full answer line arrives, since the reply may come in several chunks.
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
        answer += socket.readAll();
    }
    return answer.startsWith("OK\n");
}

}  // namespace vantalo
