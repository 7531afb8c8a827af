#include "app/qt/reopen_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>

#include "app/reopen_channel.h"

namespace quill::app::qt {

Result<std::unique_ptr<ReopenServer>> ReopenServer::listen(const std::filesystem::path& socket,
                                                           std::function<void()> on_reopen) {
    auto server = std::unique_ptr<ReopenServer>(new ReopenServer(socket, std::move(on_reopen)));
    QString name = QString::fromStdString(socket.string());
    QLocalServer::removeServer(name);
    server->server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->server_.listen(name))
        return fail(
            Error::plain("Couldn’t listen on " + socket.string() + ": " + server->server_.errorString().toStdString()));
    ::chmod(socket.c_str(), 0600);
    return server;
}

ReopenServer::ReopenServer(std::filesystem::path socket, std::function<void()> on_reopen)
    : socket_(std::move(socket)), on_reopen_(std::move(on_reopen)) {
    connect(&server_, &QLocalServer::newConnection, this, &ReopenServer::answer);
}

ReopenServer::~ReopenServer() {
    server_.close();
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
}

void ReopenServer::answer() {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (app::peer_user(static_cast<int>(client->socketDescriptor())) != ::getuid()) {
            client->abort();
            continue;
        }
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine()) {
                // A line longer than the request is not one.
                if (client->bytesAvailable() > 64) client->abort();
                return;
            }
            QByteArray line = client->readLine();
            if (line.toStdString() != app::kReopenRequest) {
                client->abort();
                return;
            }
            client->write(app::kReopenAnswer.data(), static_cast<qint64>(app::kReopenAnswer.size()));
            client->flush();
            client->disconnectFromServer();
            if (on_reopen_) on_reopen_();
        });
    }
}

}  // namespace quill::app::qt
