// The panel's window offscreen, driven through the real controller: keys into the search
// field, clicks, the sidebar, the clip actions and their dialogs.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <iterator>

#include "app/linux_texts.h"
#include "output/clip_output.h"
#include "panel_harness.h"
#include "panel/card_frames.h"
#include "panel/qt/drawing.h"
#include "store/records.h"
#include "store/state.h"
#include "theme/qt/theme.h"

namespace quill::panel::qt {
namespace {

using namespace std::chrono_literals;
using namespace app::action;
using test::PanelHarness;

// QApplication for the whole program; gtest_main owns main().
class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "widget_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};
const auto* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

Representation rep(std::string type, std::string_view data) { return {std::move(type), to_bytes(data)}; }
ClipContent text(std::string_view value) { return {ClipItem{{rep("public.utf8-plain-text", value)}}}; }

class PanelWidgets : public testing::Test {
protected:
    void SetUp() override { set_language(Language::English); }

    // Three texts, "one" the oldest; the panel shows "three" first.
    void three_texts() {
        h.save(text("one"), "Editor", "org.example.editor", 3000);
        h.save(text("two"), "Editor", "org.example.editor", 2000);
        h.save(text("three"), "Terminal", "org.example.terminal", 1000);
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&h.view().search(), key, modifiers);
        h.settle();
    }
    void type(const QString& letters) {
        QTest::keyClicks(&h.view().search(), letters);
        h.settle();
    }
    std::vector<std::string> listed_texts() {
        std::vector<std::string> out;
        for (std::int64_t id : h.panel().listed()) {
            auto record = store::read_clip(h.history(), id);
            out.push_back(record && *record ? (*record)->preview : "?");
        }
        return out;
    }
    std::string written_text(std::size_t index = 0) {
        if (index >= h.clipboard.written.size()) return "<nothing written>";
        const Representation* plain = h.clipboard.written[index].front().find("public.utf8-plain-text");
        return plain ? std::string(as_text(plain->data)) : "<no text>";
    }

