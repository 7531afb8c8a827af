/*
 * Answers the controller's calls from plain members: calls are counted or stored, and a preset
 * error is returned in place of success where a double has one.
 */
#include "app/fake/fake_windows.h"

namespace quill::app::fake {

Result<> FakePanel::open(PanelEdge at) {
    // The preset error is not used up, so every open fails until it is cleared, and neither the
    // count nor the edge changes.
    if (fail_open) return fail(*fail_open);
    open_ = true;
    edge = at;
    ++opened;
    return {};
}

void FakePanel::close() {
    if (!open_) return;
    open_ = false;
    ++closed;
}

void FakePanel::focus() {
    if (open_) ++focused;
}

Result<> FakePanel::refresh_sources() {
    ++source_refreshes;
    return {};
}

Result<> FakePanel::reload(ListReload how) {
    reloads.push_back(how);
    return {};
}

Result<> FakePanel::open_card_menu(std::int64_t card_index, const ContextClick&) {
    card_menus.push_back(card_index);
    return {};
}

Result<> FakeGuide::show() {
    open_ = true;
    ++shown;
    return {};
}

Result<> FakeGuide::finish() {
    open_ = false;
    ++finished;
    return {};
}

Result<> FakeGuide::continue_after_paste_grant() {
    ++continued_after_grant;
    return {};
}

Result<> FakeImport::offer() {
    // Counted before the preset error is looked at, so a failed offer still shows, unlike a failed
    // open or relaunch.
    ++offers;
    if (fail_offer) return fail(*fail_offer);
    return {};
}

Result<> FakeImport::run(const std::filesystem::path&, bool) {
    ++runs;
    return {};
}

Result<> FakeImport::import_from(const std::filesystem::path&, std::string_view source) {
    ++runs;
    sources.emplace_back(source);
    return {};
}

SettingsOutcome FakeSettings::run(const SettingsInputs& inputs) {
    runs.push_back(inputs);
    SettingsOutcome outcome = next.value_or(SettingsOutcome{});
    // Spends the preset outcome, so a second run returns the default one.
    next.reset();
    return outcome;
}

Result<> FakeDesktop::relaunch(std::string_view option) {
    if (fail_relaunch) return fail(*fail_relaunch);
    relaunches.emplace_back(option);
    ++quits;
    return {};
}

bool FakeDesktop::open_url(std::string_view url) {
    opened_urls.emplace_back(url);
    return url_opens;
}

std::optional<Text> FakeUpdater::take_notice() {
    auto taken = std::move(notice);
    // Moving out of an optional leaves it engaged, so without the reset the next call would return
    // a moved-from notice.
    notice.reset();
    return taken;
}

}  // namespace quill::app::fake
