// `quillstack-cli watch` and the app on a real X server: copies made with xclip and a scripted
// clipboard owner end up (or, for secrets, never end up) in the history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "store/sqlite.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::eventually;
using test::Process;

constexpr const char* kCli = QUILLSTACK_CLI;
constexpr const char* kApp = QUILLSTACK_APP;
constexpr const char* kOwner = QUILLSTACK_CLIPBOARD_OWNER;
constexpr const char* kXclip = "/usr/bin/xclip";
// A std::string, unlike the constants above, so that a file name can be appended with +.
const std::string kTestData = QUILLSTACK_WATCH_DATA;

// Each test has a data folder of its own, but the clipboard belongs to the X server, so tests
// sharing a display would disturb each other if they ran at the same time. The usual course is to
// start the recorder, make a copy from another process, and poll the database until the clip
// appears.
class WatchTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the bodies can rely on a display and
    // on xclip.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        if (::access(kXclip, X_OK) != 0) GTEST_SKIP() << "xclip is not installed";
        data = dir / "data";
    }

    // Starts the recorder, waits until it is ready, then opens the history it has created. A copy
    // made before this returns may count as old clipboard content and never be recorded.
    std::unique_ptr<Process> start_watch() {
        auto watch = std::make_unique<Process>(std::vector<std::string>{kCli, "--data-dir", data.string(), "watch"},
                                               std::map<std::string, std::optional<std::string>>{});
        // The line comes once the recorder has read the clipboard's state and runs.
        bool ready = eventually([&] {
            // An early exit ends the waiting as well, so a recorder that fails to start is
            // reported at once with its error output. The check that follows tells the two
            // outcomes apart.
            return watch->err().find("Recording the clipboard") != std::string::npos || watch->wait(0ms).has_value();
        });
        EXPECT_TRUE(ready && !watch->wait(0ms)) << watch->err();
        // Read-only and without creating: the checks can't alter what the recorder writes, and a
        // missing database is an error instead of a new empty file.
        auto history = store::Connection::open((data / "history.sqlite3").string(),
                                               {.read_only = true, .create = false, .no_follow = true});
        EXPECT_TRUE(history) << (history ? "" : history.error().chain());
        // Replaces an earlier connection when a test starts the recorder again. If opening failed,
        // db keeps its earlier state, which in the first start is empty and makes count() give -1.
        if (history) db.emplace(std::move(*history));
        return watch;
    }

    // The condition is pasted into the SQL as it is; the default "1" matches every row. A missing
    // connection or a failed query gives -1, which can't be mistaken for an expected count of 0 or
    // more.
    std::int64_t count(const std::string& where = "1") {
        if (!db) return -1;
        return db->query_int("SELECT count(*) FROM clips WHERE " + where).value_or(-1);
    }

    // Waits for exactly n, not at least n. If one copy were stored as two clips, the wait would
    // normally run out instead of passing.
    bool wait_for_clips(std::int64_t n, const std::string& where = "1") {
        return eventually([&] { return count(where) == n; });
    }

    // The newest clip as `quillstack-cli show` reports it.
    json newest_clip() {
        auto listed = test::run_process({kCli, "--data-dir", data.string(), "list", "--json"}, {});
        EXPECT_EQ(listed.status, 0) << listed.err;
        auto ids = json::parse(listed.out, nullptr, false);
        // An empty history gives a null value, so comparing its fields fails in the test instead
        // of reading past the end of the list. The first listed id is taken as the newest.
        if (!ids.is_array() || ids.empty()) return {};
        auto shown = test::run_process(
            {kCli, "--data-dir", data.string(), "show", std::to_string(ids[0].get<int>()), "--json"}, {});
        EXPECT_EQ(shown.status, 0) << shown.err;
        return json::parse(shown.out, nullptr, false);
    }

    // The result is an array of items, each an array of representations, so items[0][0]["type"] is
    // the type of the first representation of the first item.
    json payload_of(std::int64_t id) {
        auto shown =
            test::run_process({kCli, "--data-dir", data.string(), "payload", std::to_string(id), "--json"}, {});
        EXPECT_EQ(shown.status, 0) << shown.err;
        return json::parse(shown.out, nullptr, false);
    }

    // xclip owns the clipboard in the foreground until the next copy takes it.
    std::unique_ptr<Process> xclip(const std::string& target, const std::filesystem::path& file) {
        // Without -quiet, xclip would go into the background and the Process would lose track of
        // it. Tests keep the returned pointer because X stores no clipboard data itself: once the
        // owner is gone, there is nothing left to read.
        return std::make_unique<Process>(
            std::vector<std::string>{kXclip, "-quiet", "-selection", "clipboard", "-t", target, file.string()},
            std::map<std::string, std::optional<std::string>>{});
    }

    std::unique_ptr<Process> xclip_text(const std::string& target, const std::string& text) {
        // Each copy gets a new file name, so an earlier xclip that still serves its file never
        // sees it change.
        auto file = dir / ("copy-" + std::to_string(++copies));
        std::ofstream(file, std::ios::binary) << text;
        return xclip(target, file);
    }

    // Starts the scripted owner, which can offer several targets at once or never answer. It
    // prints "ready", and tests wait for that before they count on its offer.
    std::unique_ptr<Process> owner(std::vector<std::string> args) {
        args.insert(args.begin(), kOwner);
        return std::make_unique<Process>(std::move(args), std::map<std::string, std::optional<std::string>>{});
    }

    test::TempDir dir;
    std::filesystem::path data;
    // Empty until a recorder or the app has created the history; the app's test fills it without
    // start_watch().
    std::optional<store::Connection> db;
    int copies = 0;
};

