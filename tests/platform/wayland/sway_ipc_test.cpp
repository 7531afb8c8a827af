// sway's IPC client against a fake sway: the far end of a socketpair, or a listening socket that
// answers each request from a script.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/fake/fake_clipboard_writer.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/sway_texts.h"
#include "platform/wayland/sway_windows.h"
#include "support/temp_dir.h"

namespace quill::platform::wayland {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The four bytes of the value in the machine's own order, as the header carries them: on a
// little-endian machine 4 becomes 04 00 00 00. Passing the size keeps the zero bytes, at which a
// plain C string would end.
std::string native32(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// A reply frame as sway writes one; `magic` and `type` may be wrong on purpose.
std::string reply_frame(std::uint32_t type, std::string_view body, std::string_view magic = "i3-ipc") {
    // The length counts the body alone, not the 14 bytes of header before it (6 of magic, 4 of
    // length, 4 of type). A body of {"id":1} gives a length of 8 and a frame of 22 bytes.
    return std::string(magic) + native32(static_cast<std::uint32_t>(body.size())) + native32(type) + std::string(body);
}

// A stream socket may hand over fewer bytes than asked for, so this reads on until the size is
// reached. End of stream and errors both give false, possibly with part of the buffer filled. A
// size of 0 is true without a read, which lets requests with an empty payload through.
bool read_exactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        ssize_t got = ::read(fd, into, size);
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

struct Request {
    std::uint32_t type = 0;
    std::string payload;
    // The raw bytes as they came, header included, to be compared with what sway_frame() builds.
    std::string frame;
};

// One request's frame off the socket; nothing when the peer closed first.
std::optional<Request> read_request(int fd) {
    char header[14];
    if (!read_exactly(fd, header, sizeof header)) return std::nullopt;
    Request request;
    std::uint32_t length = 0;
    // The length sits after the 6 bytes of magic and the type after the length, at 10. They are
    // copied out because a char buffer need not be aligned for a 32-bit read. The magic is not
    // checked here; the test that compares the whole frame covers it.
    std::memcpy(&length, header + 6, sizeof length);
    std::memcpy(&request.type, header + 10, sizeof request.type);
    request.payload.resize(length);
    if (!read_exactly(fd, request.payload.data(), length)) return std::nullopt;
    request.frame = std::string(header, sizeof header) + request.payload;
    return request;
}

// A write may take only part of the data, so the view is moved past what went out until nothing is
// left. On an error it gives up without a word, since the tests judge by what the client reports.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t put = ::write(fd, data.data(), data.size());
        if (put <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
}

// A case's description as a test name: its letters and digits.
std::string case_name(std::string_view what) {
    // GoogleTest allows no spaces or punctuation in a parameter's name, so "a byte at a time"
    // becomes abyteatatime. Names must also be unique within a suite, so two descriptions may not
    // differ in spacing or punctuation alone.
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (char c : what)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

TEST(SwayFrame, IsTheMagicTheLengthAndTheTypeInNativeOrderThenThePayload) {
    // The length is 4 and the type 0 here, and the other way round for the tree request below, so
    // a frame with the two fields swapped fails both checks.
    EXPECT_EQ(sway_frame(SwayMessage::RunCommand, "exit"), "i3-ipc" + native32(4) + native32(0) + "exit");
    EXPECT_EQ(sway_frame(SwayMessage::GetTree, ""), "i3-ipc" + native32(0) + native32(4));
    EXPECT_EQ(sway_frame(SwayMessage::GetWorkspaces, ""), "i3-ipc" + native32(0) + native32(1));
}

// The far end of a socketpair, as sway: what it does once it has read the request.
struct PeerCase {
    const char* what;
    // Runs on the peer's thread. It must come back by itself or once the socket is shut down, as
    // the test joins that thread.
    std::function<void(int fd, const Request&)> answer;
    std::optional<json> reply;  // nothing: the request fails
    TextPair error{};           // and says this
};

class SwayIpcPeer : public ::testing::TestWithParam<PeerCase> {};

// The client runs on the test's thread and the peer on a second one, joined by a socketpair. The
// request is checked as well as the reply, so that a case cannot pass with a malformed question.
TEST_P(SwayIpcPeer, ReadsTheReplyOrFails) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor peer(ends[1]);
    // The client owns its end and gives up after 200 ms. That is what ends the hung case, and
    // every other peer has to answer within it.
    SwayIpc ipc{FileDescriptor(ends[0]), 200ms};
    // Written by the peer's thread and read here only after the join, so it needs no lock.
    std::optional<Request> received;
    std::thread sway([&] {
        received = read_request(peer.get());
        if (received) GetParam().answer(peer.get(), *received);
    });
    auto reply = ipc.request(SwayMessage::GetTree, "");
    // A peer that keeps silent is let go only once the client has given up.
    ::shutdown(peer.get(), SHUT_RDWR);
    sway.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->frame, sway_frame(SwayMessage::GetTree, ""));
    if (GetParam().reply) {
        ASSERT_TRUE(reply) << reply.error().chain();
        EXPECT_EQ(*reply, *GetParam().reply);
    } else {
        ASSERT_FALSE(reply) << reply->dump();
        EXPECT_EQ(reply.error().message(), GetParam().error.en);
    }
}

// The test asks for the tree, type 4, so a sound frame of type 3 is still malformed. The failures
// fall into three kinds: bytes that cannot be the reply are malformed, an end of stream before the
// frame is complete is a closed connection, and silence until the time-out is no answer.
INSTANTIATE_TEST_SUITE_P(
    Replies, SwayIpcPeer,
    ::testing::Values(
        PeerCase{"whole", [](int fd, const Request&) { write_all(fd, reply_frame(4, R"({"id":1})")); },
                 json{{"id", 1}}},
        PeerCase{"a byte at a time",
                 [](int fd, const Request&) {
                     // One write per byte, 21 in all for 14 of header and 7 of body, so the client
                     // has to gather both header and body over many reads.
                     for (char byte : reply_frame(4, R"([1,2,3])")) write_all(fd, std::string_view(&byte, 1));
                 },
                 json{1, 2, 3}},
        PeerCase{"another magic", [](int fd, const Request&) { write_all(fd, reply_frame(4, "{}", "i4-ipc")); },
                 std::nullopt, texts::kSwayMalformed},
        PeerCase{"the reply to another request", [](int fd, const Request&) { write_all(fd, reply_frame(3, "[]")); },
                 std::nullopt, texts::kSwayMalformed},
        PeerCase{"not JSON", [](int fd, const Request&) { write_all(fd, reply_frame(4, "{\"id\":")); }, std::nullopt,
                 texts::kSwayMalformed},
        // Refused from the header alone: nothing that large is read or allocated.
        PeerCase{"a length past any tree",
                 [](int fd, const Request&) { write_all(fd, "i3-ipc" + native32(0xFFFFFFF0u) + native32(4)); },
                 std::nullopt, texts::kSwayMalformed},
        PeerCase{"closed before the header", [](int fd, const Request&) { ::shutdown(fd, SHUT_WR); }, std::nullopt,
                 texts::kSwayClosed},
        PeerCase{"closed inside the body",
                 [](int fd, const Request&) {
                     // Cuts the frame after the header's 14 bytes and the first 6 of the body,
                     // although the length announced 12.
                     write_all(fd, reply_frame(4, R"({"nodes":[]})").substr(0, 20));
                     ::shutdown(fd, SHUT_WR);
                 },
                 std::nullopt, texts::kSwayClosed},
        PeerCase{"hung",
                 [](int fd, const Request&) {
                     // Waits for the client to give up and close its end.
                     char byte;
                     (void)::read(fd, &byte, 1);
                 },
                 std::nullopt, texts::kSwayNoAnswer}),
    [](const auto& test) { return case_name(test.param.what); });

// RUN_COMMAND's reply: one outcome per command.
struct CommandCase {
    const char* reply;
    bool succeeds;
    // Part of the message that is expected; left empty where any message will do, and where the
    // command succeeds.
    const char* said;  // in the error's message
};

class SwayRunCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SwayRunCommand, SucceedsOnlyWhenEveryCommandDid) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor peer(ends[1]);
    SwayIpc ipc{FileDescriptor(ends[0]), 2s};
    std::optional<Request> received;
    std::thread sway([&] {
        received = read_request(peer.get());
        // Type 0 answers the type 0 of RUN_COMMAND; with any other the client would refuse the
        // frame before looking at the outcomes.
        write_all(peer.get(), reply_frame(0, GetParam().reply));
    });
    auto ran = ipc.run_command("[con_id=7] move absolute position 8 px 6 px");
    sway.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->type, 0u);
    // The command must arrive unchanged as the payload, criteria in brackets included.
    EXPECT_EQ(received->payload, "[con_id=7] move absolute position 8 px 6 px");
    EXPECT_EQ(ran.has_value(), GetParam().succeeds) << GetParam().reply;
    if (!ran) {
        // Searching for an empty string always finds it at 0, so cases with nothing in said check
        // only that the command failed.
        EXPECT_NE(ran.error().message().find(GetParam().said), std::string::npos) << ran.error().message();
    }
}

