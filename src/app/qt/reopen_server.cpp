#include "app/qt/reopen_server.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/reopen_channel.h"

namespace quill::app::qt {
namespace {

// A request is one short line; anything longer is not one.
constexpr std::size_t kLongestLine = 64;

Error socket_error(const std::filesystem::path& socket, int error) {
    return Error::plain("Couldn’t listen on " + socket.string() + ": " + std::strerror(error));
}

// How many more descriptors the process may open: the numbers under its soft limit that are
// free (read each time, the limit may be changed from outside). None when they cannot be
// counted for want of a descriptor; nothing when there is no limit or no /proc.
std::optional<std::size_t> spare_descriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return errno == EMFILE || errno == ENFILE ? std::optional<std::size_t>(0) : std::nullopt;
    int own = ::dirfd(folder);
    std::size_t taken = 0;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own) continue;
        if (static_cast<rlim_t>(number) < limit.rlim_cur) ++taken;
    }
    ::closedir(folder);
    return limit.rlim_cur > taken ? static_cast<std::size_t>(limit.rlim_cur - taken) : 0;
}

}  // namespace

Result<std::unique_ptr<ReopenServer>> ReopenServer::listen(const std::filesystem::path& socket,
                                                           std::function<void()> on_reopen) {
    return listen(socket, std::move(on_reopen), Limits{});
}

Result<std::unique_ptr<ReopenServer>> ReopenServer::listen(const std::filesystem::path& socket,
                                                           std::function<void()> on_reopen, Limits limits) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket.string();
    if (path.empty() || path.size() >= sizeof address.sun_path) return fail(socket_error(socket, ENAMETOOLONG));
    std::memcpy(address.sun_path, path.data(), path.size());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return fail(socket_error(socket, errno));
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    // Only the user may connect, from the moment the file exists.
    mode_t previous = ::umask(0177);
    int bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bind_error = errno;
    ::umask(previous);
    if (bound != 0 || ::listen(listener, static_cast<int>(limits.connections)) != 0) {
        int error = bound != 0 ? bind_error : errno;
        ::close(listener);
        return fail(socket_error(socket, error));
    }
    ::chmod(path.c_str(), 0600);
    return std::unique_ptr<ReopenServer>(new ReopenServer(socket, listener, std::move(on_reopen), limits));
}

ReopenServer::ReopenServer(std::filesystem::path socket, int listener, std::function<void()> on_reopen, Limits limits)
    : socket_(std::move(socket)), listener_(listener), on_reopen_(std::move(on_reopen)), limits_(limits) {
    accepting_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(accepting_.get(), &QSocketNotifier::activated, this, &ReopenServer::accept_all);
    resume_.setSingleShot(true);
    connect(&resume_, &QTimer::timeout, this, [this] {
        accepting_->setEnabled(true);
        accept_all();
    });
    sweep_.setInterval(static_cast<int>(std::max<std::int64_t>(limits_.idle.count() / 4, 10)));
    connect(&sweep_, &QTimer::timeout, this, &ReopenServer::drop_idle);
}

ReopenServer::~ReopenServer() {
    for (Client& client : clients_) ::close(client.fd);
    clients_.clear();
    accepting_.reset();
    ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove(socket_, ignored);
}

void ReopenServer::accept_all() {
    for (;;) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors (or memory): the waiting connection stays queued, so the
            // listener would wake at once again. Make room, pause, and go on listening.
            if (!clients_.empty()) drop(clients_.begin());
            accepting_->setEnabled(false);
            resume_.start(static_cast<int>(limits_.pause.count()));
            return;
        }
        if (app::peer_user(fd) != ::getuid()) {
            ::close(fd);
            continue;
        }
        clients_.push_back(Client{
            fd, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read), {}, std::chrono::steady_clock::now()});
        auto client = std::prev(clients_.end());
        connect(client->notifier.get(), &QSocketNotifier::activated, this, [this, client] { read(client); });
        if (!sweep_.isActive()) sweep_.start();
        // The oldest have waited longest; a real launch asks at once. Closed here and now, so
        // that a save on another thread finds the descriptor free.
        auto spare = spare_descriptors();
        while (clients_.size() > 1 &&
               (clients_.size() > limits_.connections || (spare && *spare < limits_.reserve))) {
            drop(clients_.begin());
            if (spare) ++*spare;
        }
    }
}

void ReopenServer::read(std::list<Client>::iterator client) {
    char buffer[kLongestLine + 1];
    ssize_t got = ::recv(client->fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
        drop(client);
        return;
    }
    client->line.append(buffer, static_cast<std::size_t>(got));
    auto end = client->line.find('\n');
    if (end == std::string::npos) {
        if (client->line.size() > kLongestLine) drop(client);
        return;
    }
    bool request = client->line.substr(0, end + 1) == app::kReopenRequest;
    if (request)
        (void)::send(client->fd, app::kReopenAnswer.data(), app::kReopenAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(client);
    if (request && on_reopen_) on_reopen_();
}

void ReopenServer::drop(std::list<Client>::iterator client) {
    // Its own signal may be running: the notifier goes once it has returned.
    client->notifier->setEnabled(false);
    client->notifier.release()->deleteLater();
    ::close(client->fd);
    clients_.erase(client);
    if (clients_.empty()) sweep_.stop();
}

void ReopenServer::drop_idle() {
    auto now = std::chrono::steady_clock::now();
    for (auto client = clients_.begin(); client != clients_.end();) {
        auto next = std::next(client);
        if (now - client->since > limits_.idle) drop(client);
        client = next;
    }
}

}  // namespace quill::app::qt