// Takes one recorder through the four kinds in turn: text, rich, image and file. The expected
// count grows by one each time, so each step relies on the ones before it.
TEST_F(WatchTest, RecordsTextRichTextPicturesAndFiles) {
    auto before = xclip_text("UTF8_STRING", "on the clipboard before the start");
    // Gives xclip time to take the clipboard, so that its text really is there when the recorder
    // starts.
    std::this_thread::sleep_for(200ms);
    auto watch = start_watch();
    // Nothing signals that a copy was ignored, so the test allows a moment in which a wrong
    // recording could show up.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(), 0) << "what was on the clipboard at launch was recorded";

    auto text = xclip_text("UTF8_STRING", "hello from xclip");
    ASSERT_TRUE(wait_for_clips(1)) << watch->err();
    auto clip = newest_clip();
    EXPECT_EQ(clip["kind"], "text");
    EXPECT_EQ(clip["preview"], "hello from xclip");
    EXPECT_EQ(clip["source"], "Linux") << "no window is active";

    auto rich = xclip_text("text/html", "<p>Hello <b>bold</b> world</p>");
    ASSERT_TRUE(wait_for_clips(2)) << watch->err();
    clip = newest_clip();
    EXPECT_EQ(clip["kind"], "rich");
    auto items = payload_of(clip["id"].get<std::int64_t>());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][0]["type"], "public.html");

    auto picture = xclip("image/png", kTestData + "/picture.png");
    ASSERT_TRUE(wait_for_clips(3)) << watch->err();
    clip = newest_clip();
    EXPECT_EQ(clip["kind"], "image");
    // The clip's row can appear before its thumbnail is made, so this is polled separately from
    // the clip count.
    EXPECT_TRUE(eventually([&] {
        return count("kind='image' AND id IN (SELECT id FROM content WHERE length(thumb)>0)") == 1;
    })) << "the picture got no thumbnail";

    auto folder = dir / "files";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(kTestData + "/picture.png", folder / "a.png");
    std::ofstream(folder / "b.txt") << "b";
    std::ofstream(folder / "c d.txt") << "c";
    // A URI list ends each line with a carriage return and a line feed. The space in the third
    // name is written %20 here and has to come back as "c d.txt" in the preview below.
    auto files = xclip_text("text/uri-list", "file://" + (folder / "a.png").string() + "\r\nfile://" +
                                                 (folder / "b.txt").string() + "\r\nfile://" + folder.string() +
                                                 "/c%20d.txt\r\n");
    ASSERT_TRUE(wait_for_clips(4)) << watch->err();
    clip = newest_clip();
    EXPECT_EQ(clip["kind"], "file");
    EXPECT_EQ(clip["preview"],
              (folder / "a.png").string() + "\n" + (folder / "b.txt").string() + "\n" + (folder / "c d.txt").string());
    // One copy of three files is one clip, with an item for each file.
    EXPECT_EQ(payload_of(clip["id"].get<std::int64_t>()).size(), 3u);
    // The first file's picture becomes the clip's preview.
    EXPECT_TRUE(eventually([&] { return count("kind='file' AND preview_kind='image' AND preview_pending=0") == 1; }));

    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(10s), 0) << watch->err();
}