// One failed command among several fails the whole, with that command's own error. An outcome
// whose success is not a boolean counts as failed and, having no error text, is reported with the
// command itself, hence "move absolute". A bare object or an empty list is no success either.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SwayRunCommand,
    ::testing::Values(CommandCase{R"([{"success":true}])", true, ""},
                      CommandCase{R"([{"success":false,"error":"No matching node."}])", false, "No matching node."},
                      CommandCase{R"([{"success":true},{"success":false,"error":"Invalid"}])", false, "Invalid"},
                      CommandCase{R"([{"success":"yes"}])", false, "move absolute"},
                      CommandCase{R"({"success":true})", false, ""}, CommandCase{R"([])", false, ""}));

TEST(SwayIpcConnect, FailsForASocketNobodyListensOn) {
    test::TempDir dir;
    EXPECT_FALSE(SwayIpc::connect((dir / "sway-ipc.sock").string()));
    EXPECT_FALSE(SwayIpc::connect(""));
    // At 201 characters the path is longer than the address structure of a Unix socket can hold,
    // so it has to be refused before it is copied there.
    EXPECT_FALSE(SwayIpc::connect("/" + std::string(200, 'x')));
}

// A GET_TREE reply as sway gives one: the root, its outputs, their workspaces, tiled and floating
// windows; ours (pid 100) among others'.
const json kTree = json::parse(R"({
  "id": 1, "type": "root", "name": "root", "nodes": [
    {"id": 2, "type": "output", "name": "__i3", "nodes": [
      {"id": 3, "type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": [
        {"id": 30, "type": "floating_con", "name": "Quillstack", "pid": 100, "shell": "xdg_shell", "app_id": "app.quillstack.Quillstack"}
      ]}
    ]},
    {"id": 4, "type": "output", "name": "HEADLESS-1", "nodes": [
      {"id": 5, "type": "workspace", "name": "1", "nodes": [
        {"id": 6, "type": "con", "name": "foot", "pid": 200, "shell": "xdg_shell", "app_id": "foot", "nodes": []},
        {"id": 8, "type": "con", "name": "Quillstack", "pid": 200, "shell": "xwayland", "window": 4194321, "nodes": []}
      ], "floating_nodes": [
        {"id": 9, "type": "floating_con", "name": "Quillstack", "pid": 100, "shell": "xwayland", "window": 4194321},
        {"id": 10, "type": "floating_con", "name": "Welcome to Quillstack", "pid": 100, "shell": "xwayland", "window": 4194330},
        {"id": 12, "type": "floating_con", "name": "Quillstack", "pid": 100, "shell": "xdg_shell", "app_id": "app.quillstack.Quillstack"},
        {"id": 14, "type": "floating_con", "name": "Quillstack Settings", "pid": 100, "shell": "xdg_shell"}
      ]}
    ]}
  ]})");

