// Quillstack on KWin: a headless kwin_wayland of its own (tests/support/with-kwin.sh), which lists
// its windows through org_kde_plasma_window_management to the programs whose desktop entry asks.
// The recorder reads the clipboard through data control and names the source from that list;
// Qt windows of ours (foot cannot run on KWin's virtual output) and wl-copy are the applications.
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>

#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quill::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;
using Environment = std::map<std::string, std::optional<std::string>>;

constexpr const char* kCli = QUILLSTACK_CLI;
constexpr const char* kWindow = QUILLSTACK_WAYLAND_WINDOW;
constexpr const char* kWindowList = QUILLSTACK_WINDOW_LIST;

class KWinSession : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("WAYLAND_DISPLAY");
        if (display == nullptr || std::string(display) != "wayland-quillstack")
            GTEST_SKIP() << "needs a KWin session (run through with-kwin.sh)";
        auto found = find_program("wl-copy");
        if (!found) GTEST_SKIP() << "wl-copy is not installed (Debian package wl-clipboard)";
        wl_copy_ = *found;
        data_ = dir_ / "data";
    }

    void TearDown() override {
        for (auto& copier : copiers_) copier->signal(SIGTERM);
        if (watch_) {
            watch_->signal(SIGTERM);
            watch_->wait(10s);
        }
        for (auto& window : windows_) window->signal(SIGTERM);
    }

    Finished cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {kCli, "--data-dir", data_.string()});
        return run_process(std::move(arguments), {});
    }

    // The app_id of the window in front, as KWin tells our window list.
    std::string front() {
        auto listed = run_process({kWindowList, "front"}, {}, 10s);
        EXPECT_EQ(listed.status, 0) << "KWin lists no windows to a program whose entry asks: " << listed.err;
        std::string app_id = listed.out;
        while (!app_id.empty() && app_id.back() == '\n') app_id.pop_back();
        return app_id;
    }

    // A window with this app_id, in front once this returns.
    void open_window(const std::string& app_id) {
        windows_.push_back(std::make_unique<Process>(std::vector<std::string>{kWindow, app_id}, Environment{}));
        ASSERT_TRUE(eventually([&] { return front() == app_id; }, 20s))
            << "the window never came to the front as " << app_id << "; front: " << front() << "\n"
            << windows_.back()->err();
    }

    void start_watch(const std::string& program = kCli) {
        watch_ = std::make_unique<Process>(std::vector<std::string>{program, "--data-dir", data_.string(), "watch"},
                                           Environment{});
        bool recording = eventually([&] {
            return watch_->err().find("Recording the clipboard") != std::string::npos || watch_->wait(0ms).has_value();
        });
        ASSERT_TRUE(recording && !watch_->wait(0ms)) << watch_->err();
    }

    void wl_copy(const std::string& data) {
        if (!copiers_.empty()) {
            copiers_.back()->signal(SIGTERM);
            copiers_.back()->wait(5s);
        }
        copiers_.push_back(std::make_unique<Process>(std::vector<std::string>{wl_copy_, "--foreground"}, Environment{}, data));
    }

    std::vector<std::int64_t> clip_ids() {
        auto ids = json::parse(cli({"list", "--json"}).out, nullptr, false);
        if (!ids.is_array()) return {};
        return ids.get<std::vector<std::int64_t>>();
    }

    json clip(std::int64_t id) {
        auto shown = json::parse(cli({"show", std::to_string(id), "--json"}).out, nullptr, false);
        auto text = json::parse(cli({"text", std::to_string(id), "--json"}).out, nullptr, false);
        if (shown.is_object() && text.is_object()) shown["text"] = text["text"];
        return shown;
    }

    // The newest clip once it has this text; null when none came.
    json recorded(const std::string& text) {
        json found;
        bool came = eventually([&] {
            auto ids = clip_ids();
            found = ids.empty() ? json() : clip(ids.front());
            return found.is_object() && found["text"] == text;
        });
        return came ? found : json();
    }

    std::string diagnostics() { return "\nwatch: " + (watch_ ? watch_->err() : std::string()) + "\nfront: " + front(); }

    TempDir dir_;
    fs::path data_;
    std::string wl_copy_;
    std::unique_ptr<Process> watch_;
    std::vector<std::unique_ptr<Process>> copiers_;
    std::vector<std::unique_ptr<Process>> windows_;
};

TEST_F(KWinSession, CopiesAreRecordedWithTheWindowInFrontAsTheirSource) {
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Editor"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    wl_copy("copied on Plasma");
    json copied = recorded("copied on Plasma");
    ASSERT_TRUE(copied.is_object()) << diagnostics();
    // No desktop entry has this id, so the name is the app_id itself.
    EXPECT_EQ(copied["bundle"], "org.example.Editor");
    EXPECT_EQ(copied["source"], "org.example.Editor");

    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Notes"));
    wl_copy("copied in the notes");
    json noted = recorded("copied in the notes");
    ASSERT_TRUE(noted.is_object()) << diagnostics();
    EXPECT_EQ(noted["bundle"], "org.example.Notes");
}

TEST_F(KWinSession, CopyWhileAnIgnoredApplicationIsInFrontIsNotRecorded) {
    ASSERT_EQ(cli({"prefs", "set", "ignored_apps=org.example.Vault"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Vault"));
    ASSERT_NO_FATAL_FAILURE(start_watch());
    wl_copy("secret from the vault");
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Editor"));
    wl_copy("after the vault");
    json after = recorded("after the vault");
    ASSERT_TRUE(after.is_object()) << diagnostics();
    EXPECT_EQ(after["bundle"], "org.example.Editor");
    for (std::int64_t id : clip_ids()) EXPECT_NE(clip(id)["text"], "secret from the vault");
}

// The window to return to is brought back through the plasma window's active state.
TEST_F(KWinSession, AnEarlierWindowIsBroughtBackToTheFront) {
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Editor"));
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Notes"));
    auto activated = run_process({kWindowList, "activate", "org.example.Editor"}, {}, 10s);
    ASSERT_EQ(activated.status, 0) << activated.err;
    EXPECT_TRUE(eventually([&] { return front() == "org.example.Editor"; })) << "front: " << front();
}

// KWin lists its windows only to a program its desktop entries name: a copy of the recorder
// elsewhere gets no list, and records without a source rather than with a wrong one.
TEST_F(KWinSession, ARecorderNoEntryNamesRecordsWithoutASource) {
    fs::path copy = dir_ / "quillstack-cli";
    fs::copy_file(kCli, copy);
    fs::permissions(copy, fs::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(open_window("org.example.Editor"));
    ASSERT_NO_FATAL_FAILURE(start_watch(copy.string()));
    wl_copy("copied past an unnamed recorder");
    json copied = recorded("copied past an unnamed recorder");
    ASSERT_TRUE(copied.is_object()) << diagnostics();
    EXPECT_TRUE(copied["bundle"].is_null() || copied["bundle"] == "") << copied.dump();
}

}  // namespace
}  // namespace quill::test
