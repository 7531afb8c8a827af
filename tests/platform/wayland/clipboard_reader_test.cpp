// The Wayland reader under a headless sway of its own (with-sway.sh), with wl-copy as the owner.
#include "platform/wayland/clipboard_reader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "support/eventually.h"
#include "support/process.h"

namespace quill::platform::wayland {
namespace {

using namespace std::chrono_literals;
using Environment = std::map<std::string, std::optional<std::string>>;

constexpr const char* kHostileSource = QUILLSTACK_HOSTILE_SOURCE;

class WaylandReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a compositor (run through with-sway.sh)";
        auto found = test::find_program("wl-copy");
        if (!found) GTEST_SKIP() << "wl-copy is not installed";
        wl_copy_ = *found;
        auto opened = WaylandClipboardReader::open();
        ASSERT_TRUE(opened) << opened.error().chain();
        reader_ = std::move(*opened);
    }

    void TearDown() override {
        if (owner_) {
            owner_->signal(SIGTERM);
            owner_->wait(5s);
        }
    }

    // wl-copy takes the clipboard and keeps it until the next copy; returns once the reader
    // has seen the change.
    ::testing::AssertionResult copy(std::vector<std::string> arguments) {
        std::int64_t seen = reader_->selection_serial();
        arguments.insert(arguments.begin(), {wl_copy_, "--foreground"});
        auto previous = std::move(owner_);
        owner_ = std::make_unique<test::Process>(std::move(arguments), Environment{});
        if (!changed_since(seen)) return ::testing::AssertionFailure() << "no selection event: " << owner_->err();
        if (previous) {
            previous->signal(SIGTERM);
            previous->wait(5s);
        }
        return ::testing::AssertionSuccess();
    }

    bool changed_since(std::int64_t seen) {
        return test::eventually([&] {
            reader_->wait_for_change(seen, 50ms, system_clock(), wake_);
            return reader_->selection_serial() != seen;
        });
    }

    std::string wl_copy_;
    WakeSignal wake_;
    std::unique_ptr<WaylandClipboardReader> reader_;
    std::unique_ptr<test::Process> owner_;
};

// An owner that gave nothing readable yet still holds the clipboard, so that its copy is read
// again; once its selection is replaced or cleared, the look no longer stands for anyone.
TEST_F(WaylandReaderTest, TheLastLookIsOwnedWhileItsSelectionIsTheClipboard) {
    std::int64_t seen = reader_->selection_serial();
    test::Process late({kHostileSource, "late"}, {});
    ASSERT_TRUE(test::eventually([&] { return late.out() == "offered\n" || late.wait(0ms); })) << late.err();
    ASSERT_TRUE(changed_since(seen));
    reader_->refresh();
    EXPECT_EQ(reader_->item_count(), 0u) << "its file list came empty";
    EXPECT_TRUE(reader_->owned());
    // The same selection, asked again, answers.
    reader_->refresh();
    EXPECT_EQ(reader_->item_count(), 1u);
    EXPECT_TRUE(reader_->owned());

    ASSERT_TRUE(copy({"ready"}));
    EXPECT_FALSE(reader_->owned()) << "the look before was replaced";
    reader_->refresh();
    EXPECT_EQ(reader_->item_count(), 1u);
    EXPECT_TRUE(reader_->owned());
    late.signal(SIGTERM);
    late.wait(5s);

    seen = reader_->selection_serial();
    auto cleared = test::run_process({wl_copy_, "--clear"}, {});
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    ASSERT_TRUE(changed_since(seen));
    EXPECT_FALSE(reader_->owned());
    reader_->refresh();
    EXPECT_FALSE(reader_->owned());
}

}  // namespace
}  // namespace quill::platform::wayland