    PanelHarness h;
};

TEST_F(PanelWidgets, OpensOnTheNewestClipAndRemembersTheWindowToPasteInto) {
    three_texts();
    h.open();
    ASSERT_TRUE(h.panel().is_open());
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(h.panel().selected_index(), 0u);
    EXPECT_EQ(h.panel().paste_target(), h.editor);
    EXPECT_TRUE(h.view().windowFlags() & Qt::Tool);
    EXPECT_TRUE(h.view().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(h.view().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(h.view().height(), 326);
    EXPECT_EQ(h.windows.off_taskbar.size(), 1u);
    EXPECT_TRUE(h.view().search().hasFocus() || !QApplication::focusWidget());
}

TEST_F(PanelWidgets, AHundredThousandClipsBuildOnlyTheCardsInView) {
    h.add_many(100'000);
    h.open();
    h.finish_listing();
    ASSERT_EQ(h.panel().listed().size(), 100'000u);
    CardModel& cards = *h.view().strip().cards();
    panel::DrawnRange built = cards.built_range();
    EXPECT_EQ(built.first, 0u);
    EXPECT_LE(built.end, 8u);
    EXPECT_EQ(cards.built_cards(), built.end);
    // The end of the list: only its last few cards are built.
    for (int i = 0; i < 3; ++i) (void)h.panel().perform(kSelectNext);
    h.view().strip().select(99'999);
    ASSERT_TRUE(h.view().strip().draw(false));
    built = cards.built_range();
    EXPECT_EQ(built.end, 100'000u);
    EXPECT_LE(built.end - built.first, 8u);
    EXPECT_LE(cards.built_cards(), 8u);
}

std::vector<std::string> listed_texts_of(PanelHarness& h) {
    std::vector<std::string> out;
    for (std::int64_t id : h.panel().listed()) {
        auto record = store::read_clip(h.history(), id);
        out.push_back(record && *record ? (*record)->preview : "?");
    }
    return out;
}

std::vector<std::int64_t> complete_list(PanelHarness& h, const std::string& words) {
    auto ids = store::list_clips(h.history(), {.text = words});
    EXPECT_TRUE(ids) << ids.error().chain();
    return ids.value_or(std::vector<std::int64_t>{});
}

// A copy beside the others, without the count limit a saved one would prune the list to.
void plant_copy(PanelHarness& h, const std::string& words) {
    h.exec(
        "INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
        "VALUES (randomblob(32), 'text', '" +
        words + "', '" + words + "', 'Editor', 'org.example.editor', 'editor', " + std::to_string(h.time.now_ms()) +
        ", 8, 600); INSERT INTO content (id, payload, thumb) VALUES (last_insert_rowid(), x'', x'')");
}

// With the list read in slices on the main loop, as stepped time goes on.
class PanelListedInSlices : public PanelWidgets {
protected:
    PanelHarness stepped{PanelHarness::Options{.list_apart = false}};
};

// The first cards answer the keystroke; the rest of the list follows a slice per turn of
// the event loop, and a keystroke meanwhile starts over with the new words.
TEST_F(PanelListedInSlices, TheListFollowsTheFirstCardsAndTypingStartsItOver) {
    PanelHarness& s = stepped;
    s.add_many(5000);
    s.open();
    EXPECT_FALSE(s.panel().listing_complete());
    ASSERT_GE(s.panel().listed().size(), panel::kQuickPickCards);
    EXPECT_LT(s.panel().listed().size(), 5000u);
    s.finish_listing();
    EXPECT_EQ(s.panel().listed(), complete_list(s, ""));

    QTest::keyClicks(&s.view().search(), "1");
    s.settle();
    EXPECT_FALSE(s.panel().listing_complete());
    QTest::keyClicks(&s.view().search(), "2");
    s.settle();
    s.finish_listing();
    EXPECT_EQ(s.panel().listed(), complete_list(s, "12"));

    // A reload after a capture keeps a card from far down the list selected.
    s.view().search().clear();
    s.finish_listing();
    s.view().strip().select(3000);
    std::int64_t chosen = s.panel().listed()[3000];
    plant_copy(s, "new copy");
    ASSERT_TRUE(s.panel().reload(app::ListReload::KeepingSelection));
    EXPECT_EQ(s.panel().selected_index(), 3001u);
    EXPECT_EQ(s.panel().listed()[3001], chosen);
    s.finish_listing();
    EXPECT_EQ(s.panel().listed().size(), 5001u);

    // A slice asked for once the panel has gone finds nothing to do.
    s.controller().close_panel();
    EXPECT_TRUE(s.panel().perform(kListMore));
}

// A short word the search index cannot narrow (a common one, or one ending in a character of
// several bytes) has to be looked for in every clip: the keystroke waits only so long, the
// cards come in behind, and a card kept selected is found again when it comes.
TEST_F(PanelListedInSlices, ARareShortWordDoesNotHoldUpTheKeystroke) {
    PanelHarness& s = stepped;
    s.add_many(5000);
    s.open();
    s.finish_listing();
    s.view().strip().select(3000);
    std::int64_t chosen = s.panel().listed()[3000];

    s.time.step_on_read = 6ms;
    plant_copy(s, "new copy");
    ASSERT_TRUE(s.panel().reload(app::ListReload::KeepingSelection));
    EXPECT_FALSE(s.panel().listing_complete());
    EXPECT_LT(s.panel().listed().size(), 3000u);
    s.time.step_on_read = 0ms;
    s.finish_listing();
    EXPECT_EQ(s.panel().listed()[s.panel().selected_index()], chosen);
    // After a change of settings the place is kept, also far down the list.
    s.time.step_on_read = 6ms;
    ASSERT_TRUE(s.panel().reload(app::ListReload::KeepingPosition));
    EXPECT_LT(s.panel().listed().size(), 3000u);
    s.time.step_on_read = 0ms;
    s.finish_listing();
    EXPECT_EQ(s.panel().selected_index(), 3001u);
    // Unless the user moved on in the meantime.
    s.time.step_on_read = 6ms;
    ASSERT_TRUE(s.panel().reload(app::ListReload::KeepingSelection));
    ASSERT_TRUE(s.panel().perform(kSelectPrevious));
    std::size_t moved = s.panel().selected_index();
    s.time.step_on_read = 0ms;
    s.finish_listing();
    EXPECT_EQ(s.panel().selected_index(), moved);

    s.time.step_on_read = 6ms;
    QTest::keyClicks(&s.view().search(), "9");
    EXPECT_FALSE(s.panel().listing_complete());
    EXPECT_LT(s.panel().listed().size(), complete_list(s, "9").size());
    EXPECT_EQ(listed_texts_of(s).front(), "clip 9");
    // Nothing found yet is not "nothing matches".
    s.view().search().setText("ж");
    EXPECT_TRUE(s.panel().listed().empty());
    EXPECT_TRUE(s.view().strip().searching());
    s.time.step_on_read = 0ms;
    s.finish_listing();
    EXPECT_TRUE(s.panel().listing_complete());
    EXPECT_FALSE(s.view().strip().searching());
    EXPECT_TRUE(s.panel().listed().empty());
}

// On the thread apart: the complete list joins the first cards, or replaces them when a copy
// came in between the two reads, keeping the selected card.
TEST_F(PanelWidgets, TheListFollowsTheTextItsSearchEventCarries) {
    h.add_many(30);
    h.open();
    type("2");
    h.finish_listing();
    EXPECT_EQ(h.panel().listed(), complete_list(h, "2"));
    // The event says what was typed; the field is not read back.
    h.controller().post(app::ControllerEvent::search_changed("17"));
    h.finish_listing();
    EXPECT_EQ(h.panel().listed(), complete_list(h, "17"));
    EXPECT_EQ(h.view().search().text(), "2");
}

TEST_F(PanelWidgets, TheCompleteListComesFromTheThreadApart) {
    h.add_many(20'000);
    h.open();
    h.finish_listing();
    EXPECT_EQ(h.panel().listed(), complete_list(h, ""));
    EXPECT_EQ(listed_texts().front(), "clip 1");

    type("7");
    h.finish_listing();
    EXPECT_EQ(h.panel().listed(), complete_list(h, "7"));

    h.view().strip().select(2);
    std::int64_t chosen = h.panel().listed()[2];
    ASSERT_TRUE(h.panel().reload(app::ListReload::KeepingSelection));
    // Planted after the first cards were read, before the thread reads: its list is newer.
    plant_copy(h, "clip 7 new");
    h.finish_listing();
    std::vector<std::int64_t> now = h.panel().listed();
    EXPECT_TRUE(now == complete_list(h, "7") || now.size() + 1 == complete_list(h, "7").size());
    EXPECT_EQ(h.panel().listed()[h.panel().selected_index()], chosen);
}

TEST_F(PanelWidgets, ReturnPastesTheSelectedClipAndTheTickPostsCtrlV) {
    three_texts();
    h.open();
    key(Qt::Key_Down);
    EXPECT_EQ(h.panel().selected_index(), 1u);
    key(Qt::Key_Return);
    EXPECT_FALSE(h.panel().is_open());
    ASSERT_EQ(h.clipboard.written.size(), 1u);
    EXPECT_EQ(written_text(), "two");
    EXPECT_NE(h.clipboard.written[0].front().find(output::kRestoredType), nullptr);
    // The editor comes back to the front; the next tick pastes into it.
    h.windows.active = h.editor;
    h.time.advance(100ms);
    EXPECT_EQ(h.keys.posts, std::vector<bool>{false});
}

TEST_F(PanelWidgets, KeysWithAndWithoutTextInTheSearchField) {
    h.save(text("banana"), "Editor", "org.example.editor", 3000);
    h.save(text("apple tart"), "Editor", "org.example.editor", 2000);
    h.save(text("apple pie"), "Editor", "org.example.editor", 1000);
    h.open();
    key(Qt::Key_Right);
    EXPECT_EQ(h.panel().selected_index(), 1u);
    key(Qt::Key_Left);
    EXPECT_EQ(h.panel().selected_index(), 0u);
    // Typing narrows the list; with text, ← and → move the caret, not the selection.
    type("apple");
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"apple pie", "apple tart"}));
    key(Qt::Key_Right);
    EXPECT_EQ(h.panel().selected_index(), 0u);
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(h.panel().selected_index(), 1u);
    key(Qt::Key_Up);
    EXPECT_EQ(h.panel().selected_index(), 0u);
    key(Qt::Key_Up);
    EXPECT_EQ(h.panel().selected_index(), 0u);
    // Space types a space into the field rather than previewing.
    key(Qt::Key_Space);
    EXPECT_EQ(h.view().search().text(), "apple ");
    EXPECT_TRUE(h.dialogs.shown.empty());
    // Ctrl+V is the field's own.
    EXPECT_FALSE(h.panel().handle_key(QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier)));
    EXPECT_FALSE(h.panel().handle_key(QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier)));
    key(Qt::Key_Escape);
    EXPECT_FALSE(h.panel().is_open());
    EXPECT_TRUE(h.clipboard.written.empty());
}

TEST_F(PanelWidgets, QuickPickAndCopyWithAnEmptyField) {
    three_texts();
    h.open();
    // Ctrl+C with nothing typed copies the selected clip, without pasting.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(written_text(0), "three");
    EXPECT_FALSE(h.panel().is_open());
    EXPECT_EQ(h.panel().view(), nullptr);
    h.open();
    // Ctrl+9 with three cards does nothing but is taken.
    EXPECT_TRUE(h.panel().handle_key(QKeyEvent(QEvent::KeyPress, Qt::Key_9, Qt::ControlModifier)));
    h.settle();
    EXPECT_TRUE(h.panel().is_open());
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(written_text(1), "one");
    EXPECT_FALSE(h.panel().is_open());
}

TEST_F(PanelWidgets, ClicksSelectAndDoubleClicksPaste) {
    three_texts();
    h.open();
    CardStrip& strip = h.view().strip();
    QPoint second = strip.visualRect(strip.cards()->index(1)).center();
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, second);
    h.settle();
    EXPECT_EQ(h.panel().selected_index(), 1u);
    EXPECT_TRUE(h.clipboard.written.empty());
    QPoint third = strip.visualRect(strip.cards()->index(2)).center();
    // As the window system sends a double click: press, release, double click, release.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(strip.viewport(), Qt::LeftButton, {}, third);
    QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, third);
    h.settle();
    EXPECT_EQ(written_text(), "one");
    EXPECT_FALSE(h.panel().is_open());
}

TEST_F(PanelWidgets, ChipsAndTheTypePopupFilterByKind) {
    three_texts();
    h.save({ClipItem{{rep("public.url", "https://example.org/a")}}}, "Browser", "org.example.browser", 500);
    h.open();
    ASSERT_EQ(h.panel().listed().size(), 4u);
    QTest::mouseClick(&h.view().chip(2), Qt::LeftButton);  // "Links"
    h.settle();
    EXPECT_EQ(h.panel().type_filter(), "url");
    EXPECT_EQ(h.panel().listed().size(), 1u);
    QTest::mouseClick(&h.view().chip(0), Qt::LeftButton);  // "All"
    h.settle();
    EXPECT_EQ(h.panel().listed().size(), 4u);
    // The pop-up holds the kinds no shown chip offers, behind "More".
    QComboBox& popup = h.view().type_popup();
    ASSERT_GE(h.view().layout().shown_chips, 2u);
    EXPECT_EQ(popup.itemText(0), "More");
    EXPECT_EQ(popup.itemText(1), "Rich Text");
    EXPECT_EQ(popup.findText("Text"), -1);
    popup.setCurrentIndex(1);
    (void)h.panel().perform(kTypePopup);
    EXPECT_EQ(h.panel().type_filter(), "rich");
    EXPECT_TRUE(h.panel().listed().empty());
}

TEST_F(PanelWidgets, TheSidebarFlagIsStoredAndTheSelectionStaysInView) {
    three_texts();
    h.open();
    (void)h.panel().perform(kSelectNext);
    (void)h.panel().perform(kToggleSidebar);
    EXPECT_TRUE(h.panel().sidebar_collapsed());
    EXPECT_EQ(store::read_sidebar_collapsed(h.history()).value_or(false), true);
    EXPECT_EQ(h.view().sidebar_width(), 64);
    EXPECT_TRUE(h.view().strip().selected_visible());
    h.controller().close_panel();
    h.settle();
    h.open();
    EXPECT_TRUE(h.panel().sidebar_collapsed());
}

TEST_F(PanelWidgets, SpacesNewRenameAndDelete) {
    three_texts();
    h.open();
    h.dialogs.set_next_text("Recipes");
    (void)h.panel().perform(kNewSpace);
    ASSERT_TRUE(h.panel().space_filter());
    std::int64_t recipes = *h.panel().space_filter();
    EXPECT_TRUE(h.panel().listed().empty());
    // Pin the newest clip from the "History" row, then look at the space.
    (void)h.panel().perform(app::space_row(0));
    (void)h.panel().perform(app::pin_item(recipes));
    (void)h.panel().perform(app::space_row(recipes));
    EXPECT_EQ(listed_texts(), std::vector<std::string>{"three"});
    // Renaming to the name it has writes nothing; another name is stored.
    h.dialogs.set_next_text("Recipes");
    (void)h.panel().perform(kRenameSpace);
    h.dialogs.set_next_text("Cooking");
    (void)h.panel().perform(kRenameSpace);
    auto spaces = store::list_spaces(h.history());
    ASSERT_TRUE(spaces);
    EXPECT_EQ(spaces->back().name, "Cooking");
    // Deleting asks first; Cancel (the first button) keeps it.
    h.dialogs.set_next_answer(0);
    (void)h.panel().perform(kDeleteSpace);
    EXPECT_EQ(h.panel().space_filter(), recipes);
    h.dialogs.set_next_answer(1);
    (void)h.panel().perform(kDeleteSpace);
    EXPECT_FALSE(h.panel().space_filter());
    EXPECT_EQ(h.panel().listed().size(), 3u);
    auto alerts = h.dialogs.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Delete this space?");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_EQ(alerts[0].default_button, 0);
}

// A screen reader finds each painted row of the spaces list as an item it can name and press.
TEST_F(PanelWidgets, EverySpaceRowIsAnItemForAssistiveTechnology) {
    three_texts();
    h.open();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&h.view().sidebar().rows());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "SPACES");
    const auto& rows = h.view().sidebar().rows().rows().rows;
    ASSERT_EQ(list->childCount(), static_cast<int>(rows.size()));
    std::vector<QString> names;
    for (int i = 0; i < list->childCount(); ++i) names.push_back(list->child(i)->text(QAccessible::Name));
    EXPECT_EQ(names, (std::vector<QString>{"History", "Favorites", "Personal", "Work"}));
    QAccessibleInterface* history = list->child(0);
    EXPECT_TRUE(history->state().selected);
    EXPECT_EQ(list->indexOfChild(history), 0);
    EXPECT_EQ(list->childAt(history->rect().center().x(), history->rect().center().y()), history);

    QAccessibleInterface* work = list->child(3);
    ASSERT_NE(work->actionInterface(), nullptr);
    work->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    h.settle();
    EXPECT_EQ(h.panel().space_filter(), rows[3].id);
    EXPECT_TRUE(list->child(3)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
}

