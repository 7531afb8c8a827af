// A Wayland session's clipboard reaches Quillstack through Xwayland: weston runs with Xwayland,
// `quillstack-cli watch` records the clipboard of Xwayland's display, and what wl-copy copies on
// the Wayland side is found in the history; what Quillstack writes on Xwayland's clipboard is
// what wl-paste pastes on the Wayland side.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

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
constexpr const char* kWriteClip = QUILLSTACK_WRITE_CLIP;
constexpr const char* kSocket = "quillstack-wayland";

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X server (run through with-x11.sh)";
        for (auto [tool, package] : {std::pair{"weston", "weston"},
                                     {"Xwayland", "xwayland"},
                                     {"wl-copy", "wl-clipboard"},
                                     {"wl-paste", "wl-clipboard"},
                                     {"xclip", "xclip"}}) {
            auto found = find_program(tool);
            if (!found) GTEST_SKIP() << tool << " is not installed (Debian package " << package << ")";
            tools_[tool] = *found;
        }
        // The compositor's runtime folder, private as a session's is; weston names its log inside.
        runtime_ = dir_ / "runtime";
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        log_ = dir_ / "weston.log";
        weston_ = std::make_unique<Process>(
            std::vector<std::string>{tools_["weston"], "--backend=x11-backend.so", "--use-pixman", "--xwayland",
                                     std::string("--socket=") + kSocket, "--idle-time=0", "--width=640", "--height=480",
                                     "--log=" + log_.string()},
            Environment{{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", std::nullopt}});
        // weston chooses Xwayland's display number itself and logs it once it listens there.
        static const std::regex listening("xserver listening on display (:[0-9]+)");
        bool ready = eventually(
            [&] {
                std::smatch match;
                std::string log = read_log();
                if (std::regex_search(log, match, listening) && fs::exists(runtime_ / kSocket)) {
                    xwayland_display_ = match[1];
                    return true;
                }
                return weston_->wait(0ms).has_value();
            },
            15s);
        ASSERT_TRUE(ready && !xwayland_display_.empty()) << "weston did not start Xwayland:\n"
                                                         << read_log() << weston_->err();

        // wl-copy needs the keyboard focus to set the selection, and weston's shell hands it to a
        // new client only once the shell is up; until then a copy waits. So a probe is copied,
        // again if need be, until Xwayland's clipboard has it (which also starts Xwayland).
        bool bridged = false;
        for (int attempt = 1; attempt <= 20 && !bridged; ++attempt) {
            std::string probe = "probe " + std::to_string(attempt);
            wl_copy(probe, "");
            bridged = eventually([&] { return x11_clipboard() == probe; }, 1s);
        }
        ASSERT_TRUE(bridged) << "a copy on the Wayland side never reached Xwayland:\n" << read_log();
    }

    std::optional<std::string> x11_clipboard() {
        auto pasted =
            run_process({tools_["xclip"], "-o", "-selection", "clipboard"}, {{"DISPLAY", xwayland_display_}}, 2s);
        if (pasted.status != 0) return std::nullopt;
        return pasted.out;
    }

    void TearDown() override {
        for (auto& copier : copiers_) copier->signal(SIGTERM);
        if (watch_) watch_->signal(SIGINT);
        if (watch_) watch_->wait(5s);
        if (weston_) {
            weston_->signal(SIGTERM);
            weston_->wait(5s);
        }
    }

    std::string read_log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Environment wayland_client() const {
        return {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", kSocket}, {"DISPLAY", std::nullopt}};
    }

    // `quillstack-cli watch` on Xwayland's display, started after the probe: the probe is the
    // clipboard's first state, which is not recorded.
    void start_watch() {
        watch_ =
            std::make_unique<Process>(std::vector<std::string>{kCli, "--data-dir", (dir_ / "data").string(), "watch"},
                                      Environment{{"DISPLAY", xwayland_display_}, {"WAYLAND_DISPLAY", std::nullopt}});
        bool recording = eventually([&] {
            return watch_->err().find("Recording the clipboard") != std::string::npos || watch_->wait(0ms).has_value();
        });
        ASSERT_TRUE(recording && !watch_->wait(0ms)) << watch_->err() << "\n" << read_log();
    }

    // wl-copy owns the Wayland clipboard in the foreground; the previous one is ended first.
    void wl_copy(const std::string& text, const std::string& type) {
        if (!copiers_.empty()) {
            copiers_.back()->signal(SIGTERM);
            copiers_.back()->wait(5s);
        }
        std::vector<std::string> argv = {tools_["wl-copy"], "--foreground"};
        if (!type.empty()) argv.insert(argv.end(), {"--type", type});
        argv.push_back("--");
        argv.push_back(text);
        copiers_.push_back(std::make_unique<Process>(argv, wayland_client()));
    }

    Finished cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {kCli, "--data-dir", (dir_ / "data").string()});
        return run_process(std::move(arguments), {});
    }

    // The newest clip as `quillstack-cli show` has it, with its text; null when there is none.
    json newest_clip() {
        auto ids = json::parse(cli({"list", "--json"}).out, nullptr, false);
        if (!ids.is_array() || ids.empty()) return nullptr;
        std::string id = std::to_string(ids[0].get<std::int64_t>());
        auto clip = json::parse(cli({"show", id, "--json"}).out, nullptr, false);
        auto text = json::parse(cli({"text", id, "--json"}).out, nullptr, false);
        if (clip.is_object() && text.is_object()) clip["text"] = text["text"];
        return clip;
    }

    TempDir dir_;
    fs::path runtime_;
    fs::path log_;
    std::map<std::string, std::string> tools_;
    std::unique_ptr<Process> weston_;
    std::unique_ptr<Process> watch_;
    std::vector<std::unique_ptr<Process>> copiers_;
    std::string xwayland_display_;
};

