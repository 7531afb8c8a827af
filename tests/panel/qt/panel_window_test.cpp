// The panel window as the shell drives it, offscreen: its own dialogs, after which it stays
// open and takes the focus back whatever the answer; a theme change while it is open.
#include <gtest/gtest.h>
#include <QApplication>

#include <functional>

#include "panel_harness.h"
#include "support/eventually.h"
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

// A window manager that knows the screen the user works on better than Qt (sway's focused
// output, less its bar) has the panel laid out on it, and is asked to move the shown panel to
// that frame until it lists the window.
struct EdgeCase {
    app::PanelEdge edge;
    platform::ScreenFrame frame;
};

class PanelPlacing : public testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override { set_language(Language::English); }
    PanelHarness h;
};

TEST_P(PanelPlacing, OpensOnTheWindowManagersScreenAndIsMovedThereOnceListed) {
    h.windows.area = platform::ScreenFrame{1280, 23, 1066, 777};
    h.windows.unlisted_placings = 2;
    ASSERT_TRUE(h.panel().open(GetParam().edge));
    const platform::ScreenFrame& frame = GetParam().frame;
    EXPECT_EQ(h.view().geometry(), QRect(frame.x, frame.y, frame.width, frame.height));
    ASSERT_TRUE(test::eventually([&] {
        QApplication::processEvents();
        return h.windows.placings.size() >= 3;
    }));
    h.settle();
    ASSERT_EQ(h.windows.placings.size(), 3u);
    for (const auto& [window, placed] : h.windows.placings) {
        EXPECT_EQ(window.window, static_cast<std::uint64_t>(h.view().winId()));
        EXPECT_EQ(window.title, "Quillstack");
        // Offscreen, as these tests run: seen by no window manager.
        EXPECT_EQ(window.kind, platform::OwnWindow::Kind::Other);
        EXPECT_EQ(placed, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, PanelPlacing,
                         testing::Values(EdgeCase{app::PanelEdge::Top, {1288, 29, 1050, 326}},
                                         EdgeCase{app::PanelEdge::Bottom, {1288, 468, 1050, 326}}));

// A panel closed and opened again at once (its edge changed in the settings) is not moved to
// the frame of the one before it.
TEST(PanelReopening, TheClosedPanelsPlacingStopsWithIt) {
    set_language(Language::English);
    PanelHarness h;
    h.windows.area = platform::ScreenFrame{0, 0, 1280, 800};
    h.windows.unlisted_placings = 1000;
    ASSERT_TRUE(h.panel().open(app::PanelEdge::Top));
    h.panel().close();
    ASSERT_TRUE(h.panel().open(app::PanelEdge::Bottom));
    std::size_t before = h.windows.placings.size();
    ASSERT_TRUE(test::eventually([&] {
        QApplication::processEvents();
        return h.windows.placings.size() >= before + 5;
    }));
    for (std::size_t k = before; k < h.windows.placings.size(); ++k)
        EXPECT_EQ(h.windows.placings[k].second, (platform::ScreenFrame{8, 468, 1264, 326})) << k;
}

}  // namespace
}  // namespace quill::panel::qt