TEST_F(PanelWidgets, RenameDeleteAndPreviewTheSelectedClip) {
    three_texts();
    h.open();
    (void)h.panel().perform(kSelectNext);
    h.dialogs.set_next_text("  Greeting  ");
    (void)h.panel().perform(kNameClip);
    auto record = store::read_clip(h.history(), h.panel().listed()[1]);
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->title, "Greeting");
    EXPECT_EQ(h.panel().selected_index(), 1u);

    (void)h.panel().perform(kPreview);
    ASSERT_FALSE(h.dialogs.shown.empty());
    const auto* preview = std::get_if<platform::Preview>(&h.dialogs.shown.back());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title, "Greeting");
    EXPECT_EQ(preview->text, "two");
    EXPECT_FALSE(preview->image);

    // Deleting the selected clip moves the selection to the first card.
    h.dialogs.set_next_answer(1);
    (void)h.panel().perform(kDeleteClip);
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"three", "one"}));
    EXPECT_EQ(h.panel().selected_index(), 0u);
}

// A search shows why a clip matched: the words are passed on for marking, and a card whose
// match lies past its stored text shows the lines around it.
TEST_F(PanelWidgets, ASearchShowsWhereItMatched) {
    std::string long_text;
    for (int line = 0; line < 60; ++line) long_text += "line " + std::to_string(line) + " of the report\n";
    h.save(text(long_text + "Голка в копиці, нарешті."), "Editor", "org.example.editor", 2000);
    h.save(text("Голка at the start"), "Editor", "org.example.editor", 1000);
    h.open();
    h.view().search().setText(QStringLiteral("ГОЛКА"));
    h.settle();
    ASSERT_EQ(h.panel().listed().size(), 2u);
    CardModel& cards = *h.view().strip().cards();
    EXPECT_EQ(cards.search_words(), std::vector<std::string>{"голка"});
    ASSERT_NE(cards.card(0), nullptr);
    EXPECT_EQ(cards.card(0)->body, "Голка at the start");
    ASSERT_NE(cards.card(1), nullptr);
    const std::string& far = cards.card(1)->body;
    EXPECT_TRUE(far.starts_with("…line 59 of the report\nГолка в копиці")) << far;

    (void)h.panel().perform(kSelectNext);
    (void)h.panel().perform(kPreview);
    ASSERT_FALSE(h.dialogs.shown.empty());
    const auto* preview = std::get_if<platform::Preview>(&h.dialogs.shown.back());
    ASSERT_NE(preview, nullptr);
    // "Голка" past sixty lines of the report, 10 bytes.
    std::size_t at = preview->text.find("Голка");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(preview->marked, (std::vector<std::pair<std::size_t, std::size_t>>{{at, at + 10}}));
    // Without a search nothing is marked.
    h.view().search().clear();
    h.settle();
    EXPECT_TRUE(cards.search_words().empty());
    ASSERT_NE(cards.card(1), nullptr);
    EXPECT_TRUE(cards.card(1)->body.starts_with("line 0 of the report"));
}

