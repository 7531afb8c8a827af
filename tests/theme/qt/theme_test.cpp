/*
 * Checks how colour pairs become colours and palettes, and how a change of theme reaches widgets
 * that are already open. The expected values mostly come from the same color() function the
 * widgets are compared with, while a few literal colours pin the accent itself. Widget tests read
 * rendered pixels and depend on the event loop, so main() creates the QApplication before any test
 * runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "theme/qt/surface.h"
#include "theme/qt/theme.h"

namespace quill::theme::qt {
namespace {

// Renders the widget into an image and samples the middle, away from borders and rounded corners,
// so a plain surface gives its fill colour.
QColor centre_of(QWidget& widget) {
    QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ColorPairs, EqualHalvesGiveOneColourAndEachAppearanceItsOwn) {
    EXPECT_EQ(color(ColorPair{0x123456, 0x123456}, false), color(ColorPair{0x123456, 0x123456}, true));
    // Literal values, so a change to the accent pair has to be repeated here.
    EXPECT_EQ(color(role::kAccent, false), QColor(0xA0, 0x35, 0x23));
    EXPECT_EQ(color(role::kAccent, true), QColor(0xFF, 0xA1, 0x8C));
    EXPECT_EQ(color(role::kPanelFill, true).alpha(), 255);
}

TEST(Palettes, AreBuiltFromTheColourPairsAndPassTheDarkTest) {
    for (bool dark : {false, true}) {
        QPalette built = palette(dark);
        EXPECT_EQ(built.color(QPalette::Window), color(role::kPanelFill, dark));
        EXPECT_EQ(built.color(QPalette::WindowText), color(role::kPrimaryText, dark));
        EXPECT_EQ(built.color(QPalette::Base), color(role::kControlFill, dark));
        EXPECT_EQ(built.color(QPalette::Highlight), color(role::kSelectedFill, dark));
        EXPECT_EQ(built.color(QPalette::HighlightedText), color(role::kAccent, dark));
        EXPECT_EQ(built.color(QPalette::PlaceholderText), color(role::kSecondaryText, dark));
        // Closes the loop: the appearance is recovered from the finished palette alone, without
        // the flag that built it.
        EXPECT_EQ(is_dark(built), dark);
    }
}

TEST(Theme, AChangeReachesOpenWidgetsAtOnceAndTheirSurfacesRestyle) {
    Theme theme;
    // Attached before the first apply(), so that call is counted too.
    QSignalSpy changed(&theme, &Theme::changed);
    theme.apply(app::ThemeSetting::Light);
    // Delivers pending palette events before the widgets exist, so they start out light.
    QCoreApplication::processEvents();

    SurfaceView view;
    view.resize(80, 40);
    view.set_surface_style(SurfaceStyle{true, role::kBorder, 1, role::kPanelFill, 12});
    SurfaceButton button(QStringLiteral("Clip Actions ▾"));
    button.resize(106, 25);
    button.set_surface_style(SurfaceStyle{false, role::kBorder, 0, role::kControlFill, 5});
    view.show();
    button.show();
    EXPECT_FALSE(view.applied_dark());
    EXPECT_EQ(centre_of(view), color(role::kPanelFill, false));

    // Qt hands the new palette to the widgets on the next turn of the event loop.
    theme.apply(app::ThemeSetting::Dark);
    EXPECT_TRUE(theme.dark());
    // Runs the event loop until both widgets have restyled; checking straight after apply() would
    // be too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.applied_dark() && button.applied_dark(); }));
    EXPECT_EQ(centre_of(view), color(role::kPanelFill, true));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), color(role::kPanelFill, true));

    theme.apply(app::ThemeSetting::Dark);  // no change, no signal
    theme.apply(app::ThemeSetting::Light);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.applied_dark(); }));
    // Light, Dark and Light again make three; the repeated Dark adds nothing.
    EXPECT_EQ(changed.count(), 3);
}

TEST(Theme, FollowingTheDesktopTakesItsAppearance) {
    Theme theme;
    theme.apply(app::ThemeSetting::System);
    // Compared with the detected value and not a fixed one, so the test holds on light and dark
    // desktops alike.
    EXPECT_EQ(theme.dark(), theme.desktop_dark());
}

TEST(DesktopAppearance, WithoutThePortalTheWindowColourDecides) {
    QPalette dark_desktop;
    // Near black (30) and near white (240) leave no doubt about which side each window colour
    // falls on.
    dark_desktop.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette light_desktop;
    light_desktop.setColor(QPalette::Window, QColor(240, 240, 240));
    DesktopAppearance dark(dark_desktop);
    DesktopAppearance light(light_desktop);
    // An answer from the portal would take the palette's place, and the result would depend on the
    // machine's settings.
    if (dark.from_portal()) GTEST_SKIP() << "a settings portal answers on this session bus";
    EXPECT_TRUE(dark.prefers_dark());
    EXPECT_FALSE(light.prefers_dark());
}

}  // namespace
}  // namespace quill::theme::qt

int main(int argc, char** argv) {
    // Widgets and application palettes need this object first. It also removes the arguments Qt
    // recognises before GoogleTest parses the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