// The owner offers ordinary text together with the hint that password managers set, and the hint
// alone must keep the text out.
TEST_F(WatchTest, ASecretIsNeverRecordedNotEvenForAMoment) {
    auto watch = start_watch();
    auto secret = owner({"--text", "UTF8_STRING", "hunter2-secret", "--text", "x-kde-passwordManagerHint", "secret"});
    // The clock starts only once the secret is on offer; otherwise part of the observation time
    // could pass before there was anything to record.
    ASSERT_TRUE(eventually([&] { return secret->out().find("ready") != std::string::npos; })) << secret->err();
    auto deadline = std::chrono::steady_clock::now() + 1500ms;
    // Looks about every 5 ms for 1.5 seconds, at most some 300 times, because one check at the end
    // would miss a clip that was stored and then deleted.
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(count(), 0) << "the secret was stored";
        std::this_thread::sleep_for(5ms);
    }

    // An ordinary copy that does get recorded shows that the recorder was alive all along, so the
    // zero counts above mean something.
    auto after = xclip_text("UTF8_STRING", "not a secret");
    ASSERT_TRUE(wait_for_clips(1)) << watch->err();
    // The search text is checked too, as the secret must not survive there either.
    EXPECT_EQ(count("search LIKE '%hunter2%'"), 0);
    EXPECT_EQ(newest_clip()["preview"], "not a secret");

    watch->signal(SIGINT);
    EXPECT_EQ(watch->wait(10s), 0) << watch->err();
}

TEST_F(WatchTest, AnOwnerThatNeverAnswersDoesNotStopTheNextCopy) {
    auto watch = start_watch();
    auto hung = owner({"--hang", "--text", "UTF8_STRING", "never delivered"});
    ASSERT_TRUE(eventually([&] { return hung->out().find("ready") != std::string::npos; })) << hung->err();
    // Lets the recorder start asking the silent owner for its data, so the next copy arrives in
    // the middle of that wait.
    std::this_thread::sleep_for(200ms);

    auto next = xclip_text("UTF8_STRING", "copied after the hang");
    // Needs a count of exactly one, so the clip that was never delivered must not leave an empty
    // row either.
    ASSERT_TRUE(wait_for_clips(1)) << watch->err();
    EXPECT_EQ(newest_clip()["preview"], "copied after the hang");
    EXPECT_EQ(count("preview='never delivered'"), 0);

    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(10s), 0) << watch->err();
}

TEST_F(WatchTest, RefusesToRunWhileTheHistoryIsInUse) {
    std::filesystem::create_directories(data);
    int fd = ::open((data / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto refused = test::run_process({kCli, "--data-dir", data.string(), "watch"}, {}, 10s);
    ::close(fd);
    EXPECT_EQ(refused.status, 1);
    // The ending is the system's text for a lock that is already held: the recorder gives up at
    // once instead of waiting for it.
    EXPECT_EQ(refused.err,
              "Error: Quillstack already running or history unavailable: Resource temporarily unavailable\n");

    // The lock goes with the recorder.
    auto watch = start_watch();
    auto second = test::run_process({kCli, "--data-dir", data.string(), "watch"}, {}, 10s);
    EXPECT_EQ(second.status, 1);
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(10s), 0);
    // The first recorder has ended by now, so a third can start. What keeps others out is the lock
    // held by a living process, not the presence of the lock file.
    auto third = start_watch();
    third->signal(SIGTERM);
    EXPECT_EQ(third->wait(10s), 0);
}

TEST_F(WatchTest, TheAppRecordsTheClipboardAndSharesTheLock) {
    // The app gets no --data-dir, so XDG_DATA_HOME is what keeps it away from the user's real
    // history.
    auto app = std::make_unique<Process>(std::vector<std::string>{kApp},
                                         std::map<std::string, std::optional<std::string>>{
                                             {"XDG_DATA_HOME", dir.path().string()}, {"HOME", dir.path().string()}});
    // The helpers read this member, so from here on newest_clip() and the second recorder use the
    // app's own history.
    data = dir / "Quillstack";
    // Also stops when the app has quit, so a failed start is reported by the next line without
    // using up the whole wait.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(data / "history.sqlite3") || app->wait(0ms); }));
    ASSERT_FALSE(app->wait(0ms)) << app->err();
    auto history = store::Connection::open((data / "history.sqlite3").string(),
                                           {.read_only = true, .create = false, .no_follow = true});
    ASSERT_TRUE(history);
    db.emplace(std::move(*history));

    // Copies made before the recorder has looked at the clipboard are, rightly, not taken;
    // copy until one is.
    std::vector<std::unique_ptr<Process>> owners;
    bool recorded = false;
    // Up to 20 copies with half a second each, so about ten seconds at most. The number in the
    // text makes each attempt a different copy.
    for (int attempt = 0; attempt < 20 && !recorded; ++attempt) {
        owners.push_back(xclip_text("UTF8_STRING", "copied while the app runs " + std::to_string(attempt)));
        recorded = eventually([&] { return count() > 0; }, 500ms);
    }
    ASSERT_TRUE(recorded) << app->err();
    // Which attempt got through is not known, so only the start of the text is compared.
    EXPECT_EQ(newest_clip()["preview"].get<std::string>().rfind("copied while the app runs", 0), 0u);

    auto second = test::run_process({kCli, "--data-dir", data.string(), "watch"}, {}, 10s);
    EXPECT_EQ(second.status, 1) << "the app and watch recorded the same history at once";

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(10s), 0) << app->err();
}

