#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller.h"
#include "output/clip_output.h"
#include "output/auto_paste_driver.h"
#include "panel/qt/card_delegate.h"
#include "panel/qt/card_model.h"
#include "panel/qt/panel_view.h"
#include "panel/actions_menu.h"
#include "panel/card_listing.h"
#include "panel/clip_actions.h"
#include "panel/panel_keys.h"
#include "platform/applications.h"
#include "platform/clipboard_writer.h"
#include "platform/images.h"
#include "platform/paste_access.h"
#include "platform/user_defaults.h"
#include "platform/windows.h"
#include "store/background_search.h"
#include "store/search.h"
#include "store/spaces.h"

namespace quill::panel::qt {

// What the panel works with besides the controller.
struct PanelServices {
    platform::ClipboardWriter* clipboard = nullptr;
    platform::WindowSystem* windows = nullptr;
    platform::KeyPoster* keys = nullptr;
    platform::PasteAccess* paste_access = nullptr;
    platform::Applications* icons = nullptr;
    platform::ImageCodec* images = nullptr;
    const platform::UserDefaults* defaults = nullptr;
    // Where dragged pictures are written.
    std::filesystem::path drag_folder;
    // Whether the list behind the first cards is read on a thread of its own (or, like a
    // history without a file, a slice at a time on the main thread).
    bool list_apart = true;
};

// The history panel: the window the controller opens and closes, and the actions of the
// panel (search and filters, the cards, the keys, the sidebar, the clip actions). The
// state of an open panel lives here and goes with the window.
class HistoryPanel final : public app::PanelWindow, public app::ActionHandler, private panel::ClipActionsView {
public:
    HistoryPanel(app::Controller& controller, PanelServices services);
    ~HistoryPanel() override;
    HistoryPanel(const HistoryPanel&) = delete;
    HistoryPanel& operator=(const HistoryPanel&) = delete;

    // Claims the panel's action codes.
    void register_actions();

    // app::PanelWindow
    Result<> open(app::PanelEdge edge) override;
    void close() override;
    bool is_open() const override { return open_ != nullptr; }
    bool is_key() const override;
    bool on_screen() const override;
    void focus() override;
    Result<> refresh_sources() override;
    Result<> reload(app::ListReload how) override;
    Result<> search(std::string_view text) override;
    void refresh_visible() override;
    Result<> open_card_menu(std::int64_t card_index, const app::ContextClick& click) override;
    void set_status_line(std::string_view text) override;

    // app::ActionHandler
    Result<> perform(app::ActionCode code) override;

    // Lays the open window out again for its current size (after a resize).
    Result<> relayout();

    // For tests and the renderer: the open window, its cards.
    PanelView* view() const;
    const std::vector<std::int64_t>& listed() const;
    // False while the list is still being read behind its first cards.
    bool listing_complete() const;
    std::size_t selected_index() const;
    std::optional<std::int64_t> space_filter() const;
    const std::string& type_filter() const;
    bool sidebar_collapsed() const;
    const std::optional<platform::AppWindow>& paste_target() const;
    // The key table as the window applies it; true when the key was taken.
    bool handle_key(const QKeyEvent& event);
    // The clip actions menu as it would open now.
    Result<std::vector<panel::MenuEntry>> clip_actions_entries();

private:
    struct Open;

    // The parts of the window.
    Result<> build_sidebar();
    Result<> build_spaces();
    void refresh_chips();
    void apply_layout();
    void restyle();
    // Asks the window system to move the shown window to `frame`, up to `attempts` times.
    void place(platform::ScreenFrame frame, int attempts);
    store::SearchRequest request() const;
    void select(std::size_t index);
    Result<> reload_from_start() { return reload(app::ListReload::FromStart); }

    // panel::ClipActionsView
    std::optional<std::int64_t> selected_clip() const override;
    std::vector<std::string> search_words() const override;
    bool confirm(std::string_view message, std::string_view detail) override;
    std::optional<std::string> ask_text(std::string_view message, std::string_view initial) override;
    void focus_panel() override;
    Result<> reload_keeping() override { return reload(app::ListReload::KeepingSelection); }
    void show_status(std::string_view text) override;
    bool open_url(std::string_view url) override;
    Result<> show_files(std::span<const std::string> uris) override;
    void close_panel() override;
    // The list behind the cards on show: the complete list from the thread apart, or the
    // next slice.
    Result<> list_more();
    void list_more_later();
    // Shows a step of the listing on the strip.
    Result<> show_step(const panel::ListingStep& step);

    // Actions.
    Result<> write(output::OutputMode mode);
    Result<> click_card(std::size_t index);
    Result<> quick_pick(std::size_t index);
    Result<> choose_type(int tag);
    Result<> choose_chip(std::size_t chip);
    Result<> choose_space(std::int64_t space);
    Result<> toggle_sidebar();
    Result<> new_space();
    Result<> rename_space();
    Result<> delete_space();
    Result<> show_menu(std::optional<QPoint> at);
    void start_drag(std::size_t index);
    app::ActionCode code_of(const panel::MenuEntry& entry) const;
    app::ActionCode code_of(const panel::KeyCommand& command) const;

    void post(app::ControllerEvent event);

    app::Controller& controller_;
    PanelServices services_;
    output::AutoPasteDriver paste_;
    std::unique_ptr<Open> open_;
    bool double_click_ = false;
    bool registered_ = false;
    // Brings the complete list's answer onto the main loop; goes after the search.
    QObject wake_;
    store::BackgroundSearch complete_;
    panel::CardListing listing_;
    panel::ClipActions actions_;
};

}  // namespace quill::panel::qt
