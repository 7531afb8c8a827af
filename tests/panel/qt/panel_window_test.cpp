// The panel window as the shell drives it, offscreen: its own dialogs, after which it stays
// open and takes the focus back whatever the answer; a theme change while it is open.
#include <gtest/gtest.h>
#include <QApplication>

#include <functional>

#include "panel_harness.h"
#include "qt_environment.h"
#include "theme/qt/theme.h"

namespace quill::panel::qt {
namespace {

using namespace std::chrono_literals;
using namespace app::action;
using test::PanelHarness;

const auto* const kQt = testing::AddGlobalTestEnvironment(new test::QtEnvironment("dialog_tests"));

Representation rep(std::string type, Bytes data) { return {std::move(type), std::move(data)}; }

struct DialogCase {
    const char* name;
    app::ActionCode action;
    // Scripts the fake dialog's answer: confirmed or cancelled.
    std::function<void(PanelHarness&, bool confirmed)> answer;
};
void PrintTo(const DialogCase& dialog, std::ostream* out) { *out << dialog.name; }

class PanelDialogs : public testing::TestWithParam<std::tuple<DialogCase, bool>> {
protected:
    void SetUp() override { set_language(Language::English); }
    PanelHarness h;
};

TEST_P(PanelDialogs, ThePanelTakesTheFocusBackAndStaysOpen) {
    const auto& [dialog, confirmed] = GetParam();
    test::TempDir folder;
    h.save({ClipItem{{rep("public.png", test::sample_png(8, 8, 0xff0000, 0x0000ff))}}}, "Viewer", "org.example.viewer",
           1000);
    h.open();
    h.settle();
    ASSERT_TRUE(h.panel().is_open());
    std::size_t activations = h.windows.activations.size();
    dialog.answer(h, confirmed);
    if (dialog.action == kSaveImage && confirmed) h.dialogs.set_next_save_file(folder.path() / "picture.png");
    (void)h.panel().perform(dialog.action);
    h.settle();
    EXPECT_EQ(h.dialogs.unexpected, 0);
    ASSERT_GT(h.windows.activations.size(), activations) << "the panel did not ask for the focus back";
    EXPECT_EQ(h.windows.activations.back().window, static_cast<std::uint64_t>(h.view().winId()));
    h.time.advance(1s);
    h.settle();
    EXPECT_TRUE(h.panel().is_open());
}

const DialogCase kDialogs[] = {
    {"NameClip", kNameClip,
     [](PanelHarness& h, bool confirmed) {
         h.dialogs.set_next_text(confirmed ? std::optional<std::string>("Named") : std::nullopt);
     }},
    {"NewSpace", kNewSpace,
     [](PanelHarness& h, bool confirmed) {
         h.dialogs.set_next_text(confirmed ? std::optional<std::string>("Work") : std::nullopt);
     }},
    {"DeleteClip", kDeleteClip, [](PanelHarness& h, bool confirmed) { h.dialogs.set_next_answer(confirmed ? 1 : 0); }},
    {"SaveImage", kSaveImage,
     [](PanelHarness& h, bool confirmed) {
         if (!confirmed) h.dialogs.set_next_save_file(std::nullopt);
     }},
};

INSTANTIATE_TEST_SUITE_P(EachDialog, PanelDialogs, testing::Combine(testing::ValuesIn(kDialogs), testing::Bool()),
                         [](const testing::TestParamInfo<PanelDialogs::ParamType>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "Confirmed" : "Cancelled");
                         });

// Every open window takes a theme change at once: the controls tinted for the old appearance
// are tinted again, not left dark on dark.
TEST(PanelTheme, AThemeChangeRetintsTheOpenPanel) {
    set_language(Language::English);
    PanelHarness h;
    h.theme().apply(app::ThemeSetting::Light);
    h.open();
    h.settle();
    auto text_of = [](const QWidget& widget) { return widget.palette().color(QPalette::ButtonText); };
    const QColor light_text = theme::qt::color(theme::role::kPrimaryText, false);
    const QColor dark_text = theme::qt::color(theme::role::kPrimaryText, true);
    ASSERT_EQ(text_of(h.view().clip_actions_button()), light_text);
    h.theme().apply(app::ThemeSetting::Dark);
    h.settle();
    EXPECT_EQ(text_of(h.view().clip_actions_button()), dark_text);
    EXPECT_EQ(text_of(h.view().chip(1)), dark_text) << "a chip that is off";
    h.theme().apply(app::ThemeSetting::Light);
    h.settle();
    EXPECT_EQ(text_of(h.view().clip_actions_button()), light_text);
}

}  // namespace
}  // namespace quill::panel::qt
