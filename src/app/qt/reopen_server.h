#pragma once

#include <QLocalServer>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/error.h"

namespace quill::app::qt {

// Listens for a second launch of the application on the user's private socket and answers
// each request of this user's processes (others are turned away) before reopening.
class ReopenServer final : public QObject {
    Q_OBJECT
public:
    // The instance lock is held, so a socket file left behind is a dead instance's and goes.
    static Result<std::unique_ptr<ReopenServer>> listen(const std::filesystem::path& socket,
                                                        std::function<void()> on_reopen);
    ~ReopenServer() override;

private:
    ReopenServer(std::filesystem::path socket, std::function<void()> on_reopen);
    void answer();

    std::filesystem::path socket_;
    std::function<void()> on_reopen_;
    QLocalServer server_;
};

}  // namespace quill::app::qt
