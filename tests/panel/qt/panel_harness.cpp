/*
 * Puts a real panel and controller on a history stored under the harness's own directory, then
 * lets tests fill that history and run the panel step by step. Two connections open the same
 * store: one moves into the controller, the other stays in `seed_`, and clips planted through it
 * are what the panel later reads. Clips are normally planted first, then open() shows the panel
 * and finish_listing() waits for the rest of its list. The sample functions at the end supply
 * pictures and a varied history.
 */
#include "panel_harness.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <thread>

#include "store/preferences.h"
#include "store/save.h"

namespace quill::test {

PanelHarness::PanelHarness(Options options) : theme_(std::make_unique<theme::qt::Theme>()) {
    auto history = store::open_history(dir.path());
    // Read before `history` is moved into the controller's start below.
    auto preferences = store::load_preferences(*history);
    auto seed = store::open_history(dir.path());
    seed_.emplace(std::move(*seed));
    auto [recognition_sender, recognition_receiver] = Channel<std::int64_t>::make(2);
    recognition = std::move(recognition_receiver);

    app::ControllerParts made = parts();
    // Just the clock and the timers are swapped; the other parts stay as parts() made them.
    if (options.real_time) {
        made.clock = &system_clock();
        made.timers = &qt_timers_;
    }
    app::ControllerStart start{std::move(*history), *preferences};
    start.status_inbox = &inbox;
    start.recognition = std::move(recognition_sender);
    controller_ = std::make_unique<app::Controller>(std::move(made), std::move(start));

    // The services hold plain pointers to members of this harness, so those must outlive the
    // panel.
    panel::qt::PanelServices services;
    services.list_apart = options.list_apart;
    services.clipboard = &clipboard;
    services.windows = &windows;
    services.keys = &keys;
    services.paste_access = &paste_access;
    services.icons = &applications;
    services.defaults = &defaults;
    services.drag_folder = dir / "drag";
    // The panel takes a reference to the controller, so the controller comes first; attach() then
    // gives the controller its pointer back to the panel.
    panel_ = std::make_unique<panel::qt::HistoryPanel>(*controller_, std::move(services));
    panel_->register_actions();
    controller_->attach({panel_.get(), nullptr, nullptr, nullptr});
    // The shortcut registers as at launch, so the hint line names the keys.
    controller_->post_action(app::action::kRetryShortcut);
    // The window in front when the panel opens is the one it remembers as its paste target.
    windows.active = editor;
}

PanelHarness::~PanelHarness() {
    // Detaching comes first so that the controller keeps no pointer to a panel about to go. The
    // panel goes before the controller it refers to.
    controller_->attach({});
    panel_.reset();
    controller_.reset();
}

// A larger `age_ms` means an older clip: ages 3000, 2000 and 1000 list the last one first. This
// writes to the store alone, so a test that saves while the panel is open calls reload() itself.
std::int64_t PanelHarness::save(const ClipContent& content, std::string source, std::string bundle, std::int64_t age_ms,
                                const Bytes& thumbnail) {
    auto saved = store::save_clip(*seed_, content, {source, bundle}, thumbnail, time.now_ms() - age_ms);
    // 0 covers both a failed save and one that ended with a status other than Saved.
    if (!saved || saved->status != store::SaveStatus::Saved) return 0;
    return saved->id;
}

void PanelHarness::exec(const std::string& sql) { (void)seed_->exec(sql); }

// `count` should be at least 1, since the recursion's first row is unconditional. Row i becomes
// "clip i" at now - i * 1000 ms, so clip 3 is three seconds old. The second INSERT gives an empty
// payload to just those clips that have no content row, leaving saved ones as they were. The
// transaction makes both tables change together for the controller's connection.
void PanelHarness::add_many(std::int64_t count) {
    std::string now = std::to_string(time.now_ms());
    exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
         ") INSERT INTO clips (hash, kind, preview, search, source, bundle, source_search, time, bytes, cost) "
         "SELECT randomblob(32), 'text', 'clip ' || i, 'clip ' || i, 'Text Editor', 'org.gnome.TextEditor', "
         "'text editor org.gnome.texteditor', " +
         now +
         " - i * 1000, 20, 600 FROM n; "
         "INSERT INTO content (id, payload, thumb) SELECT id, x'', x'' FROM clips WHERE id NOT IN (SELECT id FROM "
         "content); "
         "COMMIT;");
}