struct WaylandCopy {
    const char* what;
    std::string text;
    std::string type;  // wl-copy's --type; empty lets it choose the text types
    std::string kind;
};

const WaylandCopy kCopies[] = {
    {"plain text", "Copied on the Wayland side", "", "text"},
    {"Ukrainian text over two lines", "Скопійовано у Wayland:\n«лапки», апостроф’ і ґ", "", "text"},
    {"a link", "https://example.org/clipboard?from=wayland", "", "url"},
    {"text named by its MIME type", "typed as text/plain", "text/plain;charset=utf-8", "text"},
};

TEST_F(WaylandSession, EachCopyOnTheWaylandSideReachesTheHistory) {
    ASSERT_NO_FATAL_FAILURE(start_watch());
    for (const auto& copy : kCopies) {
        SCOPED_TRACE(copy.what);
        wl_copy(copy.text, copy.type);
        json clip;
        bool recorded = eventually([&] {
            clip = newest_clip();
            return clip.is_object() && clip["text"] == copy.text;
        });
        ASSERT_TRUE(recorded) << "newest clip: " << clip.dump() << "\nwatch: " << watch_->err() << "\nweston:\n"
                              << read_log();
        EXPECT_EQ(clip["kind"], copy.kind);
    }
    auto listed = json::parse(cli({"list", "--json"}).out, nullptr, false);
    EXPECT_EQ(listed.size(), std::size(kCopies)) << "each copy is one clip";
}

// weston offers no data control: without Xwayland's display there is no way to the clipboard,
// and watch says why instead of recording nothing.
TEST_F(WaylandSession, WithoutDataControlOrAnXDisplayWatchSaysWhy) {
    auto refused = run_process({kCli, "--data-dir", (dir_ / "data").string(), "watch"},
                               {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", kSocket}, {"DISPLAY", std::nullopt}},
                               10s);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Error: The Wayland compositor lets no clipboard manager read the clipboard (it offers no data control), "
              "and no X display (Xwayland) can be reached.\n");
}

// A clip Quillstack writes on Xwayland's display is what a Wayland application pastes. The writer
// is driven through the smallest program that takes the application's own path (weston's window
// manager gives a utility window such as the panel no keyboard focus, so the panel's keys cannot
// be pressed there).
struct WrittenClip {
    const char* what;
    std::string text;  // saved as the clip's plain text, and what wl-paste reads back
};

const WrittenClip kWrites[] = {
    {"Ukrainian text over two lines", "Вибрано в Quillstack:\n«лапки», апостроф’ і ґ"},
    {"a link", "https://example.org/picked?in=quillstack"},
};

class WaylandClipboardWrite : public WaylandSession {
protected:
    void TearDown() override {
        if (writer_) {
            writer_->signal(SIGTERM);
            writer_->wait(5s);
        }
        WaylandSession::TearDown();
    }

    std::string wl_paste() {
        auto pasted = run_process({tools_["wl-paste"], "--no-newline"}, wayland_client(), 5s);
        return pasted.status == 0 ? pasted.out : std::string();
    }

    std::unique_ptr<Process> writer_;
};

TEST_F(WaylandClipboardWrite, ClipWrittenByQuillstackReadsBackWithWlPaste) {
    for (const auto& write : kWrites) {
        SCOPED_TRACE(write.what);
        auto added = cli({"add", "--item", "--rep", "public.utf8-plain-text=" + write.text});
        std::smatch saved;
        ASSERT_TRUE(std::regex_search(added.out, saved, std::regex("saved ([0-9]+)"))) << added.out << added.err;

        if (writer_) {
            writer_->signal(SIGTERM);
            writer_->wait(5s);
        }
        writer_ = std::make_unique<Process>(
            std::vector<std::string>{kWriteClip, (dir_ / "data/history.sqlite3").string(), saved[1]},
            Environment{{"DISPLAY", xwayland_display_}, {"WAYLAND_DISPLAY", std::nullopt}});
        ASSERT_TRUE(eventually(
            [&] { return writer_->out().find("written") != std::string::npos || writer_->wait(0ms).has_value(); }));
        ASSERT_EQ(writer_->out(), "written\n") << writer_->err();

        std::string pasted;
        EXPECT_TRUE(eventually([&] { return (pasted = wl_paste()) == write.text; }))
            << "wl-paste gave: " << pasted << "\nwriter: " << writer_->err() << "\nweston:\n"
            << read_log();
    }
}

}  // namespace
}  // namespace quill::test
