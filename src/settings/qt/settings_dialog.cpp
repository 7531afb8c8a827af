/*
 * Builds the fixed-size settings window from the stored preferences and gives its edits back as a
 * draft, without saving anything itself. The constructor fills the tabs one after another, then
 * sets the login switch and picks the starting tab. Save, the import entries and "Save and
 * Restart" go through one request path, which calls the callback or ends the modal loop with the
 * code, while Cancel always ends the loop. While the window is open, the shortcut keeper can
 * report a late answer from the desktop, and each activation of the window refreshes the
 * Permissions tab.
 */
#include "settings/qt/settings_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QUrl>

#include <algorithm>

#include "app/linux_texts.h"
#include "settings/launch_at_login.h"
#include "settings/settings_texts.h"
#include "settings/statistics_line.h"
#include "settings/qt/symbols.h"
#include "store/limits.h"
#include "theme/qt/theme.h"
#include "app/qt/dialogs.h"
#include "app/qt/qt_text.h"

namespace quill::settings::qt {
namespace {

// Wrapped text in a frame of fixed size: the font steps down until all of it shows.
void fit_wrapped(QLabel& label) {
    QFont font = label.font();
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size really in use.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // The label must already have its text and its final frame, since the room is measured here
    // and not again later.
    const QRect room = label.contentsRect();
    // From 13 the sizes tried are 13, 12, 11 and 10; if none fits, 10 stays. The width is checked
    // too, because a long word without a break can stick out of the wrapped column.
    for (; pixels > 9; --pixels) {
        font.setPixelSize(pixels);
        QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, room.width(), 0), Qt::TextWordWrap, label.text());
        if (needed.height() <= room.height() && needed.width() <= room.width()) break;
    }
    label.setFont(font);
}

namespace texts = settings::texts;
namespace linux_text = app::linux_text;
using settings::Limit;
using app::qt::DesignFrame;

constexpr int kWidth = 496;
constexpr int kHeight = 366;
// y counts from the bottom edge: the tabs reach up to 52 + 300 = 352, which leaves 14 above them
// in a window of 366. Their right edge, 14 + 468 = 482, is also that of the Save button, 372 +
// 110.
constexpr DesignFrame kTabs{14, 52, 468, 300};
constexpr DesignFrame kCancel{258, 12, 110, 30};
constexpr DesignFrame kSave{372, 12, 110, 30};

QString qt(TextPair text) { return app::qt::qt_text(text.get()); }

// The width the rows of a tab use: its content width less the margin.
double inner(double page_width) { return page_width - 14; }

// Takes a button out of the dialog's auto-default handling, so that Enter goes to Save even when
// this button has the focus. It returns the same pointer for use inside a place() call.
template <class W>
W* plain_button(W* button) {
    button->setAutoDefault(false);
    return button;
}

void make_secondary(QWidget& widget, const QWidget& reference) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, theme::qt::color(theme::role::kSecondaryText, reference));
    widget.setPalette(palette);
}

}  // namespace

SettingsDialog::SettingsDialog(const app::SettingsInputs& inputs, SettingsServices services, QWidget* parent)
    : QDialog(parent), services_(services), store_(inputs.store), stored_limits_(inputs.preferences) {
    setWindowTitle(qt(texts::kWindowTitle));
    setFixedSize(kWidth, kHeight);
    setModal(true);
    app::qt::keep_above_panel(*this);

    tabs_ = new QTabWidget(this);
    // Must come before the first add_tab, which derives the page size from the size of the tab
    // widget.
    tabs_->setGeometry(app::qt::qt_rect(kTabs, kHeight));
    tabs_->setDocumentMode(false);
    build_general(inputs);
    build_history(inputs);
    build_privacy(inputs);
    // The Permissions tab reads the General and History tabs' checkboxes.
    app::qt::DesignPage* permissions = add_tab(texts::kPermissionsTab);
    permissions_ = new PermissionsTab(
        *permissions, {services_.clipboard, services_.paste, services_.login_item, services_.probes, services_.clock},
        services_.timers, *copy_only_, *pause_);
    permissions_->on_save_and_restart = [this] { request(response::kSaveAndRestart); };
    build_appearance(inputs);
    // Connected before the starting tab is chosen below. That early signal does no harm: the
    // window isn't visible yet, so the refresh returns at once, and the first activation of the
    // window asks instead.
    connect(tabs_, &QTabWidget::currentChanged, permissions_, &PermissionsTab::refresh);

    cancel_ = plain_button(new QPushButton(qt(texts::kCancel), this));
    cancel_->setGeometry(app::qt::qt_rect(kCancel, kHeight));
    // Cancel goes past on_request, so the callback never sees this code.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(response::kCancel); });
    save_ = new QPushButton(qt(texts::kSave), this);
    save_->setGeometry(app::qt::qt_rect(kSave, kHeight));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] { request(response::kSave); });

    show_login_status();
    // The enum value is used directly as the tab index, so its order must stay that of the add_tab
    // calls: General, History, Privacy, Permissions, Appearance.
    tabs_->setCurrentIndex(static_cast<int>(inputs.tab));
}

