#include "panel/qt/history_panel.h"

#include <malloc.h>
#include <unistd.h>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>

#include "output/output_texts.h"
#include "panel/qt/open_panel.h"
#include "panel/qt/symbols.h"
#include "panel/clip_action_texts.h"
#include "panel/filters.h"
#include "panel/match_text.h"
#include "panel/panel_texts.h"
#include "store/state.h"
#include "theme/qt/theme.h"
#include "app/claims.h"
#include "app/qt/qt_text.h"

namespace quill::panel::qt {

using namespace app::action;

namespace {

// Where the pointer is, else the primary screen; none when there is no screen at all.
std::optional<panel::Rect> screen_under_pointer() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    QRect area = screen->availableGeometry();
    return panel::Rect{static_cast<double>(area.x()), static_cast<double>(area.y()), static_cast<double>(area.width()),
                        static_cast<double>(area.height())};
}

// The screen to open on: the window manager's, where it knows it better than Qt (a Wayland
// compositor's focused output, less its bars), else the one under the pointer.
std::optional<panel::Rect> panel_screen(platform::WindowSystem& windows) {
    if (auto area = windows.work_area())
        return panel::Rect{static_cast<double>(area->x), static_cast<double>(area->y), static_cast<double>(area->width),
                           static_cast<double>(area->height)};
    return screen_under_pointer();
}

platform::OwnWindow::Kind own_window_kind() {
    QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return platform::OwnWindow::Kind::X11;
    if (platform == QLatin1String("wayland")) return platform::OwnWindow::Kind::Wayland;
    return platform::OwnWindow::Kind::Other;
}

// How often, and how many times, to ask again for a panel the window manager does not list yet.
constexpr int kPlacingPauseMs = 20;
constexpr int kPlacingAttempts = 100;

panel::KeyPress key_press_of(const QKeyEvent& event) {
    panel::KeyPress press;
    Qt::KeyboardModifiers modifiers = event.modifiers();
    press.ctrl = modifiers & Qt::ControlModifier;
    press.shift = modifiers & Qt::ShiftModifier;
    press.alt = modifiers & Qt::AltModifier;
    press.super = modifiers & Qt::MetaModifier;
    quint32 scan = event.nativeScanCode();
    // The digit row by its place on the keyboard (X keycodes 10 … 18), whatever the layout
    // or Shift make of it; letters by their Latin keys, also under another layout.
    if (scan >= 10 && scan <= 18) {
        press.key = panel::PanelKey::Digit;
        press.digit = static_cast<int>(scan) - 9;
        return press;
    }
    int key = event.key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9 && !(modifiers & Qt::KeypadModifier)) {
        press.key = panel::PanelKey::Digit;
        press.digit = key - Qt::Key_0;
        return press;
    }
    switch (scan) {
        case 41: key = Qt::Key_F; break;
        case 54: key = Qt::Key_C; break;
        case 32: key = Qt::Key_O; break;
        case 59: key = Qt::Key_Comma; break;
        default: break;
    }
    switch (key) {
        case Qt::Key_F: press.key = panel::PanelKey::F; break;
        case Qt::Key_C: press.key = panel::PanelKey::C; break;
        case Qt::Key_O: press.key = panel::PanelKey::O; break;
        case Qt::Key_Comma: press.key = panel::PanelKey::Comma; break;
        case Qt::Key_Backspace: press.key = panel::PanelKey::Backspace; break;
        case Qt::Key_Return: press.key = panel::PanelKey::Return; break;
        case Qt::Key_Enter: press.key = panel::PanelKey::KeypadEnter; break;
        case Qt::Key_Space: press.key = panel::PanelKey::Space; break;
        case Qt::Key_Escape: press.key = panel::PanelKey::Escape; break;
        case Qt::Key_Left: press.key = panel::PanelKey::Left; break;
        case Qt::Key_Right: press.key = panel::PanelKey::Right; break;
        case Qt::Key_Down: press.key = panel::PanelKey::Down; break;
        case Qt::Key_Up: press.key = panel::PanelKey::Up; break;
        case Qt::Key_Home: press.key = panel::PanelKey::Home; break;
        case Qt::Key_End: press.key = panel::PanelKey::End; break;
        case Qt::Key_Menu: press.key = panel::PanelKey::Menu; break;
        case Qt::Key_F10: press.key = panel::PanelKey::F10; break;
        default: press.key = panel::PanelKey::Other; break;
    }
    return press;
}

}  // namespace

