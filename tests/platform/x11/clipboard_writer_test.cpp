/*
 * Checks an X11ClipboardWriter on a real X server from the outside: xclip processes and an
 * X11ClipboardReader ask for what it wrote, and other xclip processes take the clipboard away. The
 * fixture opens a writer for each test on a clock the test steps by hand, so the times it reports
 * are exact. What the writer learns from the server, such as a new owner, is awaited with
 * test::serve_until, which keeps it served until the condition holds. Tests are skipped when
 * DISPLAY is unset.
 */
#include "platform/x11/clipboard_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "platform/x11/clipboard_reader.h"
#include "platform/fake/stepped_time.h"
#include "support/serving.h"

namespace quill::platform::x11 {
namespace {

using namespace std::chrono_literals;

Representation rep(std::string type, Bytes data) { return {std::move(type), std::move(data)}; }
Representation text(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }

class ClipboardWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        auto opened = X11ClipboardWriter::open(clock);
        ASSERT_TRUE(opened) << opened.error().chain();
        writer = std::move(*opened);
    }

    test::Finished xclip_out(const std::string& target) {
        return test::run_while_serving(*writer, {"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", target});
    }

    // The writer reads this clock during the whole test, so it is declared first: members are
    // destroyed in reverse order, and the writer goes before its clock.
    platform::fake::SteppedTime clock;
    std::unique_ptr<X11ClipboardWriter> writer;
};

TEST_F(ClipboardWriterTest, ServesEveryTargetItOffers) {
    ASSERT_TRUE(writer->write({ClipItem{{text("public.utf8-plain-text", "Привіт"), text("public.html", "<b>hi</b>"),
                                         text("org.nspasteboard.RestoredType", "")}}}));
    EXPECT_TRUE(writer->owns_clipboard());
    // One representation answers under three X target names, each with the same UTF-8 bytes.
    for (const char* target : {"UTF8_STRING", "text/plain", "text/plain;charset=utf-8"}) {
        auto read = xclip_out(target);
        EXPECT_EQ(read.status, 0) << target << ": " << read.err;
        EXPECT_EQ(read.out, "Привіт") << target;
    }
    EXPECT_EQ(xclip_out("text/html").out, "<b>hi</b>");
    // TARGETS, TIMESTAMP and MULTIPLE were not among the representations written; the writer adds
    // them itself. The marker type has no X counterpart here and is listed under its own name,
    // though its data is empty.
    auto targets = xclip_out("TARGETS");
    for (const char* name :
         {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "text/html", "org.nspasteboard.RestoredType"})
        EXPECT_NE(targets.out.find(name), std::string::npos) << name << " missing from " << targets.out;
    // A target not offered is refused.
    EXPECT_NE(xclip_out("image/png").status, 0);
}

TEST_F(ClipboardWriterTest, ServedWhileTheMainThreadIsBusy) {
    // A toolkit of this very process that pastes waits on the main thread for the answer:
    // the clipboard must be served without it.
    ASSERT_TRUE(writer->write({ClipItem{{text("public.utf8-plain-text", "from our own field")}}}));
    // run_process blocks this thread until xclip ends, and nothing in this test serves the writer
    // meanwhile, unlike xclip_out. The answer has to come without this thread's help.
    auto read = test::run_process({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, {}, 10s);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "from our own field");
}

TEST_F(ClipboardWriterTest, LargeDataGoesOutInPieces) {
    // 3 * 1024 * 1024 + 17 is 3145745 bytes, an odd number, so pieces of any even size leave a
    // shorter last one.
    Bytes picture(3 * 1024 * 1024 + 17);
    // The fixed seed gives the same bytes on every run, and random content shows a piece that is
    // lost, repeated or out of order.
    std::mt19937 random(7);
    for (auto& byte : picture) byte = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(writer->write({ClipItem{{rep("public.png", picture)}}}));
    auto read = xclip_out("image/png");
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out.size(), picture.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, megabytes of binary,
    // on a failure.
    EXPECT_TRUE(read.out == std::string(as_text(picture)));
    EXPECT_EQ(writer->transfers_in_progress(), 0u);
}