SettingsDialog::~SettingsDialog() {
    // The callback captures this window, and the keeper can outlive it; left in place, a late
    // answer would call into a destroyed dialog.
    if (keeper_ != nullptr) keeper_->on_desktop_answer = nullptr;
}

void SettingsDialog::request(int code) {
    if (on_request)
        on_request(code);
    else
        done(code);
}

app::qt::DesignPage* SettingsDialog::add_tab(TextPair title) {
    auto* page = new app::qt::DesignPage;
    page->setAutoFillBackground(false);
    tabs_->addTab(page, qt(title));
    // The page has its size once the tab widget has laid itself out.
    page->resize(tabs_->size() - QSize(4, tabs_->tabBar()->sizeHint().height() + 4));
    return page;
}

void SettingsDialog::build_general(const app::SettingsInputs& inputs) {
    app::qt::DesignPage* page = add_tab(texts::kGeneralTab);
    // Returns a placement function that holds its numbers by value, since it can run again after
    // this method has ended. The label spans the whole row, and the row's control is placed after
    // it and so lies on top.
    auto full_label = [](double y, double height) {
        return [y, height](double w, double) { return DesignFrame{14, y, inner(w) - 14, height}; };
    };
    page->place(new QLabel(qt(texts::kLaunchAtLogin)), full_label(178, 21));
    login_switch_ = page->place(new ToggleSwitch, [](double w, double) {
        return DesignFrame{inner(w) - 42, 177, 42, 25};
    });
    login_switch_->setAccessibleName(qt(texts::kLaunchAtLogin));
    // The button's right edge is at inner - 184 + 136 = inner - 48, six units left of the switch.
    approval_ = page->place(plain_button(new QPushButton(qt(texts::kApprovalRequired))), [](double w, double) {
        return DesignFrame{inner(w) - 184, 175, 136, 28};
    });
    connect(approval_, &QPushButton::clicked, this, [this] {
        if (auto folder = services_.login_item.settings_location())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder->string())));
    });

    page->place(new QLabel(qt(texts::kOpenHistory)), full_label(134, 21));
    app::ShortcutKeeper* keeper = inputs.shortcut;
    // Without a keeper the recorder shows the default binding, and neither the notice nor the
    // desktop's answer applies.
    shortcut::ShortcutBinding in_force = keeper != nullptr ? keeper->binding() : shortcut::kDefaultBinding;
    recorder_ = page->place(new ShortcutRecorder(in_force), [](double w, double) {
        return DesignFrame{inner(w) - 225, 130, 225, 32};
    });
    if (keeper != nullptr) {
        // Both lambdas hold the keeper itself, not this window, so it has to stay alive as long as
        // the recorder can call them.
        recorder_->on_recording_started = [keeper] { keeper->pause(); };
        recorder_->on_recording_ended = [keeper] { keeper->resume(); };
    }
    unavailable_ = page->place(new QLabel, full_label(105, 20));
    make_secondary(*unavailable_, *this);
    unavailable_->setText(app::qt::qt_text(fill(texts::kShortcutUnavailable.get(), {app::display_binding_linux(in_force)})));
    unavailable_->setVisible(keeper != nullptr && !keeper->registered());
    if (keeper != nullptr) {
        // Needs recorder_ and unavailable_ to exist, as it may hide both.
        show_desktop_binding(*page, *keeper);
        // The desktop's answer may come while the window is open (the portal's own dialog).
        if (keeper->route() != platform::HotKeyDesktop::Route::Compositor) {
            // On the compositor route keeper_ stays null and no callback is set:
            // show_shortcut_standing could bring back the notice that was hidden in favour of the
            // binding text.
            keeper_ = keeper;
            keeper->on_desktop_answer = [this] { show_shortcut_standing(*keeper_); };
        }
    }

    copy_only_ = page->place(new QCheckBox(qt(texts::kCopyOnly)), full_label(71, 24));
    copy_only_->setChecked(inputs.preferences.copy_only);
    panel_at_bottom_ = page->place(new QCheckBox(qt(texts::kPanelAtBottom)), full_label(40, 24));
    panel_at_bottom_->setChecked(inputs.preferences.panel_at_bottom);
}

