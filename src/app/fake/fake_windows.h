/*
 * Lets the caller preset what a window or service answers and read back afterwards what was asked
 * of it. Answers such as `modal`, `next` or the `fail_` errors are public members to set
 * beforehand. Counters and vectors grow with the calls and are not cleared here, so a reused
 * double still holds the earlier calls. The open state of the panel and the guide is private and
 * changes only through the interface.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/guide_window.h"
#include "app/import_workflow.h"
#include "app/panel_window.h"
#include "app/settings_window.h"
#include "app/status_menu.h"
#include "app/updater.h"

// Doubles of the windows and the desktop the controller drives, recording what it asked.
namespace quill::app::fake {

// Being key or on screen depends on being open: a closed panel answers false to both, whatever
// `key` and `shown` hold. Searches, status lines and refreshes are recorded even while it is
// closed, but focus() and close() count only on an open panel.
class FakePanel final : public PanelWindow {
public:
    Result<> open(PanelEdge edge) override;
    void close() override;
    bool is_open() const override { return open_; }
    bool is_key() const override { return open_ && key; }
    bool on_screen() const override { return open_ && shown; }
    void focus() override;
    Result<> refresh_sources() override;
    Result<> reload(ListReload how) override;
    Result<> search(std::string_view text) override {
        searches.emplace_back(text);
        return {};
    }
    void refresh_visible() override { ++visible_refreshes; }
    Result<> open_card_menu(std::int64_t card_index, const ContextClick& click) override;
    void set_status_line(std::string_view text) override { status_lines.emplace_back(text); }

    // The last status line shown, or empty.
    std::string status_line() const { return status_lines.empty() ? std::string() : status_lines.back(); }

    bool key = true;
    bool shown = true;
    std::optional<Error> fail_open;
    int opened = 0;
    int closed = 0;
    int focused = 0;
    int source_refreshes = 0;
    int visible_refreshes = 0;
    std::optional<PanelEdge> edge;
    std::vector<ListReload> reloads;
    std::vector<std::string> searches;
    std::vector<std::string> status_lines;
    std::vector<std::int64_t> card_menus;

private:
    bool open_ = false;
};

// show(), finish() and hide() set the open state and count without checking it first, so finishing
// a closed guide still counts. finish() and hide() both close it; their separate counters tell
// which one was called.
class FakeGuide final : public GuideWindow {
public:
    bool is_open() const override { return open_; }
    Result<> show() override;
    Result<> finish() override;
    void hide() override {
        open_ = false;
        ++hidden;
    }
    Result<> continue_after_paste_grant() override;
    void shortcut_changed() override { ++shortcut_changes; }

    int shown = 0;
    int finished = 0;
    int hidden = 0;
    int continued_after_grant = 0;
    int shortcut_changes = 0;

private:
    bool open_ = false;
};

// run() and import_from() share the `runs` counter, but only import_from() adds to `sources`: one
// call of each leaves `runs` at 2 and `sources` with one entry.
class FakeImport final : public ImportWorkflow {
public:
    Result<> offer() override;
    Result<> run(const std::filesystem::path& history_folder, bool choose_folder) override;
    Result<> import_from(const std::filesystem::path& history_folder, std::string_view source) override;
    std::vector<ImportChoice> choices() const override { return listed; }

    int offers = 0;
    int runs = 0;
    // The other managers imported from, in order.
    std::vector<std::string> sources;
    std::vector<ImportChoice> listed{{"pasty", "Pasty"}, {"copyq", "CopyQ"}};
    std::optional<Error> fail_offer;
};

class FakeSettings final : public SettingsWindow {
public:
    SettingsOutcome run(const SettingsInputs& inputs) override;

    // Returned by the next run; cancelled when none.
    std::optional<SettingsOutcome> next;
    std::vector<SettingsInputs> runs;
};

class FakeDesktop final : public Desktop {
public:
    bool modal_running() const override { return modal; }
    void quit() override { ++quits; }
    Result<> relaunch(std::string_view option) override;
    void apply_theme(ThemeSetting theme) override { themes.push_back(theme); }
    std::optional<platform::FrontApp> front_app() override { return frontmost; }
    std::optional<platform::AppWindow> front_window() override { return front; }
    void give_back_focus(const platform::AppWindow& window) override { focus_given_back.push_back(window); }
    bool open_url(std::string_view url) override;

    bool modal = false;
    // Counts quit() and successful relaunches together; `relaunches` tells them apart.
    int quits = 0;
    std::vector<std::string> relaunches;
    std::optional<Error> fail_relaunch;
    std::vector<ThemeSetting> themes;
    std::optional<platform::FrontApp> frontmost;
    std::optional<platform::AppWindow> front;
    std::vector<platform::AppWindow> focus_given_back;
    std::vector<std::string> opened_urls;
    // Picks only the answer of open_url(); the address is recorded either way.
    bool url_opens = true;
};

class FakeStatusItem final : public StatusItem {
public:
    void show(const StatusMenu& menu) override { menus.push_back(menu); }
    // Needs an earlier show(), since back() on an empty vector is undefined.
    const StatusMenu& last() const { return menus.back(); }
    std::vector<StatusMenu> menus;
};

class FakeUpdater final : public Updater {
public:
    void check(bool user_asked) override { checks.push_back(user_asked); }
    std::optional<UpdateRelease> available() const override { return release; }
    std::optional<Text> take_notice() override;

    std::vector<bool> checks;
    std::optional<UpdateRelease> release;
    // Handed out once: take_notice() empties it.
    std::optional<Text> notice;
};

}  // namespace quill::app::fake