// The lines a card draws are estimated from the font's average letter; wide letters and words
// carried to the next line make the estimate short. However long the text before it, the
// match is drawn, marked, on every card.
TEST_F(PanelWidgets, EveryCardDrawsItsMatchMarked) {
    struct Case {
        const char* filler;
        const char* word;
    };
    const Case cases[] = {{"тексту ", "Житомир"}, {"internationalisation ", "zanzibar"}, {"word ", "needle"}};
    for (const Case& c : cases)
        for (int n = 10; n <= 90; n += 4) {
            SCOPED_TRACE(std::string(c.word) + " after " + std::to_string(n) + " words");
            PanelHarness local;
            std::string body;
            for (int i = 0; i < n; ++i) body += c.filler;
            local.save(text(body + c.word + " end."), "Editor", "org.example.editor", 1000);
            local.open();
            local.view().search().setText(QString::fromUtf8(c.word));
            local.settle();
            CardStrip& strip = local.view().strip();
            ASSERT_EQ(local.panel().listed().size(), 1u);
            const QRgb fill = theme::qt::color(theme::role::kMatchFill, strip).rgb();
            QImage drawn = strip.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const double scale = drawn.devicePixelRatio();
            QRect card = strip.visualRect(strip.cards()->index(0, 0));
            ASSERT_TRUE(strip.viewport()->rect().contains(card));
            int marked = 0;
            for (int y = static_cast<int>(card.top() * scale); y < static_cast<int>(card.bottom() * scale); ++y)
                for (int x = static_cast<int>(card.left() * scale); x < static_cast<int>(card.right() * scale); ++x)
                    if (x < drawn.width() && y < drawn.height() && drawn.pixel(x, y) == fill) ++marked;
            EXPECT_GT(marked, 0) << "the card shows no marked match";
        }
}