constexpr auto kX11 = OwnWindow::Kind::X11;
constexpr auto kWayland = OwnWindow::Kind::Wayland;

struct ContainerCase {
    const char* what;
    json tree;
    OwnWindow window;
    // The id of the container sway should move, or nothing when the tree holds no match.
    std::optional<std::int64_t> container;
};

class OwnContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(OwnContainer, IsFoundByItsX11IdOrOurProcessAndTitle) {
    // 100 is our process in these trees; the containers of pid 200 are there to be passed over.
    EXPECT_EQ(find_own_container(GetParam().tree, 100, GetParam().window), GetParam().container);
}

// X11 id 4194321 is on containers 8 and 9, and the pid of 8 is 200, which leaves 9. Id 4194330
// finds 10 although its title differs, so for X11 the title has no say. Wayland windows carry no
// such id: title, pid and xdg_shell fit both 30 and 12, and the higher container id wins. In the
// odd tree a field of the wrong type must make the search skip its entry, not throw.
INSTANTIATE_TEST_SUITE_P(
    Trees, OwnContainer,
    ::testing::Values(
        // Another process's window with the same X11 id (another X server's) is not ours.
        ContainerCase{"xwayland", kTree, {4194321, "Quillstack", kX11}, 9},
        ContainerCase{"xwayland by id not title", kTree, {4194330, "Quillstack", kX11}, 10},
        ContainerCase{"xwayland not listed yet", kTree, {4194399, "Quillstack", kX11}, std::nullopt},
        // The newest of our Wayland windows so titled: the one just shown.
        ContainerCase{"wayland", kTree, {0, "Quillstack", kWayland}, 30},
        ContainerCase{"wayland title", kTree, {0, "Quillstack Settings", kWayland}, 14},
        ContainerCase{"wayland not listed yet", kTree, {0, "Quillstack History", kWayland}, std::nullopt},
        // A window no window manager sees is in no tree.
        ContainerCase{"offscreen", kTree, {4194321, "Quillstack", OwnWindow::Kind::Other}, std::nullopt},
        ContainerCase{"not a tree", json::parse(R"("root")"), {4194321, "Quillstack", kX11}, std::nullopt},
        ContainerCase{"odd fields",
                      json::parse(R"({"id": 1, "nodes": {"id": 2}, "floating_nodes": [
                        {"id": "3", "pid": 100, "shell": "xwayland", "window": 4194321},
                        {"id": 4, "pid": "100", "shell": "xwayland", "window": 4194321},
                        {"id": 5, "pid": 100, "shell": 7, "window": 4194321},
                        {"id": 6, "pid": 100, "shell": "xwayland", "window": "4194321"},
                        {"id": 7, "pid": 100, "shell": "xdg_shell", "name": null},
                        [1, 2]]})"),
                      {4194321, "Quillstack", kX11},
                      std::nullopt}),
    [](const auto& test) { return case_name(test.param.what); });