void SettingsDialog::show_desktop_binding(app::qt::DesignPage& page, const app::ShortcutKeeper& keeper) {
    using Route = platform::HotKeyDesktop::Route;
    if (keeper.route() == Route::Compositor) {
        // Only the compositor's configuration binds keys here: no recorder that cannot work,
        // but the line to bind instead.
        recorder_->hide();
        unavailable_->hide();
        // Down to the copy-only box and up to the login row: the line can be long (river's).
        compositor_binding_ = page.place(new QLabel, [](double w, double) {
            return DesignFrame{150, 96, inner(w) - 150, 76};
        });
        compositor_binding_->setWordWrap(true);
        compositor_binding_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        compositor_binding_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto line = keeper.compositor_line();
        compositor_binding_->setText(app::qt::qt_text(line ? fill(app::linux_text::kBindInCompositorLine.get(), {*line})
                                                      : std::string(app::linux_text::kBindInCompositor.get())));
        // Comes last, after the wrapping and the text are set, because the fitting measures both.
        fit_wrapped(*compositor_binding_);
        return;
    }
    show_shortcut_standing(keeper);
}

void SettingsDialog::show_shortcut_standing(const app::ShortcutKeeper& keeper) {
    // The first case that holds wins: a pending question, then the keys the desktop reported, then
    // the portal's own refusal, then the general notice. A registered shortcut with no reported
    // keys leaves the text empty, which hides the label.
    std::optional<std::string> text;
    if (keeper.waiting())
        text = std::string(app::linux_text::kWaitingForDesktop.get());
    else if (auto trigger = keeper.desktop_trigger())
        // The desktop settles the keys: show what it answered.
        text = fill(app::linux_text::kDesktopBoundAs.get(), {*trigger});
    else if (!keeper.registered() && keeper.route() == platform::HotKeyDesktop::Route::Portal && keeper.refusal())
        text = keeper.refusal()->message();
    else if (!keeper.registered())
        text = fill(texts::kShortcutUnavailable.get(), {app::display_binding_linux(keeper.binding())});
    if (text) unavailable_->setText(app::qt::qt_text(*text));
    unavailable_->setVisible(text.has_value());
}