TEST_F(PanelWidgets, SaveImageWritesTheStoredBytes) {
    Bytes png = test::sample_png(40, 30, 0x112233, 0x445566);
    h.save({ClipItem{{Representation{"public.png", png}}}}, "Screenshot", "org.example.shot", 100, png);
    h.open();
    auto path = h.dir / "saved.png";
    h.dialogs.set_next_save_file(path);
    ASSERT_TRUE(h.panel().perform(kSaveImage));
    const auto* choice = std::get_if<platform::SaveFileChoice>(&h.dialogs.shown.back());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->suggested_name, "Quillstack.png");
    EXPECT_EQ(choice->filters.front(), "PNG image (*.png)");
    std::ifstream in(path, std::ios::binary);
    Bytes written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, png);
    // On a text clip there is no picture to save.
    h.save(text("words"), "Editor", "org.example.editor", 10);
    ASSERT_TRUE(h.panel().reload(app::ListReload::FromStart));
    auto refused = h.panel().perform(kSaveImage);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Select an image.");
}

TEST_F(PanelWidgets, TheMenuFollowsTheClipAndTheSpace) {
    three_texts();
    h.open();
    auto entries = h.panel().clip_actions_entries();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->front().title, "Paste");
    EXPECT_EQ(entries->back().title, "Delete Clip…");
    // A clip deleted elsewhere leaves nothing to act on.
    h.exec("DELETE FROM clips");
    entries = h.panel().clip_actions_entries();
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty());
}