TEST(OwnContainer, TheNewestOfOurWaylandWindowsSoTitled) {
    // 30 lies in the scratchpad, listed before the workspace; the newest wins wherever it is.
    json tree = kTree;
    // Follows the second output to its first workspace, container 5, and adds 40 after the windows
    // already there. In kTree itself the match with the highest id, 30, is also the first one met,
    // so a search that stopped at the first would pass; here it would return 30 and fail.
    tree["nodes"][1]["nodes"][0]["floating_nodes"].push_back(
        json{{"id", 40}, {"name", "Quillstack"}, {"pid", 100}, {"shell", "xdg_shell"}});
    EXPECT_EQ(find_own_container(tree, 100, {0, "Quillstack", kWayland}), 40);
}

struct AreaCase {
    // The GET_WORKSPACES reply as text, parsed in the test and printed when a case fails.
    const char* workspaces;
    std::optional<ScreenFrame> area;
};

class FocusedWorkArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(FocusedWorkArea, IsTheFocusedWorkspacesRect) {
    EXPECT_EQ(focused_work_area(json::parse(GetParam().workspaces)), GetParam().area) << GetParam().workspaces;
}

// In the first case the focused workspace is the second listed, so taking the first would fail;
// its top of 23 and height of 777 add up to the output's 800. The cases without an area each spoil
// one thing: nothing focused, a width of 0, a y or a focused flag given as text, no rect, an
// object in place of the list, an empty list.
INSTANTIATE_TEST_SUITE_P(
    Workspaces, FocusedWorkArea,
    ::testing::Values(
        // A bar across the top of the focused output takes 23 from its workspace.
        AreaCase{R"([{"name":"1","focused":false,"rect":{"x":0,"y":0,"width":1280,"height":800}},
                     {"name":"2","focused":true,"rect":{"x":1280,"y":23,"width":1066,"height":777}}])",
                 ScreenFrame{1280, 23, 1066, 777}},
        // Outputs left of or above the first have negative layout coordinates.
        AreaCase{R"([{"focused":true,"rect":{"x":-1920,"y":-100,"width":1920,"height":1080}}])",
                 ScreenFrame{-1920, -100, 1920, 1080}},
        AreaCase{R"([{"focused":false,"rect":{"x":0,"y":0,"width":1280,"height":800}}])", std::nullopt},
        AreaCase{R"([{"focused":true,"rect":{"x":0,"y":0,"width":0,"height":800}}])", std::nullopt},
        AreaCase{R"([{"focused":true,"rect":{"x":0,"y":"0","width":1280,"height":800}}])", std::nullopt},
        AreaCase{R"([{"focused":"yes","rect":{"x":0,"y":0,"width":1280,"height":800}}])", std::nullopt},
        AreaCase{R"([{"focused":true}])", std::nullopt}, AreaCase{R"({"focused":true})", std::nullopt},
        AreaCase{R"([])", std::nullopt}));

