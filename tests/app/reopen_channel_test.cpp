/*
 * Checks where the reopen socket is placed and how one process asks a running one to reopen. The
 * path tests vary the runtime folder through a substitute environment and change its permissions
 * on disk. The asking tests run a real Unix socket listener on its own thread, which takes one
 * connection and then answers properly, wrongly or not at all. The request it received may be read
 * only after its destructor has joined that thread.
 */
#include "app/reopen_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>

#include "support/temp_dir.h"

namespace quill::app {
namespace {

Environment with_runtime(std::optional<std::string> runtime) {
    return [runtime](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_RUNTIME_DIR") return runtime;
        return std::nullopt;
    };
}

TEST(ReopenChannel, TheSocketLivesInAPrivateRuntimeFolderNamedForTheDataFolder) {
    test::TempDir dir;
    std::filesystem::path runtime = dir / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    auto first = reopen_socket_path(with_runtime(runtime.string()), "/home/u/.local/share/Quillstack");
    auto again = reopen_socket_path(with_runtime(runtime.string()), "/home/u/.local/share/Quillstack");
    auto other = reopen_socket_path(with_runtime(runtime.string()), "/tmp/elsewhere/Quillstack");
    ASSERT_TRUE(first && other);
    // The same data folder must give the same name each time, or a second start could not find the
    // first; a different folder gets its own socket.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(first->parent_path(), runtime);
    EXPECT_TRUE(first->filename().string().starts_with("app.quillstack.Quillstack."));

    ::chmod(runtime.c_str(), 0755);
    // Others may read and enter the folder at mode 0755, so it no longer counts as private. An
    // unset, relative or missing folder is refused as well.
    EXPECT_FALSE(reopen_socket_path(with_runtime(runtime.string()), "/data"));
    EXPECT_FALSE(reopen_socket_path(with_runtime(std::nullopt), "/data"));
    EXPECT_FALSE(reopen_socket_path(with_runtime("relative/run"), "/data"));
    EXPECT_FALSE(reopen_socket_path(with_runtime((dir / "missing").string()), "/data"));
    // A Unix socket address holds 108 bytes on Linux. This 100-character folder and the
    // 26-character file name prefix already exceed that, so the path must be refused rather than
    // cut short.
    std::filesystem::path deep = dir / std::string(100, 'd');
    std::filesystem::create_directory(deep);
    ::chmod(deep.c_str(), 0700);
    EXPECT_FALSE(reopen_socket_path(with_runtime(deep.string()), "/data"));
}

// A listener that answers `answer` to the first request, or nothing at all.
class Listener {
public:
    Listener(const std::filesystem::path& path, std::optional<std::string> answer) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns; the connection waits until it is accepted.
        EXPECT_EQ(::listen(fd_, 1), 0);
        thread_ = std::thread([this, answer] {
            int client = ::accept(fd_, nullptr, nullptr);
            char buffer[32] = {};
            // A failed receive returns -1, which is raised to 0 so that it leaves an empty request
            // instead of a huge length.
            request_ =
                std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(0, ::recv(client, buffer, 31, 0))));
            if (answer)
                ::send(client, answer->data(), answer->size(), MSG_NOSIGNAL);
            else
                ::recv(client, buffer, sizeof buffer, 0);  // until the asker gives up
            ::close(client);
        });
    }
    ~Listener() {
        // Joining comes first: the thread writes the request and still uses the descriptor. It
        // ends only after a client has connected, so each listener needs one request.
        thread_.join();
        if (request_out != nullptr) *request_out = request_;
        ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // What was asked; read once the listener is gone (its thread joined).
    std::string* request_out = nullptr;

private:
    int fd_ = -1;
    std::thread thread_;
    std::string request_;
};

TEST(ReopenChannel, AskingSucceedsOnlyWhenTheInstanceAnswers) {
    test::TempDir dir;
    EXPECT_FALSE(ask_to_reopen(dir / "nobody.socket"));
    std::string asked;
    {
        Listener listener(dir / "a.socket", std::string(kReopenAnswer));
        listener.request_out = &asked;
        // The long limit keeps a slow machine from failing the test; an answer ends the wait
        // early.
        EXPECT_TRUE(ask_to_reopen(dir / "a.socket", std::chrono::seconds(30)));
    }
    EXPECT_EQ(asked, kReopenRequest);
    {
        Listener silent(dir / "b.socket", std::nullopt);
        // Here the limit itself is what ends the call, so it is kept short.
        EXPECT_FALSE(ask_to_reopen(dir / "b.socket", std::chrono::milliseconds(200)));
    }
    {
        Listener wrong(dir / "c.socket", std::string("no\n"));
        EXPECT_FALSE(ask_to_reopen(dir / "c.socket"));
    }
}

}  // namespace
}  // namespace quill::app