HistoryPanel::HistoryPanel(app::Controller& controller, PanelServices services)
    : controller_(controller),
      services_(std::move(services)),
      paste_([&controller](std::string text) { controller.show_status_text(std::move(text)); },
             output::AutoPasteServices{*services_.clipboard,
                                       *services_.windows,
                                       *services_.keys,
                                       *services_.paste_access,
                                       controller.clock(),
                                       ::getpid(),
                                       {}},
             services_.defaults),
      complete_([this] {
          QMetaObject::invokeMethod(
              &wake_, [this] { post(app::ControllerEvent::action(kListMore)); }, Qt::QueuedConnection);
      }),
      listing_(controller.clock(), services_.list_apart ? &complete_ : nullptr),
      actions_(*this, controller.store(), controller.dialogs(), services_.images, controller.recognition()) {
    controller_.set_pending_paste(&paste_);
}

HistoryPanel::~HistoryPanel() {
    close();
    controller_.set_pending_paste(nullptr);
    if (registered_) controller_.dispatcher().remove(*this);
}

void HistoryPanel::register_actions() {
    controller_.dispatcher().claim(app::claims::kPanelClaim, *this);
    registered_ = true;
}

void HistoryPanel::post(app::ControllerEvent event) { controller_.post(std::move(event)); }

PanelView* HistoryPanel::view() const { return open_ ? open_->view.data() : nullptr; }

const std::vector<std::int64_t>& HistoryPanel::listed() const {
    static const std::vector<std::int64_t> kNone;
    return open_ ? listing_.clips() : kNone;
}

bool HistoryPanel::listing_complete() const { return !open_ || listing_.complete(); }
std::size_t HistoryPanel::selected_index() const { return open_ ? open_->view->strip().selected() : 0; }
std::optional<std::int64_t> HistoryPanel::space_filter() const { return open_ ? open_->space_filter : std::nullopt; }
const std::string& HistoryPanel::type_filter() const {
    static const std::string kNone;
    return open_ ? open_->type_filter : kNone;
}
bool HistoryPanel::sidebar_collapsed() const { return open_ && open_->sidebar_collapsed; }
const std::optional<platform::AppWindow>& HistoryPanel::paste_target() const {
    static const std::optional<platform::AppWindow> kNone;
    return open_ ? open_->target : kNone;
}

// --- Opening and closing.

