/*
 * Builds the history panel and the clipboard service over one shared clipboard writer, and owns
 * all three. If the display gave no writer, a substitute takes its place that fails each write
 * with the reason, so the rest needs no null check for it. The panel gets plain pointers into what
 * is owned here, so it must go first.
 */
#include "panel/qt/panel_area.h"

namespace quill::panel::qt {
namespace {

// The clipboard of a display that could not be opened for writing: every write says why.
class UnavailableClipboard final : public platform::ClipboardWriter {
public:
    explicit UnavailableClipboard(Error why) : why_(std::move(why)) {}
    Result<> write(const ClipContent&) override { return fail(why_); }
    Result<> share_with_primary() override { return fail(why_); }
    std::int64_t selection_serial() override { return 0; }
    void on_abandoned(AbandonedHandler) override {}

private:
    Error why_;
};

}  // namespace

PanelArea::PanelArea(app::Controller& controller, PanelPlatform platform) : platform_(std::move(platform)) {
    // Read from the member, since the parameter has been moved from. This leaves
    // platform_.clipboard null; later code goes through clipboard_.
    if (platform_.clipboard)
        clipboard_ = std::move(platform_.clipboard);
    else
        clipboard_ = std::make_unique<UnavailableClipboard>(
            platform_.clipboard_error.value_or(Error(Text(TextPair{"The clipboard cannot be written.", "Неможливо записати буфер обміну."}))));
    service_ = std::make_unique<ClipboardService>(*clipboard_, controller.store(), platform_.defaults);
    PanelServices services;
    services.clipboard = clipboard_.get();
    services.windows = platform_.windows.get();
    services.keys = platform_.keys.get();
    services.paste_access = platform_.paste_access;
    services.icons = platform_.applications;
    services.images = platform_.images.get();
    services.defaults = platform_.defaults;
    services.drag_folder = platform_.drag_folder;
    panel_ = std::make_unique<HistoryPanel>(controller, std::move(services));
    panel_->register_actions();
}

// The panel and then the service are destroyed while the clipboard and the platform objects they
// were given still exist.
PanelArea::~PanelArea() {
    panel_.reset();
    service_.reset();
}

}  // namespace quill::panel::qt
