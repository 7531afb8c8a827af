#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "core/error.h"

namespace quill::app::qt {

// Listens for a second launch of the application on the user's private socket and answers
// each request of this user's processes (others are turned away) before reopening. A client
// that sends nothing costs a descriptor only for a while: the connections are capped (the
// oldest goes to make room), never take the descriptors the history and the windows need, and
// idle ones time out; when the process runs out of descriptors the server waits a moment and
// goes on listening.
class ReopenServer final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::size_t connections = 16;
        // Descriptors left to the rest of the process (the history's journals, previews,
        // windows): past the limit less these, only the newest connection is kept.
        std::size_t reserve = 64;
        // A launch waits a second for its answer; a connection silent for longer is dropped.
        std::chrono::milliseconds idle{2000};
        // After accept() found no descriptor free.
        std::chrono::milliseconds pause{250};
    };

    // The instance lock is held, so a socket file left behind is a dead instance's and goes.
    static Result<std::unique_ptr<ReopenServer>> listen(const std::filesystem::path& socket,
                                                        std::function<void()> on_reopen);
    static Result<std::unique_ptr<ReopenServer>> listen(const std::filesystem::path& socket,
                                                        std::function<void()> on_reopen, Limits limits);
    ~ReopenServer() override;

    std::size_t connections() const { return clients_.size(); }

private:
    struct Client {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        std::string line;
        std::chrono::steady_clock::time_point since;
    };

    ReopenServer(std::filesystem::path socket, int listener, std::function<void()> on_reopen, Limits limits);
    void accept_all();
    void read(std::list<Client>::iterator client);
    void drop(std::list<Client>::iterator client);
    void drop_idle();

    std::filesystem::path socket_;
    int listener_;
    std::function<void()> on_reopen_;
    Limits limits_;
    std::unique_ptr<QSocketNotifier> accepting_;
    QTimer resume_;
    QTimer sweep_;
    std::list<Client> clients_;
};

}  // namespace quill::app::qt
