// Renders the history panel with a sample history of every kind to PNG files:
// light and dark, English and Ukrainian, plus a narrow screen, an empty history, a search
// with its matches marked and the keyboard focus on the cards.
//   quillstack_render_panel FOLDER
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <cstdio>
#include <string>

#include "panel_harness.h"

namespace {

using quill::Language;
using quill::app::ThemeSetting;

struct Extra {
    // Typed into the search field.
    QString search;
    // Tab pressed once: the focus on the cards.
    bool focus_cards = false;
};

void render(const QString& folder, const QString& name, Language language, ThemeSetting theme, bool samples,
            int width = 0, bool collapsed = false, int selected = 0, const Extra& extra = {}) {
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
    if (!extra.search.isEmpty()) {
        harness.view().search().setText(extra.search);
        harness.settle();
        harness.finish_listing();
    }
    for (int i = 0; i < selected; ++i) (void)harness.panel().perform(quill::app::action::kSelectNext);
    if (extra.focus_cards) {
        harness.view().activateWindow();
        QApplication::setActiveWindow(&harness.view());
        QTest::keyClick(&harness.view().search(), Qt::Key_Tab);
    }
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
    // A search, its words marked on the cards: in a long note the lines around the match.
    for (auto [theme, look] : {std::pair{ThemeSetting::Light, "light"}, std::pair{ThemeSetting::Dark, "dark"}}) {
        render(folder, QStringLiteral("panel-en-%1-search").arg(QLatin1String(look)), Language::English, theme, true, 0,
               false, 0, Extra{QStringLiteral("release"), false});
        render(folder, QStringLiteral("panel-uk-%1-search").arg(QLatin1String(look)), Language::Ukrainian, theme, true,
               0, false, 0, Extra{QStringLiteral("вставлення"), false});
    }
    render(folder, QStringLiteral("panel-en-light-focus"), Language::English, ThemeSetting::Light, true, 0, false, 1,
           Extra{{}, true});
    render(folder, QStringLiteral("panel-uk-dark-focus"), Language::Ukrainian, ThemeSetting::Dark, true, 0, false, 1,
           Extra{{}, true});
    return 0;
}
