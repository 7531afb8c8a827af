// The paste thread with pipes of the test's own as the pasters; no compositor needed.
#include "platform/wayland/paste_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

namespace quill::platform::wayland {
namespace {

// More than a pipe holds, so that a paster that does not read holds its paste open.
constexpr std::size_t kLarge = 1 << 20;

std::shared_ptr<const Bytes> clip_of(std::size_t size, char fill) {
    return std::make_shared<const Bytes>(Bytes(size, static_cast<std::uint8_t>(fill)));
}

// A paster's pipe: the server gets the write end, the test reads the other.
class Paster {
public:
    Paster() {
        std::array<int, 2> ends{};
        if (::pipe(ends.data()) == 0) {
            read_end_ = ends[0];
            write_end_ = ends[1];
        }
    }
    ~Paster() {
        for (int end : {read_end_, write_end_})
            if (end >= 0) ::close(end);
    }
    Paster(const Paster&) = delete;
    Paster& operator=(const Paster&) = delete;

    bool open() const { return read_end_ >= 0; }
    // The write end, for the server to own from now on.
    int hand_over() { return std::exchange(write_end_, -1); }
    // All the server writes, up to its close.
    Bytes read_all() {
        Bytes got;
        std::array<std::uint8_t, 65536> piece{};
        for (;;) {
            ssize_t n = ::read(read_end_, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return got;
            got.insert(got.end(), piece.begin(), piece.begin() + n);
        }
    }
    void close_early() { ::close(std::exchange(read_end_, -1)); }

private:
    int read_end_ = -1;
    int write_end_ = -1;
};

class PasteServerTest : public ::testing::Test {
protected:
    // A paster that closes its end early must not end the program (the writer ignores it too).
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
};

TEST_F(PasteServerTest, APasterThatDoesNotReadHoldsUpNobody) {
    PasteServer server;
    auto large = clip_of(kLarge, 'a');
    Paster stalled, quick, gone;
    ASSERT_TRUE(stalled.open() && quick.open() && gone.open());
    server.serve(large, stalled.hand_over());
    gone.close_early();
    server.serve(large, gone.hand_over());
    server.serve(clip_of(kLarge, 'b'), quick.hand_over());
    EXPECT_EQ(quick.read_all(), *clip_of(kLarge, 'b'));
    EXPECT_EQ(stalled.read_all(), *large);
}

// Past the limit a paste is closed at once: its paster gets an empty paste, the others all of
// theirs, and once they are done there is room again.
TEST_F(PasteServerTest, PastesOverTheLimitAreClosedUnserved) {
    PasteServer server(2);
    auto large = clip_of(kLarge, 'c');
    Paster first, second, over;
    ASSERT_TRUE(first.open() && second.open() && over.open());
    server.serve(large, first.hand_over());
    server.serve(large, second.hand_over());
    server.serve(large, over.hand_over());
    EXPECT_TRUE(over.read_all().empty());
    EXPECT_EQ(first.read_all(), *large);
    EXPECT_EQ(second.read_all(), *large);

    Paster later;
    ASSERT_TRUE(later.open());
    server.serve(large, later.hand_over());
    EXPECT_EQ(later.read_all(), *large);
}

TEST_F(PasteServerTest, AnEmptyRepresentationIsAnEmptyPaste) {
    PasteServer server;
    Paster paster;
    ASSERT_TRUE(paster.open());
    server.serve(clip_of(0, 'x'), paster.hand_over());
    EXPECT_TRUE(paster.read_all().empty());
}

// Pastes still going when the writer goes are closed with it.
TEST_F(PasteServerTest, GoingAwayClosesThePastesStillGoing) {
    Paster paster;
    ASSERT_TRUE(paster.open());
    {
        PasteServer server;
        server.serve(clip_of(kLarge, 'd'), paster.hand_over());
    }
    EXPECT_LT(paster.read_all().size(), kLarge);
}

}  // namespace
}  // namespace quill::platform::wayland