Result<> HistoryPanel::open(app::PanelEdge edge) {
    if (open_) return {};
    store::Connection& store = controller_.store();
    auto collapsed = store::read_sidebar_collapsed(store);
    if (!collapsed) return fail(collapsed.error());

    auto made = std::make_unique<Open>(store, services_.icons, listing_, controller_.clock(),
                                       services_.windows->compositing());
    listing_.set_rows(&made->cards);
    // The window to paste into: whatever had the focus before the panel takes it.
    if (auto active = services_.windows->active_window(); active && active->pid != ::getpid()) made->target = active;
    made->sidebar_collapsed = *collapsed;
    PanelView& view = *made->view;
    view.strip().set_cards(&made->cards);
    view.strip().setItemDelegate(&made->delegate);
    const QRect frame = [&] {
        panel::Rect placed = panel::panel_frame(panel_screen(*services_.windows), edge == app::PanelEdge::Bottom);
        return QRectF(placed.x, placed.y, placed.width, placed.height).toAlignedRect();
    }();
    view.setGeometry(frame);
    // A Wayland compositor places a toplevel itself, and a tiling one (sway) tiles it beside the
    // other windows, cut to a tile it was not laid out for, unless its size is fixed: then it floats.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) view.setFixedSize(view.size());
    open_ = std::move(made);

    auto fail_open = [this](const Error& error) {
        close();
        return std::unexpected<Error>(error);
    };
    CardStrip& strip = view.strip();
    // Gestures become controller events.
    view.on_key = [this](const QKeyEvent& event) { return handle_key(event); };
    view.on_restyle = [this] { restyle(); };
    QObject::connect(&view.search(), &QLineEdit::textChanged, &view,
                     [this](const QString& text) { post(app::ControllerEvent::search_changed(app::qt::utf8(text))); });
    QObject::connect(&view.source_popup(), &QComboBox::activated, &view,
                     [this] { post(app::ControllerEvent::action(kFilterChanged)); });
    QObject::connect(&view.period_popup(), &QComboBox::activated, &view,
                     [this] { post(app::ControllerEvent::action(kFilterChanged)); });
    QObject::connect(&view.type_popup(), &QComboBox::activated, &view,
                     [this] { post(app::ControllerEvent::action(kTypePopup)); });
    QObject::connect(&view.settings_button(), &QPushButton::clicked, &view,
                     [this] { post(app::ControllerEvent::action(kSettings)); });
    QObject::connect(&view.clip_actions_button(), &QPushButton::clicked, &view,
                     [this] { post(app::ControllerEvent::action(kClipActions)); });
    for (std::size_t k = 0; k < panel::kChipCount; ++k)
        QObject::connect(&view.chip(k), &QPushButton::clicked, &view, [this, k] {
            post(app::ControllerEvent::action(kFirstTypeChip + static_cast<app::ActionCode>(k)));
        });
    view.sidebar().on_collapse = [this] { post(app::ControllerEvent::action(kToggleSidebar)); };
    view.sidebar().on_new_space = [this] { post(app::ControllerEvent::action(kNewSpace)); };
    view.sidebar().rows().on_row = [this](std::int64_t space) {
        post(app::ControllerEvent::action(app::space_row(space)));
    };
    QObject::connect(&strip, &CardStrip::card_clicked, &view, [this](int index, bool double_click) {
        double_click_ = double_click;
        post(app::ControllerEvent::action(app::card_tag(index)));
        double_click_ = false;
    });
    QObject::connect(&strip, &CardStrip::card_context_menu, &view, [this](int index, QPoint global) {
        app::ContextClick click{open_ ? static_cast<std::uint64_t>(open_->view->winId()) : 0, global.x(), global.y()};
        post(app::ControllerEvent::context_click(app::card_tag(index), click));
    });
    QObject::connect(&strip, &CardStrip::drag_requested, &view,
                     [this](int index) { start_drag(static_cast<std::size_t>(index)); });
    QObject::connect(&strip, &CardStrip::build_failed, &view,
                     [this](const Error& error) { controller_.report(error); });

    apply_layout();
    if (auto built = build_sidebar(); !built) return fail_open(built.error());
    view.source_popup().addItem(app::qt::qt_text(panel::texts::kAllApps.get()));
    if (auto listed = reload_from_start(); !listed) return fail_open(listed.error());
    // Naming every source takes a pass over the whole history (tens of milliseconds at
    // 100,000 clips): the pop-up is filled once the first cards are on screen, while it
    // still shows "All Apps", the list's filter.
    auto filled = std::make_shared<QMetaObject::Connection>();
    *filled = QObject::connect(
        &strip, &CardStrip::painted, &view,
        [this, filled] {
            QObject::disconnect(*filled);
            if (auto sources = refresh_sources(); !sources) controller_.report(sources.error());
        },
        Qt::QueuedConnection);

    view.show();
    services_.windows->keep_off_taskbar(static_cast<std::uint64_t>(view.winId()));
    focus();
    place({frame.x(), frame.y(), frame.width(), frame.height()}, kPlacingAttempts);
    return {};
}

// A window manager that puts new windows where it likes is asked to move the panel to the frame
// it was given, once it lists the window, which it maps a little after show().
void HistoryPanel::place(platform::ScreenFrame frame, int attempts) {
    if (!open_ || !open_->view) return;
    PanelView& view = *open_->view;
    platform::OwnWindow own{static_cast<std::uint64_t>(view.winId()), app::qt::utf8(view.windowTitle()),
                            own_window_kind()};
    if (services_.windows->place(own, frame) != platform::Placing::NotYet || attempts <= 1) return;
    // Only for this window, and not past the panel: a closed window lingers until deleteLater,
    // and a panel reopened at once (at its other edge) has a frame of its own.
    QTimer::singleShot(kPlacingPauseMs, &wake_, [this, shown = QPointer<PanelView>(&view), frame, attempts] {
        if (shown && open_ && open_->view == shown) place(frame, attempts - 1);
    });
}

