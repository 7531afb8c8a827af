// Renders the history panel with a sample history of every kind to PNG files:
// light and dark, English and Ukrainian, plus a narrow screen and an empty history.
//   quillstack_render_panel FOLDER
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <string>

#include "panel_harness.h"

namespace {

using quill::Language;
using quill::app::ThemeSetting;

void render(const QString& folder, const QString& name, Language language, ThemeSetting theme, bool samples,
            int width = 0, bool collapsed = false, int selected = 0) {
    quill::set_language(language);
    quill::test::PanelHarness harness;
    harness.theme().apply(theme);
    if (samples) quill::test::add_sample_history(harness);
    if (collapsed) harness.exec("INSERT INTO panel_layout (id, sidebar_collapsed) VALUES (1, 1)");
    harness.open();
    if (width > 0) {
        harness.view().resize(width, harness.view().height());
        (void)harness.panel().relayout();
        harness.settle();
    }
    for (int i = 0; i < selected; ++i) (void)harness.panel().perform(quill::app::action::kSelectNext);
    harness.settle();
    QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!harness.view().grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    harness.controller().close_panel();
    harness.settle();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillstack_render_panel FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (auto [language, code] : {std::pair{Language::English, "en"}, std::pair{Language::Ukrainian, "uk"}})
        for (auto [theme, look] : {std::pair{ThemeSetting::Light, "light"}, std::pair{ThemeSetting::Dark, "dark"}})
            render(folder, QStringLiteral("panel-%1-%2").arg(QLatin1String(code), QLatin1String(look)), language, theme,
                   true);
    render(folder, QStringLiteral("panel-uk-light-narrow"), Language::Ukrainian, ThemeSetting::Light, true, 684);
    render(folder, QStringLiteral("panel-en-dark-collapsed"), Language::English, ThemeSetting::Dark, true, 0, true);
    render(folder, QStringLiteral("panel-en-light-empty"), Language::English, ThemeSetting::Light, false);
    // The older cards: files, a video, a white colour, a picture, a named clip.
    render(folder, QStringLiteral("panel-uk-light-older"), Language::Ukrainian, ThemeSetting::Light, true, 0, false,
           10);
    return 0;
}