void SettingsDialog::build_history(const app::SettingsInputs& inputs) {
    app::qt::DesignPage* page = add_tab(texts::kHistoryTab);
    statistics_ = page->place(new QLabel, [](double w, double) { return DesignFrame{14, 216, inner(w) - 14, 34}; });
    statistics_->setWordWrap(true);
    statistics_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    show_statistics();

    const store::Preferences& p = inputs.preferences;
    // Each control sits at the index of its Limit value, which is how limit() finds it again. The
    // rows step down by 33 from 192 to 93.
    limits_[static_cast<std::size_t>(Limit::Clips)] = new LimitControl(*page, Limit::Clips, p.clip_limit, 192);
    limits_[static_cast<std::size_t>(Limit::HistorySize)] =
        new LimitControl(*page, Limit::HistorySize, p.history_limit_mib, 159);
    limits_[static_cast<std::size_t>(Limit::ItemSize)] =
        new LimitControl(*page, Limit::ItemSize, p.item_limit_mib, 126);
    limits_[static_cast<std::size_t>(Limit::Retention)] =
        new LimitControl(*page, Limit::Retention, p.retention_days, 93);

    auto* hint = page->place(new QLabel(qt(texts::kLimitsHint)), [](double w, double) {
        return DesignFrame{14, 69, inner(w) - 14, 18};
    });
    QFont small = hint->font();
    small.setPixelSize(11);
    hint->setFont(small);
    make_secondary(*hint, *this);

    recognize_ = page->place(new QCheckBox(qt(linux_text::kRecognizeNewImages)), [](double w, double) {
        return DesignFrame{14, 47, inner(w) - 14, 24};
    });
    recognize_->setChecked(p.recognize_new_images);
    pause_ = page->place(new QCheckBox(qt(texts::kPauseRecording)), [](double, double) {
        return DesignFrame{14, 17, 220, 24};
    });
    pause_->setChecked(p.recording_paused);

    import_ = page->place(new QToolButton, [](double w, double) { return DesignFrame{inner(w) - 197, 15, 197, 28}; });
    import_->setText(qt(texts::kImportFrom));
    import_->setPopupMode(QToolButton::InstantPopup);
    import_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(import_);
    // Counts every choice, including the one that gets the fixed code kImport, so a code less
    // kImportFromManager is the position in choices(). If that choice comes second of three, the
    // codes are 20, 10 and 22.
    int place = 0;
    if (services_.import != nullptr)
        for (const app::ImportChoice& choice : services_.import->choices()) {
            int code = choice.id == app::kPastyChoice ? response::kImport : response::kImportFromManager + place;
            QAction* action = menu->addAction(app::qt::qt_text(fill(texts::kManagerEntry, {choice.name}).get()), this,
                                              [this, code] { request(code); });
            action->setObjectName(QString::fromStdString(choice.id));
            ++place;
        }
    import_->setMenu(menu);
    import_->setVisible(services_.import != nullptr);
}

void SettingsDialog::build_privacy(const app::SettingsInputs& inputs) {
    app::qt::DesignPage* page = add_tab(texts::kPrivacyTab);
    // This tab is anchored to its top through h: the explanation spans h - 32 to h - 12, and the
    // table ends at 45 + (h - 82) = h - 37, five units below it.
    page->place(new QLabel(qt(texts::kIgnoredExplanation)), [](double w, double h) {
        return DesignFrame{14, h - 32, inner(w) - 14, 20};
    });
    ignored_table_ = page->place(new QTableWidget, [](double w, double h) {
        return DesignFrame{14, 45, inner(w) - 14, std::max(h - 82, 1.0)};
    });
    ignored_table_->setAccessibleName(qt(texts::kIgnoredApps));
    add_apps_ = page->place(plain_button(new QPushButton(symbol_icon(Symbol::Add, *this), qt(texts::kAddApps))),
                            [](double, double) {
                                return DesignFrame{12, 8, 160, 28};
                            });
    remove_app_ =
        page->place(plain_button(new QPushButton(symbol_icon(Symbol::Remove, *this), qt(texts::kRemoveFromList))),
                    [](double, double) {
                        return DesignFrame{174, 8, 160, 28};
                    });
    // Created after the table and both buttons, because it works on them by reference.
    ignored_apps_ = new IgnoredAppsEditor(*ignored_table_, *add_apps_, *remove_app_, inputs.preferences.ignored_apps,
                                          services_.applications, services_.dialogs);
}