// Handling one event can queue another, hence several passes. It waits neither for another thread
// nor for stepped time.
void PanelHarness::settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void PanelHarness::finish_listing() {
    // The slices run on zero-length timers; stepped time never runs out inside one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The limit is measured in wall time because stepped time moves only when told to. On running
    // out, the loop ends silently and the list may still be incomplete.
    while (!panel_->listing_complete() && std::chrono::steady_clock::now() < deadline) {
        // Moving time on makes the slice timers due; processEvents() then delivers what is ready.
        time.advance(std::chrono::milliseconds(1));
        QApplication::processEvents();
        // The short sleep gives a reading thread time to work; it is skipped once the list is
        // complete.
        if (!panel_->listing_complete()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    settle();
}

// Returns with the first cards in place, while a long list may still be loading; call
// finish_listing() before checking all of it.
void PanelHarness::open() {
    (void)controller_->open_panel();
    settle();
}

Bytes sample_png(int width, int height, std::uint32_t from, std::uint32_t to) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromRgb(from));
    gradient.setColorAt(1, QColor::fromRgb(to));
    // A new QImage has undefined pixels, so this fill must cover the whole picture before the
    // translucent shapes blend into it.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 180));
    painter.setBrush(QColor(255, 255, 255, 120));
    // At 640 × 400 the centre is (448, 140) and both radii are 72.
    painter.drawEllipse(QPointF(width * 0.7, height * 0.35), height * 0.18, height * 0.18);
    painter.setBrush(QColor(0, 0, 0, 60));
    QPolygonF hills;
    // The outline starts and ends on the bottom edge, so the closed shape fills down to it. At 640
    // × 400 the peaks are at (192, 220) and (512, 200).
    hills << QPointF(0, height) << QPointF(width * 0.3, height * 0.55) << QPointF(width * 0.55, height * 0.8)
          << QPointF(width * 0.8, height * 0.5) << QPointF(width, height * 0.75) << QPointF(width, height);
    painter.drawPolygon(hills);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it.
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Position in the panel follows each clip's age, not the order of the calls: the two long notes
// are saved last but, at four days, are the oldest.
void add_sample_history(PanelHarness& h) {
    auto rep = [](std::string type, std::string_view data) { return Representation{std::move(type), to_bytes(data)}; };
    constexpr std::int64_t kMinute = 60'000;
    constexpr std::int64_t kHour = 60 * kMinute;
    constexpr std::int64_t kDay = 24 * kHour;
    Bytes mountains = sample_png(640, 400, 0x3A6EA5, 0xF2B880);
    Bytes forest = sample_png(400, 400, 0x2E5E3A, 0xA7C957);
    // Oldest first: the panel shows the newest first.
    h.save({ClipItem{{rep("public.file-url", "file:///home/olena/Documents/Quarterly%20report.pdf")}},
            ClipItem{{rep("public.file-url", "file:///home/olena/Documents/Budget%202025.ods")}},
            ClipItem{{rep("public.file-url", "file:///home/olena/Pictures/team.jpg")}}},
           "Files", "org.gnome.Nautilus", 3 * kDay);
    h.save({ClipItem{{rep("public.file-url", "file:///home/olena/Videos/demo-recording.mp4")}}}, "Files",
           "org.gnome.Nautilus", 2 * kDay + 3 * kHour, forest);
    // save() takes no preview kind, so the column is set directly; the leading % matches whatever
    // precedes the file name.
    h.exec("UPDATE clips SET preview_kind = 'video' WHERE preview LIKE '%demo-recording.mp4'");
    h.save({ClipItem{{rep("public.utf8-plain-text", "#FFFFFF")}}}, "Color Picker", "org.gnome.ColorViewer", 26 * kHour);
    h.save({ClipItem{{Representation{"public.png", forest}}}}, "Image Viewer", "org.gnome.Loupe", 5 * kHour, forest);
    h.save({ClipItem{{rep("public.utf8-plain-text", "ssh-keygen -t ed25519 -C \"olena@laptop\"")}}}, "Terminal",
           "org.gnome.Terminal", 3 * kHour);
    std::int64_t named = h.save({ClipItem{{rep("public.utf8-plain-text",
                                               "Dear team,\n\nThe release is planned for Thursday. Please finish "
                                               "your reviews by Wednesday evening so that we have time to fix what "
                                               "comes up.\n\nThank you!")}}},
                                "Mail", "org.gnome.Evolution", 95 * kMinute);
    // The UPDATE goes past the store's own functions, so the title and its lower-case form must be
    // written together.
    h.exec("UPDATE clips SET title = 'Release letter', folded_title = 'release letter' WHERE id = " +
           std::to_string(named));
    h.save({ClipItem{
               {rep("public.html", "<p>Meeting notes: <b>agenda</b> and <i>actions</i></p>"),
                rep("public.utf8-plain-text", "Meeting notes: agenda and actions\n1. Roadmap\n2. Hiring\n3. Budget")}}},
           "Text Editor", "org.gnome.TextEditor", 40 * kMinute);
    h.save({ClipItem{{rep("public.utf8-plain-text", "#A03523")}}}, "Color Picker", "org.gnome.ColorViewer",
           12 * kMinute);
    h.save({ClipItem{{Representation{"public.png", mountains}}}}, "Screenshot", "org.gnome.Screenshot", 6 * kMinute,
           mountains);
    std::int64_t link = h.save({ClipItem{{rep("public.url", "https://release-notes.example.org/2025/quillstack-1.2"),
                                          rep("public.url-name", "Quillstack 1.2 release notes")}}},
                               "Firefox", "firefox-esr", 2 * kMinute);
    h.exec("UPDATE clips SET space = 1 WHERE id = " + std::to_string(link));
    h.save({ClipItem{
               {rep("public.utf8-plain-text", "Копіювання й вставлення без миші: Ctrl+Shift+V, дві літери, Enter.")}}},
           "Text Editor", "org.gnome.TextEditor", 20'000);
    // Long notes whose searched words lie past the lines a card shows.
    h.save({ClipItem{{rep("public.utf8-plain-text",
                          "Changelog\n\n- The tray icon on dark panels\n- Faster search at 100,000 clips\n- Keys "
                          "named as on Linux\n- A focus ring on the cards\n- Sources in natural order\n- Digit "
                          "grouping in counts\n- Less memory after closing\n- Shift+F10 opens the clip actions\n- "
                          "Home and End\n\nThe release tarball is signed with the usual key.")}}},
           "Text Editor", "org.gnome.TextEditor", 4 * kDay);
    h.save({ClipItem{{rep("public.utf8-plain-text",
                          "Нотатки зустрічі\n\n1. Іконка в лотку\n2. Швидший пошук\n3. Назви клавіш\n4. Рамка "
                          "фокуса\n5. Порядок джерел\n6. Групи розрядів\n7. Менше пам’яті\n8. Shift+F10\n9. "
                          "Home і End\n\nCtrl+Shift+V — вставлення як простого тексту.")}}},
           "Text Editor", "org.gnome.TextEditor", 4 * kDay + kHour);
    // Made after the clips and given none of them, so this space stays empty.
    auto space = store::create_space(h.history(), "Travel plans");
    (void)space;
}

}  // namespace quill::test