void HistoryPanel::close() {
    if (!open_) return;
    std::unique_ptr<Open> closing = std::move(open_);
    // The list, its search and the built cards go with the window, the pages the searches read
    // with them.
    listing_.set_rows(nullptr);
    listing_.clear();
    controller_.store().release_memory();
    if (closing->view) {
        closing->view->on_key = nullptr;
        closing->view->on_restyle = nullptr;
        closing->view->hide();
        // The model and delegate go now; the window, whose event may be running, just after.
        closing->view->strip().set_cards(nullptr);
        closing->view->strip().setItemDelegate(nullptr);
        // What the opening took (cards, pictures, the lists and the complete list's threads'
        // pages) is freed by now or with the window; glibc keeps freed pages in its arenas
        // unless asked to give them back.
        QObject::connect(closing->view, &QObject::destroyed, [] { ::malloc_trim(0); });
        closing->view->deleteLater();
    }
}

bool HistoryPanel::is_key() const { return open_ && open_->view && open_->view->isActiveWindow(); }

bool HistoryPanel::on_screen() const {
    return open_ && open_->view && open_->view->windowHandle() != nullptr && open_->view->windowHandle()->isExposed();
}

void HistoryPanel::focus() {
    if (!open_ || !open_->view) return;
    PanelView& view = *open_->view;
    view.show();
    view.raise();
    view.activateWindow();
    // A window manager may refuse an application's own request for the focus; it obeys the
    // pager's.
    platform::AppWindow own{static_cast<std::uint64_t>(view.winId()), ::getpid(), {}, {}};
    (void)services_.windows->activate(own);
    view.search().setFocus(Qt::ActiveWindowFocusReason);
}

// --- Layout, sidebar, filters.

void HistoryPanel::apply_layout() {
    PanelView& view = *open_->view;
    view.apply_layout(panel::sidebar_width(view.width(), open_->sidebar_collapsed));
}

Result<> HistoryPanel::relayout() {
    if (!open_) return {};
    apply_layout();
    if (auto built = build_sidebar(); !built) return built;
    open_->view->strip().resize_strip();
    return open_->view->strip().draw(true);
}

// A theme change while the panel is open: the controls tinted for the old appearance, their
// icons, the sidebar and the cards take the new one.
void HistoryPanel::restyle() {
    if (!open_) return;
    apply_layout();
    if (auto built = build_sidebar(); !built) controller_.report(built.error());
    CardStrip& strip = open_->view->strip();
    if (auto drawn = strip.draw(true); !drawn) controller_.report(drawn.error());
    strip.viewport()->update();
    open_->view->update();
}

Result<> HistoryPanel::build_sidebar() {
    PanelView& view = *open_->view;
    view.sidebar().rebuild(view.sidebar_width(), open_->sidebar_collapsed);
    if (auto spaces = build_spaces(); !spaces) return spaces;
    refresh_chips();
    return {};
}

Result<> HistoryPanel::build_spaces() {
    auto spaces = store::list_spaces(controller_.store());
    if (!spaces) return fail(spaces.error());
    open_->spaces = std::move(*spaces);
    // A filtered space that is gone (deleted elsewhere) shows "History".
    if (open_->space_filter &&
        std::ranges::find(open_->spaces, *open_->space_filter, &store::Space::id) == open_->spaces.end())
        open_->space_filter.reset();
    open_->view->sidebar().set_spaces(open_->spaces, open_->space_filter, open_->cards.count());
    return {};
}

void HistoryPanel::refresh_chips() {
    PanelView& view = *open_->view;
    view.show_chips_state(open_->type_filter);
    view.show_type_popup(panel::type_popup(view.layout().chips, open_->type_filter));
}

Result<> HistoryPanel::refresh_sources() {
    if (!open_) return {};
    auto sources = store::list_sources(controller_.store());
    if (!sources) return fail(sources.error());
    std::ranges::stable_sort(*sources, panel::natural_less, &store::SourceApp::name);
    QComboBox& popup = open_->view->source_popup();
    QString previous = popup.currentIndex() > 0 ? popup.currentText() : QString();
    QSignalBlocker quiet(&popup);
    popup.clear();
    popup.addItem(app::qt::qt_text(panel::texts::kAllApps.get()));
    int selected = 0;
    for (const store::SourceApp& source : *sources) {
        QPixmap icon = open_->cards.source_icon(source.bundle, 16, popup.devicePixelRatioF());
        popup.addItem(icon.isNull() ? QIcon() : QIcon(icon), app::qt::qt_text(source.name), app::qt::qt_text(source.bundle));
        if (app::qt::qt_text(source.name) == previous) selected = popup.count() - 1;
    }
    popup.setCurrentIndex(selected);
    open_->sources = std::move(*sources);
    return {};
}