void SettingsDialog::build_appearance(const app::SettingsInputs& inputs) {
    app::qt::DesignPage* page = add_tab(texts::kAppearanceTab);
    auto popup = [&](TextPair label, double y, std::initializer_list<TextPair> items, int selected) {
        page->place(new QLabel(qt(label)), [y](double w, double) { return DesignFrame{14, y, inner(w) - 14, 21}; });
        auto* box = page->place(new QComboBox, [y](double, double) { return DesignFrame{164, y - 3, 222, 27}; });
        for (TextPair item : items) box->addItem(qt(item));
        // A stored value outside the list falls back to the nearest entry: with three items, 7
        // selects index 2 and -1 selects index 0.
        box->setCurrentIndex(std::clamp(selected, 0, box->count() - 1));
        box->setAccessibleName(qt(label));
        return box;
    };
    // The items must stand in the order of the enum values, as appearance() casts the chosen index
    // straight back to the enum.
    language_ = popup(texts::kAppLanguage, 190, {linux_text::kSystemDefault, texts::kUkrainian, texts::kEnglish},
                      static_cast<int>(inputs.appearance.language));
    theme_ = popup(texts::kTheme, 144, {linux_text::kSystemDefault, texts::kLight, texts::kDark},
                   static_cast<int>(inputs.appearance.theme));
    page->place(new QLabel(qt(texts::kRestartOnLanguage)), [](double w, double) {
        return DesignFrame{14, 93, inner(w) - 14, 21};
    });
}

settings::SettingsDraft SettingsDialog::draft() const {
    settings::SettingsDraft draft;
    // The limits go into the draft as the raw text of their fields, so a draft can hold text that
    // is not a valid limit.
    draft.clip_limit = limit(Limit::Clips).text();
    draft.history_limit = limit(Limit::HistorySize).text();
    draft.item_limit = limit(Limit::ItemSize).text();
    draft.retention = limit(Limit::Retention).text();
    draft.recording_paused = pause_->isChecked();
    draft.copy_only = copy_only_->isChecked();
    draft.panel_at_bottom = panel_at_bottom_->isChecked();
    draft.recognize_new_images = recognize_->isChecked();
    draft.ignored_apps = ignored_apps_->joined();
    draft.binding = recorder_->binding();
    // Compares the switch with the state it was last given by show_login_status, not with the
    // desktop's status at this moment.
    draft.login_change = settings::login_change(login_shown_on_, login_switch_->isChecked());
    return draft;
}

app::AppearanceSettings SettingsDialog::appearance() const {
    return {static_cast<app::LanguageSetting>(language_->currentIndex()),
            static_cast<app::ThemeSetting>(theme_->currentIndex())};
}

void SettingsDialog::show_login_status() {
    settings::LoginSwitchLook look = settings::login_switch_look(services_.login_item.status());
    login_switch_->setChecked(look.on);
    login_switch_->setEnabled(look.enabled);
    login_switch_->setToolTip(look.unavailable ? qt(linux_text::kLoginItemNotInstalled) : QString());
    approval_->setVisible(look.approval_button);
    // Becomes the base for the next draft. Calling this method therefore discards a flip of the
    // switch that was not saved, since the switch is set to the desktop's state first.
    login_shown_on_ = look.on;
}

void SettingsDialog::show_statistics() {
    // Without a store the label keeps whatever it shows, which is nothing at first. A failed query
    // puts its error message in the same label.
    if (store_ == nullptr) return;
    auto statistics = store::history_statistics(*store_);
    statistics_->setText(statistics ? app::qt::qt_text(settings::statistics_line(*statistics, services_.clock.now_ms()))
                                    : app::qt::qt_text(statistics.error().message()));
}

void SettingsDialog::follow_stored_limits(const store::Preferences& stored) {
    limit(Limit::Clips).refresh(stored_limits_.clip_limit, stored.clip_limit);
    limit(Limit::HistorySize).refresh(stored_limits_.history_limit_mib, stored.history_limit_mib);
    limit(Limit::ItemSize).refresh(stored_limits_.item_limit_mib, stored.item_limit_mib);
    limit(Limit::Retention).refresh(stored_limits_.retention_days, stored.retention_days);
    // Replaced only after all four controls have seen the old values. If one import takes a limit
    // from 100 to 200 and the next to 300, the second call then passes 200 as the old value.
    stored_limits_ = stored;
}

bool SettingsDialog::event(QEvent* event) {
    bool handled = QDialog::event(event);
    // The user may come back from the desktop's own settings, where a permission can have changed.
    // The tab ignores the call when it is not the one on screen.
    if (event->type() == QEvent::WindowActivate) permissions_->refresh();
    return handled;
}

}  // namespace quill::settings::qt