TEST(MoveCommand, NamesTheContainerAndTheCornerInLayoutPixels) {
    // Only the corner goes into the command. The width and height, 1264 and 326, are left out, so
    // the move does not ask for a new size.
    EXPECT_EQ(move_command(12, {8, 29, 1264, 326}), "[con_id=12] move absolute position 8 px 29 px");
    EXPECT_EQ(move_command(7, {-1912, 6, 1904, 326}), "[con_id=7] move absolute position -1912 px 6 px");
}

// A sway listening on a socket of its own, answering every request from `answer`, one
// connection after another, and keeping what it was asked.
class FakeSway {
public:
    using Answer = std::function<std::string(const Request&)>;

    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns; until serve() accepts it, the connection waits in the backlog.
    explicit FakeSway(Answer answer) : answer_(std::move(answer)) {
        path_ = (dir_ / "sway-ipc.sock").string();
        // Starts out all zero, so the path copied in without its terminator still ends in one,
        // provided it is shorter than sun_path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.data(), path_.size());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            ADD_FAILURE() << "cannot listen on " << path_;
        server_ = std::thread([this] { serve(); });
    }
    // Shutting the listener down makes the waiting accept4 fail, which ends serve(). The
    // descriptor is closed only after the join, so the thread never uses a number that has been
    // given to something else. A client still connected would keep serve() reading and hold up the
    // join, so the client has to go first: the tests declare it after the fake.
    ~FakeSway() {
        ::shutdown(listener_, SHUT_RDWR);
        server_.join();
        ::close(listener_);
    }

    const std::string& path() const { return path_; }
    // Once the client has finished: the server thread reads it only between connections.
    std::vector<Request> requests() {
        // Returns a copy made under the lock, because the server's thread may still be adding to
        // the list.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Serves one connection until its client closes it and only then accepts the next, so a second
    // client waits meanwhile. It returns when accept4 fails, as it does once the destructor shuts
    // the listener down.
    void serve() {
        for (;;) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            while (auto request = read_request(client)) {
                {
                    // Held only for the append, so answer_ runs without the lock, on this thread.
                    std::lock_guard lock(mutex_);
                    requests_.push_back(*request);
                }
                // The request is recorded before its reply goes out, so a client that has its
                // reply can rely on finding the request in requests(). The reply repeats the
                // request's type, without which the client would call it malformed.
                write_all(client, reply_frame(request->type, answer_(*request)));
            }
            ::close(client);
        }
    }

    test::TempDir dir_;
    std::string path_;
    Answer answer_;
    int listener_ = -1;
    std::mutex mutex_;
    std::vector<Request> requests_;
    // The destructor must join it, since destroying a std::thread that is still joinable ends the
    // program.
    std::thread server_;
};

class SwayWindows : public ::testing::Test {
protected:
    std::unique_ptr<SwayWindowSystem> windows(const std::string& socket) {
        auto inner = std::make_unique<fake::FakeWindowSystem>();
        // The pointer is taken before ownership moves into the returned object. It is valid only
        // as long as that object lives, and a second call points it at the newer one.
        inner_ = inner.get();
        return std::make_unique<SwayWindowSystem>(std::move(inner), socket);
    }

    // A tree with our panel as sway lists it once mapped.
    static std::string tree_with_panel(bool x11) {
        // The pid is this process's own, because SwayWindowSystem is given none and looks for
        // windows of the process it runs in.
        json panel = {{"id", 21}, {"type", "floating_con"}, {"name", "Quillstack"}, {"pid", ::getpid()}};
        panel["shell"] = x11 ? "xwayland" : "xdg_shell";
        // Only an Xwayland window has an X11 id. It must equal the id in the OwnWindow that the
        // tests pass to place().
        if (x11) panel["window"] = 4194321;
        // The arrays are spelled out with json::array because nlohmann's brace lists can otherwise
        // be read as an object. The panel, 21, lies below container 5, so it is found only by
        // descending.
        return json{{"id", 1}, {"nodes", json::array({json{{"id", 5}, {"floating_nodes", json::array({panel})}}})}}
            .dump();
    }

    fake::FakeWindowSystem* inner_ = nullptr;
};