TEST_F(ClipboardWriterTest, TheCaptureSeesTheRestoredMarker) {
    auto reader = X11ClipboardReader::open();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(writer->write(
        {ClipItem{{text("public.utf8-plain-text", "again"), text("org.nspasteboard.RestoredType", "")}}}));
    // The reader asks on its own connection while this thread serves.
    std::vector<std::string> types;
    std::thread look([&] {
        (*reader)->refresh();
        types = (*reader)->types();
    });
    test::serve_until(*writer, [&] { return !types.empty(); });
    look.join();
    EXPECT_NE(std::ranges::find(types, "org.nspasteboard.RestoredType"), types.end());
}

TEST_F(ClipboardWriterTest, SelectionSerialCountsEveryOwner) {
    std::int64_t before = writer->selection_serial();
    ASSERT_TRUE(writer->write({ClipItem{{text("public.utf8-plain-text", "mine")}}}));
    // The own write is counted by the time write() returns.
    EXPECT_EQ(writer->selection_serial(), before + 1);

    // With -quiet xclip stays in the foreground instead of forking, so the process held here is
    // the clipboard's owner itself.
    test::Process xclip({"/usr/bin/xclip", "-selection", "clipboard", "-quiet", "-i"}, {}, "theirs");
    ASSERT_TRUE(test::serve_until(*writer, [&] { return !writer->owns_clipboard(); }));
    // The own write made it before + 1 and xclip's takeover adds at least one: from 7 to 8, then 9
    // or more. A lower bound leaves room for further owner changes.
    EXPECT_GE(writer->selection_serial(), before + 2);
}

TEST_F(ClipboardWriterTest, AnOwnerThatLeavesIsReported) {
    std::vector<std::int64_t> abandoned;
    writer->on_abandoned([&](std::int64_t since) {
        abandoned.push_back(since);
        // Put something back, as the keep-alive does.
        (void)writer->write({ClipItem{{text("public.utf8-plain-text", "kept")}}});
    });
    // Set before xclip starts, so that its takeover is stamped 5000.
    clock.set_now_ms(5'000);
    {
        test::Process xclip({"/usr/bin/xclip", "-selection", "clipboard", "-quiet", "-i"}, {}, "short-lived");
        std::int64_t before = writer->selection_serial();
        // The writer must have noted the new owner before the clock moves on, or the takeover
        // would be stamped 9000.
        ASSERT_TRUE(test::serve_until(*writer, [&] { return writer->selection_serial() > before; }));
        clock.set_now_ms(9'000);
        // SIGKILL gives xclip no chance to hand anything over; the server drops its connection and
        // the selection is left without an owner.
        xclip.signal(SIGKILL);
        ASSERT_TRUE(xclip.wait(5s));
    }
    ASSERT_TRUE(test::serve_until(*writer, [&] { return !abandoned.empty(); }));
    // The handler gets the time the lost owner took the clipboard, 5000, not the time it went,
    // 9000.
    EXPECT_EQ(abandoned, std::vector<std::int64_t>{5'000});
    // The write made inside the handler took effect, so the writer has to allow being called from
    // its own callback.
    EXPECT_EQ(xclip_out("UTF8_STRING").out, "kept");

    // An owner that gives the clipboard up to another is not leaving it empty.
    abandoned.clear();
    test::Process first({"/usr/bin/xclip", "-selection", "clipboard", "-quiet", "-i"}, {}, "one");
    ASSERT_TRUE(test::serve_until(*writer, [&] { return !writer->owns_clipboard(); }));
    test::Process second({"/usr/bin/xclip", "-selection", "clipboard", "-quiet", "-i"}, {}, "two");
    // xclip ends once it loses the selection, so after this wait the second process is known to be
    // the owner.
    ASSERT_TRUE(first.wait(5s));
    second.signal(SIGTERM);
    ASSERT_TRUE(second.wait(5s));
    ASSERT_TRUE(test::serve_until(*writer, [&] { return !abandoned.empty(); }));
    EXPECT_EQ(abandoned.size(), 1u);
}

}  // namespace
}  // namespace quill::platform::x11