TEST_F(PanelWidgets, StatusTextsShowInTheStatusLine) {
    three_texts();
    h.open();
    h.controller().show_status_text("Recognizing text…");
    h.settle();
    QLabel* status = h.view().findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    bool found = false;
    for (QLabel* label : h.view().findChildren<QLabel*>()) found = found || label->text() == "Recognizing text…";
    EXPECT_TRUE(found);
}

TEST_F(PanelWidgets, OpenShowsLinksInTheBrowser) {
    h.save({ClipItem{{rep("public.url", "https://example.org/page")}}}, "Browser", "org.example.browser", 100);
    h.open();
    ASSERT_TRUE(h.panel().perform(kOpenClip));
    EXPECT_EQ(h.desktop.opened_urls, std::vector<std::string>{"https://example.org/page"});
    EXPECT_FALSE(h.panel().is_open());
    // A file that has gone: the message names the file manager.
    h.save({ClipItem{{rep("public.file-url", "file:///nonexistent/quillstack-test")}}}, "Files", "org.example.files",
           10);
    h.open();
    auto gone = h.panel().perform(kOpenClip);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message(), app::linux_text::kFileGone.en);
}

}  // namespace
}  // namespace quill::panel::qt

namespace quill::panel::qt {
namespace {

// The key goes to whatever has the focus in the panel, as the window system would send it.
class PanelKeyboard : public PanelWidgets {
protected:
    void SetUp() override {
        PanelWidgets::SetUp();
        h.save(text("banana bread"), "Editor", "org.example.editor", 3000);
        h.save(text("apple tart"), "Editor", "org.example.editor", 2000);
        h.save(text("apple pie"), "Editor", "org.example.editor", 1000);
        h.open();
        QApplication::setActiveWindow(&h.view());
        h.view().search().setFocus();
        h.settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : &h.view().search(), key, modifiers);
        h.settle();
    }
    // The titles of the menu that opens while `action` runs; it is closed at once.
    std::vector<std::string> menu_opened_by(const std::function<void()>& action) {
        std::vector<std::string> titles;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* item : menu->actions())
                    if (!item->isSeparator()) titles.push_back(item->text().toStdString());
                menu->close();
            }
        });
        action();
        return titles;
    }
};