TEST_F(SwayWindows, MovesOurWindowOnceSwayListsIt) {
    for (bool x11 : {false, true}) {
        SCOPED_TRACE(x11 ? "Xwayland" : "Wayland");
        // Stands for the time between showing the window and sway listing it; until it is set, the
        // tree reply holds no windows.
        bool mapped = false;
        FakeSway sway([&](const Request& request) -> std::string {
            if (request.type == 4) return mapped ? tree_with_panel(x11) : R"({"id":1,"nodes":[]})";
            return R"([{"success":true}])";
        });
        auto system = windows(sway.path());
        // The Wayland round passes the X11 id too, but its tree has no window field, so the match
        // must come from the title and the process.
        OwnWindow panel{4194321, "Quillstack", x11 ? kX11 : kWayland};
        ScreenFrame frame{8, 29, 1264, 326};
        // NotYet tells the caller to try again. No move is sent for it, which the count of
        // requests below confirms.
        EXPECT_EQ(system->place(panel, frame), Placing::NotYet);
        mapped = true;
        EXPECT_EQ(system->place(panel, frame), Placing::Done);
        auto asked = sway.requests();
        // The first call to place() asks for the tree only; the second asks for it again, as the
        // old one lacked the panel, and then sends the move. That makes types 4, 4 and 0.
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[0].type, 4u);
        EXPECT_EQ(asked[1].type, 4u);
        EXPECT_EQ(asked[2].type, 0u);
        EXPECT_EQ(asked[2].payload, "[con_id=21] move absolute position 8 px 29 px");
    }
}

TEST_F(SwayWindows, TheWorkAreaIsTheFocusedWorkspace) {
    FakeSway sway([](const Request& request) -> std::string {
        if (request.type == 1)
            return R"([{"focused":false,"rect":{"x":0,"y":0,"width":1280,"height":800}},
                       {"focused":true,"rect":{"x":1280,"y":23,"width":1066,"height":777}}])";
        // Any other request gets an empty list, so the expected area can come only from asking for
        // the workspaces.
        return "[]";
    });
    auto system = windows(sway.path());
    EXPECT_EQ(system->work_area(), (ScreenFrame{1280, 23, 1066, 777}));
}

// Without sway the panel stays where sway put it, and nothing is asked again.
TEST_F(SwayWindows, AnUnreachableOrRefusingSwayLeavesThePlacementAlone) {
    test::TempDir dir;
    auto gone = windows((dir / "sway-ipc.sock").string());
    EXPECT_EQ(gone->work_area(), std::nullopt);
    // Done although nothing was moved: NotYet would have the caller try again for a sway that is
    // not there.
    EXPECT_EQ(gone->place({4194321, "Quillstack", kX11}, {8, 6, 1264, 326}), Placing::Done);

    // This sway lists the panel but turns the move down, so the failure comes one step later than
    // with the missing socket. The answer is Done here as well.
    FakeSway refusing([](const Request& request) -> std::string {
        if (request.type == 4) return tree_with_panel(true);
        return R"([{"success":false,"error":"Invalid criteria"}])";
    });
    auto system = windows(refusing.path());
    EXPECT_EQ(system->place({4194321, "Quillstack", kX11}, {8, 6, 1264, 326}), Placing::Done);
}

// An offscreen window is in no tree: it is not waited for, and sway is not asked.
TEST_F(SwayWindows, AWindowNoWindowManagerSeesIsLeftAlone) {
    FakeSway sway([](const Request&) -> std::string { return R"({"id":1,"nodes":[]})"; });
    auto system = windows(sway.path());
    // Had the window been looked up, this empty tree would have given NotYet, as it does for a
    // panel not mapped yet. Done with no request recorded shows that the kind is checked first.
    EXPECT_EQ(system->place({1, "Quillstack", OwnWindow::Kind::Other}, {8, 6, 1264, 326}), Placing::Done);
    EXPECT_TRUE(sway.requests().empty());
}

TEST_F(SwayWindows, EverythingElseIsTheWrappedWindowSystems) {
    test::TempDir dir;
    // Nothing listens on this path, so what is checked below has to come from the wrapped fake and
    // must not depend on reaching sway.
    auto system = windows((dir / "sway-ipc.sock").string());
    inner_->active = AppWindow{7, 70, "foot", "foot"};
    inner_->composited = false;
    // Values are set on the fake and read through the wrapper, then calls are made on the wrapper
    // and looked up in the fake, which covers both directions.
    EXPECT_EQ(system->active_window(), inner_->active);
    EXPECT_FALSE(system->compositing());
    system->keep_off_taskbar(42);
    EXPECT_EQ(inner_->off_taskbar, std::vector<std::uint64_t>{42});
    ASSERT_TRUE(system->activate(AppWindow{7, 70, "foot", "foot"}));
    EXPECT_EQ(inner_->activations.size(), 1u);
}

}  // namespace
}  // namespace quill::platform::wayland