store::SearchRequest HistoryPanel::request() const {
    PanelView& view = *open_->view;
    store::SearchRequest request;
    request.text = open_->search_text;
    request.kind = open_->type_filter;
    request.space = open_->space_filter;
    int source = view.source_popup().currentIndex();
    if (source > 0 && static_cast<std::size_t>(source) <= open_->sources.size())
        request.source = open_->sources[static_cast<std::size_t>(source - 1)].name;
    request.date_preset = panel::period_preset_of(view.period_popup().currentIndex());
    return request;
}

// --- The list and the selection.

Result<> HistoryPanel::search(std::string_view text) {
    if (!open_) return {};
    open_->search_text = std::string(text);
    return reload_from_start();
}

Result<> HistoryPanel::reload(app::ListReload how) {
    if (!open_) return {};
    CardStrip& strip = open_->view->strip();
    open_->list_more.reset();
    store::SearchRequest asked = request();
    bool unfiltered = store::is_unfiltered(asked);
    open_->cards.set_search_words(panel::search_words(asked.text));
    auto start = how == app::ListReload::FromStart          ? panel::ListingStart::FromStart
                 : how == app::ListReload::KeepingPosition ? panel::ListingStart::KeepingPosition
                                                           : panel::ListingStart::KeepingSelection;
    auto step = listing_.start(controller_.store(), std::move(asked), start, strip.selected());
    if (!step) return fail(step.error());
    strip.set_unfiltered(unfiltered);
    return show_step(*step);
}

void HistoryPanel::list_more_later() {
    // Dropped in its own firing: one slice per turn, and none while an action is running.
    open_->list_more =
        controller_.timers().start_repeating(std::chrono::milliseconds(0), std::chrono::milliseconds(0), [this] {
            open_->list_more.reset();
            post(app::ControllerEvent::action(kListMore));
        });
}

Result<> HistoryPanel::list_more() {
    // A slice already asked for comes on its own turn.
    if (open_ && open_->list_more) return {};
    auto step = listing_.more(controller_.store(), open_ ? open_->view->strip().selected() : 0);
    if (!open_) return {};
    if (!step) {
        open_->view->strip().set_searching(false);
        return fail(step.error());
    }
    return show_step(*step);
}

Result<> HistoryPanel::show_step(const panel::ListingStep& step) {
    if (step.more_later) list_more_later();
    if (step.unchanged) return {};
    CardStrip& strip = open_->view->strip();
    strip.resize_strip();
    if (step.scroll_to_start) strip.scroll_to_start();
    strip.set_searching(!listing_.complete());
    open_->view->sidebar().set_count(listing_.clips().size());
    if (step.select) strip.select(*step.select);
    // New rows only add cards where the view had none; a new list or selection is drawn anew.
    return strip.draw(!step.only_appended);
}

void HistoryPanel::refresh_visible() {
    if (!open_) return;
    if (auto drawn = open_->view->strip().draw(false); !drawn) controller_.report(drawn.error());
}

void HistoryPanel::select(std::size_t index) {
    // The user's choice wins over a card still to come in.
    listing_.chosen();
    CardStrip& strip = open_->view->strip();
    strip.select(index);
    if (auto drawn = strip.draw(true); !drawn) controller_.report(drawn.error());
}

std::optional<std::int64_t> HistoryPanel::selected_clip() const {
    if (!open_) return std::nullopt;
    return listing_.clip_at(open_->view->strip().selected());
}

void HistoryPanel::set_status_line(std::string_view text) {
    if (open_ && open_->view) open_->view->set_status_line(app::qt::qt_text(text));
}

// --- Keys and menus.

app::ActionCode HistoryPanel::code_of(const panel::KeyCommand& command) const {
    switch (command.command) {
        case panel::PanelCommand::FocusSearch: return kFocusSearch;
        case panel::PanelCommand::CopyClip: return kCopy;
        case panel::PanelCommand::QuickPick: return kFirstQuickPick + command.card;
        case panel::PanelCommand::OpenClip: return kOpenClip;
        case panel::PanelCommand::Settings: return kSettings;
        case panel::PanelCommand::DeleteClip: return kDeleteClip;
        case panel::PanelCommand::Paste: return kPaste;
        case panel::PanelCommand::PastePlainText: return kPastePlainText;
        case panel::PanelCommand::Preview: return kPreview;
        case panel::PanelCommand::ClosePanel: return kClosePanel;
        case panel::PanelCommand::SelectPrevious: return kSelectPrevious;
        case panel::PanelCommand::SelectNext: return kSelectNext;
        case panel::PanelCommand::SelectFirst: return kSelectFirst;
        case panel::PanelCommand::SelectLast: return kSelectLast;
        case panel::PanelCommand::ClipActions: return kClipActions;
    }
    return 0;
}

