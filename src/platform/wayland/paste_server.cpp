#include "platform/wayland/paste_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/thread.h"

namespace quill::platform::wayland {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::size_t kWritePiece = 64 * 1024;

}  // namespace

PasteServer::PasteServer(std::size_t most_pastes) : most_pastes_(most_pastes) {}

PasteServer::~PasteServer() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake_.notify();
        thread_.join();
    }
    for (Paste& paste : incoming_) ::close(paste.fd);
}

void PasteServer::serve(std::shared_ptr<const Bytes> data, int fd) {
    if (!thread_.joinable()) {
        try {
            thread_ = spawn_named("quillstack-paste", [this](std::stop_token stop) { run(stop); });
        } catch (const std::system_error&) {
            // Tried again with the next paste.
            ::close(fd);
            return;
        }
    }
    // The pipe may come blocking; the thread only writes what fits.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (unfinished_ >= most_pastes_) {
            ::close(fd);
            return;
        }
        incoming_.push_back(Paste{std::move(data), fd, 0, Steady::now()});
        ++unfinished_;
    }
    wake_.notify();
}

bool PasteServer::write_some(Paste& paste) {
    const Bytes& data = *paste.data;
    if (paste.offset < data.size()) {
        // One piece a turn, so that a fast paster of a large clip does not keep the others waiting.
        ssize_t written = 0;
        do {
            written = ::write(paste.fd, data.data() + paste.offset, std::min(kWritePiece, data.size() - paste.offset));
        } while (written < 0 && errno == EINTR);
        if (written < 0) return errno == EAGAIN;  // EPIPE: the paster closed its end (SIGPIPE is ignored)
        paste.offset += static_cast<std::size_t>(written);
        paste.last_progress = Steady::now();
    }
    return paste.offset < data.size();
}

void PasteServer::run(std::stop_token stop) {
    std::vector<Paste> active;
    std::vector<pollfd> polled;
    while (!stop.stop_requested()) {
        // Cleared before the queue is looked at, so that a paste handed over meanwhile wakes the poll.
        wake_.clear();
        {
            std::lock_guard lock(mutex_);
            for (Paste& paste : incoming_) active.push_back(std::move(paste));
            incoming_.clear();
        }
        polled.assign(1, pollfd{wake_.fd(), POLLIN, 0});
        int timeout_ms = -1;
        if (!active.empty()) {
            auto oldest = std::ranges::min(active, {}, &Paste::last_progress).last_progress;
            auto left = std::chrono::ceil<std::chrono::milliseconds>(oldest + kPasterIdle - Steady::now());
            timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        for (const Paste& paste : active) polled.push_back(pollfd{paste.fd, POLLOUT, 0});
        int ready = ::poll(polled.data(), polled.size(), timeout_ms);
        // Out of memory for the poll: nothing can be served now, and spinning would not help.
        bool failed = ready < 0 && errno != EINTR;

        auto now = Steady::now();
        std::vector<int> finished;
        std::vector<Paste> going;
        going.reserve(active.size());
        for (std::size_t index = 0; index < active.size(); ++index) {
            Paste& paste = active[index];
            short events = ready > 0 ? polled[index + 1].revents : 0;
            bool more = !failed;
            if (more && (events & POLLOUT) != 0) {
                more = write_some(paste);
            } else if (more && (events & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                more = false;
            } else if (more && now - paste.last_progress >= kPasterIdle) {
                more = false;
            }
            if (more) {
                going.push_back(std::move(paste));
            } else {
                finished.push_back(paste.fd);
            }
        }
        active = std::move(going);
        if (!finished.empty()) {
            // Counted off before the close, so that a paster that has its end of file finds room again.
            {
                std::lock_guard lock(mutex_);
                unfinished_ -= finished.size();
            }
            for (int fd : finished) ::close(fd);
        }
    }
    for (Paste& paste : active) ::close(paste.fd);
}

}  // namespace quill::platform::wayland
