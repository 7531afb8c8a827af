#pragma once

#include "app/controller.h"

namespace quill::app::qt {

// Stand-ins for windows this build does not have yet: each says so as an action error,
// which the user sees in an alert, rather than pretending to work.
class MissingPanel final : public app::PanelWindow {
public:
    Result<> open(app::PanelEdge edge) override;
    void close() override {}
    bool is_open() const override { return false; }
    bool is_key() const override { return false; }
    bool on_screen() const override { return false; }
    void focus() override {}
    Result<> refresh_sources() override { return {}; }
    Result<> reload(app::ListReload) override { return {}; }
    Result<> search(std::string_view) override { return {}; }
    void refresh_visible() override {}
    Result<> open_card_menu(std::int64_t, const app::ContextClick&) override { return {}; }
    void set_status_line(std::string_view) override {}
};

// The settings window (4) and the guide (18) from the tray menu.
class MissingWindowActions final : public app::ActionHandler {
public:
    Result<> perform(app::ActionCode code) override;
};

}  // namespace quill::app::qt
