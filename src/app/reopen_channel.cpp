/*
 * Names the socket that belongs to a data folder and, as the client, asks the instance listening
 * there to reopen. The path is given only for a private runtime folder, and the request is sent
 * only after the kernel confirms that the peer runs as the same user. Every failure along the way
 * simply reads as "no instance answered".
 */
#include "app/reopen_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace quill::app {
namespace {

// FNV-1a: stable across builds, so every version finds the same name.
std::uint64_t name_hash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned, since bytes above 127 in a UTF-8 path would otherwise be sign-extended and change
    // the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Owns one file descriptor and closes it on every return path; copying is deleted because two
// owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at zero because poll() takes a negative timeout as waiting without end.
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

std::optional<std::filesystem::path> reopen_socket_path(const Environment& environment,
                                                        const std::filesystem::path& data_folder) {
    auto runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || runtime->front() != '/') return std::nullopt;
    struct stat info {};
    if (::stat(runtime->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    // Someone else's folder, or one others may write to, is no place for the socket.
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return std::nullopt;
    char name[64];
    // The hash is padded to 16 hex digits, so the name is always 49 characters and fits the
    // buffer.
    std::snprintf(name, sizeof name, "app.quillstack.Quillstack.%016llx.socket",
                  static_cast<unsigned long long>(name_hash(data_folder.string())));
    std::filesystem::path path = std::filesystem::path(*runtime) / name;
    // An equal size is refused too, which keeps one byte for the terminating zero.
    if (path.string().size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return path;
}

std::optional<unsigned> peer_user(int socket_descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket_descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return credentials.uid;
}

bool ask_to_reopen(const std::filesystem::path& socket, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket.string();
    if (path.size() >= sizeof address.sun_path) return false;
    // The address was zeroed above and the path is shorter than the field, so a zero byte follows
    // it.
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    // Only the user's own instance may be asked; a socket someone else put there is not it.
    if (peer_user(fd.get()) != ::getuid()) return false;
    // MSG_NOSIGNAL turns a peer that has gone into an error here, where SIGPIPE would by default
    // end the process.
    if (::send(fd.get(), kReopenRequest.data(), kReopenRequest.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kReopenRequest.size()))
        return false;
    std::string answer;
    char buffer[16];
    // A stream may deliver the answer in pieces, such as "o" and then "k\n", so bytes are gathered
    // until there are enough to compare.
    while (answer.size() < kReopenAnswer.size()) {
        pollfd readable{fd.get(), POLLIN, 0};
        // Each round gets only what is left: 400 ms into a wait of 1000, poll() waits at most 600.
        if (::poll(&readable, 1, remaining_ms(deadline)) <= 0) return false;
        ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer.starts_with(kReopenAnswer);
}

}  // namespace quill::app