TEST_F(PanelKeyboard, CtrlBackspaceDeletesAWordOfTheSearchOrElseTheClip) {
    type("apple pi");
    ASSERT_EQ(h.panel().listed().size(), 1u);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(h.view().search().text(), "apple ");
    EXPECT_TRUE(h.dialogs.alerts().empty());
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"apple pie", "apple tart"}));
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(h.view().search().text(), "");
    EXPECT_TRUE(h.dialogs.alerts().empty());
    // With the field empty it deletes the selected clip, after asking.
    h.dialogs.set_next_answer(1);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(h.dialogs.alerts().size(), 1u);
    EXPECT_EQ(h.dialogs.alerts()[0].message, "Delete this clip?");
    EXPECT_EQ(listed_texts(), (std::vector<std::string>{"apple tart", "banana bread"}));
}

TEST_F(PanelKeyboard, TheMenuKeyAndShiftF10OpenTheClipActions) {
    press(Qt::Key_Right);
    for (auto [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                  std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        auto titles = menu_opened_by([&] { press(key, modifiers); });
        ASSERT_FALSE(titles.empty()) << "no menu for key " << key;
        EXPECT_EQ(titles.front(), "Paste");
        EXPECT_EQ(titles.back(), "Delete Clip…");
    }
    // F10 alone is not the panel's.
    EXPECT_TRUE(menu_opened_by([&] { press(Qt::Key_F10); }).empty());
    EXPECT_TRUE(h.panel().is_open());
    EXPECT_EQ(h.panel().selected_index(), 1u);
}

TEST_F(PanelKeyboard, HomeAndEndGoToTheFirstAndLastCard) {
    press(Qt::Key_End);
    EXPECT_EQ(h.panel().selected_index(), 2u);
    press(Qt::Key_Home);
    EXPECT_EQ(h.panel().selected_index(), 0u);
    // With text they move the caret; Alt+End still goes to the last card.
    type("apple");
    h.view().search().setCursorPosition(2);
    press(Qt::Key_End);
    EXPECT_EQ(h.view().search().cursorPosition(), 5);
    EXPECT_EQ(h.panel().selected_index(), 0u);
    press(Qt::Key_Home);
    EXPECT_EQ(h.view().search().cursorPosition(), 0);
    press(Qt::Key_End, Qt::AltModifier);
    EXPECT_EQ(h.panel().selected_index(), 1u);
}

TEST_F(PanelKeyboard, TabGoesFromTheFieldToTheCardsToTheSpacesAndTypingComesBack) {
    type("apple");
    ASSERT_TRUE(h.view().search().hasFocus());
    press(Qt::Key_Tab);
    CardStrip& strip = h.view().strip();
    ASSERT_TRUE(strip.hasFocus());
    // On the cards ← and → choose, whatever the field holds, and the selected card is ringed.
    press(Qt::Key_Right);
    EXPECT_EQ(h.panel().selected_index(), 1u);
    EXPECT_EQ(h.view().search().text(), "apple");
    QImage drawn = strip.grab().toImage();
    QRect card = strip.visualRect(strip.cards()->index(1));
    QColor accent = theme::qt::color(theme::role::kAccent, theme::qt::is_dark(strip.palette()));
    auto ringed = [&](QPoint at) { return drawn.pixelColor(at) == accent; };
    EXPECT_TRUE(ringed(QPoint(card.center().x(), card.top() - 3)));
    strip.clearFocus();
    drawn = strip.grab().toImage();
    EXPECT_FALSE(ringed(QPoint(card.center().x(), card.top() - 3)));
    strip.setFocus();
    // Tab goes on to the spaces, where ↓ chooses the next one.
    press(Qt::Key_Tab);
    ASSERT_TRUE(h.view().sidebar().rows().hasFocus());
    press(Qt::Key_Down);
    ASSERT_TRUE(h.panel().space_filter());
    EXPECT_EQ(*h.panel().space_filter(), h.view().sidebar().rows().rows().rows[1].id);
    // A letter typed there is a search again.
    press(Qt::Key_S);
    EXPECT_TRUE(h.view().search().hasFocus());
    EXPECT_EQ(h.view().search().text(), "apples");
    // Shift+Tab goes back.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(h.view().search().hasFocus());
}

// A line cut in the middle (a link's host, a long source) or at its end keeps the marks of what
// is left, and marks the ellipsis where a match was cut away.
TEST(ElidedMarks, MarksFollowTheCutInBothScripts) {
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;
    struct Case {
        const char* flat;
        const char* shown;
        Ranges marks;
        Ranges expected;
    };
    const Case cases[] = {
        {"release-notes.example.org", "release-notes.example.org", {{8, 13}}, {{8, 13}}},
        {"release-notes.example.org", "release-…mple.org", {{0, 7}}, {{0, 7}}},
        {"release-notes.example.org", "release-…mple.org", {{22, 25}}, {{14, 17}}},
        {"release-notes.example.org", "release-…mple.org", {{8, 13}}, {{8, 9}}},
        {"release-notes.example.org", "release-…mple.org", {{0, 13}}, {{0, 8}, {8, 9}}},
        {"release-notes.example.org", "release-no…", {{8, 13}}, {{8, 10}, {10, 11}}},
        {"Копіювання й вставлення", "Копі…лення", {{13, 23}}, {{4, 5}, {5, 10}}},
        {"Копіювання й вставлення", "Копіювання…", {{0, 10}}, {{0, 10}}},
    };
    for (const Case& c : cases) {
        Marks marks{c.marks, Qt::yellow};
        Marks shown = elided_marks(QString::fromUtf8(c.flat), QString::fromUtf8(c.shown), marks);
        EXPECT_EQ(shown.ranges, c.expected) << c.shown;
    }
}

}  // namespace
}  // namespace quill::panel::qt
