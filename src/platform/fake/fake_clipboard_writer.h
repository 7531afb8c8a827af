#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard_writer.h"
#include "platform/windows.h"

namespace quill::platform::fake {

// A clipboard that keeps what was written; another application's copy is `count` rising.
class FakeClipboardWriter final : public ClipboardWriter {
public:
    Result<> write(const ClipContent& items) override {
        if (refuse) return fail(Error::plain("refused"));
        written.push_back(items);
        ++count;
        return {};
    }
    Result<> share_with_primary() override {
        if (refuse || written.empty()) return fail(Error::plain("refused"));
        primary = written.back();
        return {};
    }
    std::int64_t selection_serial() override { return count; }
    void on_abandoned(AbandonedHandler handler) override { abandoned = std::move(handler); }

    std::vector<ClipContent> written;
    std::optional<ClipContent> primary;
    std::int64_t count = 100;
    bool refuse = false;
    AbandonedHandler abandoned;
};

// Windows that a test moves to the front; activations are only recorded, so a test decides
// when (and whether) the window manager follows them.
class FakeWindowSystem final : public WindowSystem {
public:
    std::optional<AppWindow> active_window() override { return active; }
    bool is_alive(const AppWindow& window) override {
        for (const AppWindow& gone : closed)
            if (gone == window) return false;
        return true;
    }
    Result<> activate(const AppWindow& window) override {
        activations.push_back(window);
        return {};
    }

    bool sees_every_window() override { return sees_all; }
    bool compositing() override { return composited; }
    void keep_off_taskbar(std::uint64_t window) override { off_taskbar.push_back(window); }
    std::optional<ScreenFrame> work_area() override { return area; }
    Placing place(const OwnWindow& window, const ScreenFrame& frame) override {
        placings.emplace_back(window, frame);
        return placings.size() <= unlisted_placings ? Placing::NotYet : Placing::Done;
    }

    std::optional<AppWindow> active;
    bool sees_all = true;
    std::vector<AppWindow> closed;
    bool composited = true;
    std::vector<std::uint64_t> off_taskbar;
    std::vector<AppWindow> activations;
    std::optional<ScreenFrame> area;
    // How many placings come before the window manager lists the window.
    std::size_t unlisted_placings = 0;
    std::vector<std::pair<OwnWindow, ScreenFrame>> placings;
};

class FakeKeyPoster final : public KeyPoster {
public:
    Result<> post_paste(bool shift) override {
        if (failure) return fail(Error::plain(*failure));
        posts.push_back(shift);
        return {};
    }
    Result<> post_paste_into(const AppWindow& target, bool shift) override {
        targets.push_back(target);
        return post_paste(shift);
    }
    Result<> post_shift_insert_into(const AppWindow& target) override {
        if (failure) return fail(Error::plain(*failure));
        targets.push_back(target);
        ++shift_inserts;
        return {};
    }
    std::vector<bool> posts;  // one entry per paste: whether Shift went with it
    int shift_inserts = 0;
    std::vector<AppWindow> targets;
    std::optional<std::string> failure;
};

}  // namespace quill::platform::fake