// An X server of the test's own, so that it can go away while watch records it.
std::unique_ptr<Process> start_own_x_server(std::string& display) {
    // Tries up to 20 display numbers and sets display only when a server is up; otherwise it
    // returns null and leaves display alone.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Numbers run from 400 to 899, and the process id spreads parallel runs apart. With
        // process id 1234 the first try is 634 and the next 671. As 37 shares no factor with 500,
        // the 20 tries are all different.
        int number = 400 + (::getpid() + attempt * 37) % 500;
        // The socket file shows that the number is probably taken. Should another server still
        // grab it first, Xvfb exits and the loop moves on.
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
        std::string name = ":" + std::to_string(number);
        auto server = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/Xvfb", name, "-nolisten", "tcp", "-screen", "0", "640x480x24"},
            std::map<std::string, std::optional<std::string>>{});
        // A running process may not accept connections yet, so xprop has to reach the server. An
        // exit of Xvfb ends the wait too, and the check below sorts that out.
        bool up = eventually([&] {
            return server->wait(0ms).has_value() ||
                   test::run_process({"/usr/bin/xprop", "-display", name, "-root", "-len", "0", "_NET_SUPPORTED"}, {},
                                     5s)
                           .status == 0;
        });
        if (up && !server->wait(0ms)) {
            display = name;
            return server;
        }
    }
    return nullptr;
}

TEST_F(WatchTest, EndsWithAnErrorWhenTheXServerGoesAway) {
    std::string display;
    auto server = start_own_x_server(display);
    ASSERT_TRUE(server) << "no X server of the test's own could be started";
    // Started directly, not through start_watch(), because the recorder needs the private server's
    // display instead of the inherited one.
    Process watch({kCli, "--data-dir", data.string(), "watch"}, {{"DISPLAY", display}});
    ASSERT_TRUE(eventually([&] { return watch.err().find("Recording the clipboard") != std::string::npos; }))
        << watch.err();
    server->signal(SIGTERM);
    server->wait(10s);
    // A service manager sees it end, and restarts it; the lock goes with it.
    EXPECT_EQ(watch.wait(20s), 1) << watch.err();
    EXPECT_NE(watch.err().find("The clipboard can no longer be read, so copies are not recorded.\n"), std::string::npos)
        << watch.err();
    // The reason has to be the last thing written, after the notice that copies are no longer
    // recorded.
    EXPECT_TRUE(watch.err().ends_with("Error: Lost the connection to the X display.\n")) << watch.err();
    // The display is still gone, so this run must fail as well, but with a complaint about the
    // display and not about a lock left behind.
    auto again = test::run_process({kCli, "--data-dir", data.string(), "watch"}, {{"DISPLAY", display}}, 10s);
    EXPECT_NE(again.err.find("X display"), std::string::npos) << again.err;
}

TEST_F(WatchTest, NeedsADesktop) {
    auto refused = test::run_process({kCli, "--data-dir", data.string(), "watch"},
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, 10s);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Error: No desktop session can be reached: neither the Wayland display (WAYLAND_DISPLAY) nor the X "
              "display (DISPLAY).\n");
    // The refusal comes before the history is created, so a failed start leaves no empty database.
    EXPECT_FALSE(std::filesystem::exists(data / "history.sqlite3"));

    // Here a display is named but can't be reached, which is a different failure from having none
    // named at all.
    auto unreachable = test::run_process({kCli, "--data-dir", data.string(), "watch"},
                                         {{"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", std::nullopt}}, 10s);
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("X display"), std::string::npos) << unreachable.err;
    EXPECT_EQ(unreachable.err.find("Recording the clipboard"), std::string::npos) << "it never recorded";
}

}  // namespace
}  // namespace quill