bool HistoryPanel::handle_key(const QKeyEvent& event) {
    if (!open_) return false;
    // Away from the field (on the cards, in the sidebar) its text does not claim the keys.
    QLineEdit& search = open_->view->search();
    auto command = panel::panel_key_command(key_press_of(event), search.text().isEmpty() || !search.hasFocus());
    if (!command) return false;
    // Queued behind a running action (a dialog's loop), not lost.
    post(app::ControllerEvent::action(code_of(*command)));
    return true;
}

app::ActionCode HistoryPanel::code_of(const panel::MenuEntry& entry) const {
    using panel::ClipAction;
    switch (entry.action) {
        case ClipAction::Paste: return kPaste;
        case ClipAction::Copy: return kCopy;
        case ClipAction::PastePlainText: return kPastePlainText;
        case ClipAction::Preview: return kPreview;
        case ClipAction::NameClip: return kNameClip;
        case ClipAction::OpenClip: return kOpenClip;
        case ClipAction::RecognizeText: return kRecognizeText;
        case ClipAction::SaveImage: return kSaveImage;
        case ClipAction::PinToSpace: return app::pin_item(entry.space);
        case ClipAction::Unpin: return kUnpin;
        case ClipAction::DeleteClip: return kDeleteClip;
        case ClipAction::RenameSpace: return kRenameSpace;
        case ClipAction::DeleteSpace: return kDeleteSpace;
    }
    return 0;
}

Result<std::vector<panel::MenuEntry>> HistoryPanel::clip_actions_entries() {
    if (!open_) return fail(panel::texts::kOpenHistoryFirst);
    std::optional<store::ClipRecord> record;
    if (auto clip = selected_clip()) {
        auto read = store::read_clip(controller_.store(), *clip);
        if (!read) return fail(read.error());
        record = std::move(*read);
    }
    auto spaces = store::list_spaces(controller_.store());
    if (!spaces) return fail(spaces.error());
    return panel::clip_actions_menu(record, *spaces, open_->space_filter.has_value());
}

Result<> HistoryPanel::show_menu(std::optional<QPoint> at) {
    auto entries = clip_actions_entries();
    if (!entries) return fail(entries.error());
    if (entries->empty()) return {};
    PanelView& view = *open_->view;
    QMenu menu(&view);
    auto add = [&](QMenu& into, const panel::MenuEntry& entry, auto& self) -> void {
        switch (entry.kind) {
            case panel::MenuEntry::Kind::Separator: into.addSeparator(); break;
            case panel::MenuEntry::Kind::Item: {
                app::ActionCode code = code_of(entry);
                into.addAction(app::qt::qt_text(entry.title), &view,
                               [this, code] { post(app::ControllerEvent::action(code)); });
                break;
            }
            case panel::MenuEntry::Kind::Submenu: {
                QMenu* sub = into.addMenu(app::qt::qt_text(entry.title));
                for (const auto& child : entry.submenu) self(*sub, child, self);
                sub->setEnabled(!entry.submenu.empty());
                break;
            }
        }
    };
    for (const auto& entry : *entries) add(menu, entry, add);
    // Without a click, just above the "Clip Actions ▾" button.
    QPoint where = at.value_or(view.mapToGlobal(QPoint(view.width() - 150, view.height() - 32)));
    menu.exec(where);
    return {};
}

Result<> HistoryPanel::open_card_menu(std::int64_t card_index, const app::ContextClick& click) {
    if (!open_ || card_index < 0 || static_cast<std::size_t>(card_index) >= open_->cards.count()) return {};
    if (click.window != static_cast<std::uint64_t>(open_->view->winId())) return {};
    if (static_cast<std::size_t>(card_index) != open_->view->strip().selected())
        select(static_cast<std::size_t>(card_index));
    return show_menu(QPoint(click.x, click.y));
}

}  // namespace quill::panel::qt
