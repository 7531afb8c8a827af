/*
 * Turns key presses into a shortcut binding while the button is recording. event() catches the
 * keys before Qt's own handling and gives them to handle_key(), which passes them through
 * binding_key_event() and recordable_binding(). An accepted binding replaces binding_ and ends
 * recording; a refused one leaves its message on the button and recording goes on. Escape, loss of
 * focus and destruction end recording too, and each start is matched by one call of
 * on_recording_ended.
 */
#include "settings/qt/shortcut_recorder.h"

#include <array>
#include <utility>

#include "app/linux_texts.h"
#include "settings/settings_texts.h"
#include "shortcut/key_table.h"
#include "app/qt/qt_text.h"

namespace quill::settings::qt {
namespace {

namespace texts = settings::texts;

// With Ctrl+Alt held, X servers report F1 to F12 as the keys that switch virtual terminals.
constexpr std::uint32_t kSwitchToTerminal1 = 0x1008FE01;
constexpr std::uint32_t kSwitchToTerminal12 = 0x1008FE0C;
// The function keys follow one another from here, so F5 is 0xffbe + 4 = 0xffc2.
constexpr std::uint32_t kF1 = 0xffbe;

// Not a key of the key table, so it reads as "Choose another key".
constexpr std::uint16_t kOutsideTheTable = 0xFFFF;

// With Shift held the desktop reports the shifted symbol; the binding names the key.
constexpr std::array<std::pair<char, char>, 21> kShiftedSymbols{{
    {'!', '1'},  {'@', '2'}, {'#', '3'},  {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'},
    {'*', '8'},  {'(', '9'}, {')', '0'},  {'_', '-'}, {'+', '='}, {'{', '['}, {'}', ']'},
    {'|', '\\'}, {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'},
}};

// Prefers the keysym the platform delivered, and derives one from Qt's key code only when there is
// none. The switch covers keys whose Qt codes differ from their keysyms; Return and the keypad's
// Enter come out the same, as do Tab and Backtab.
std::uint32_t keysym_of(const QKeyEvent& event) {
    if (event.nativeVirtualKey() != 0) return event.nativeVirtualKey();
    int key = event.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return kF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 0xff0d;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 0xff09;
        case Qt::Key_Backspace: return 0xff08;
        case Qt::Key_Delete: return 0xffff;
        case Qt::Key_Home: return 0xff50;
        case Qt::Key_End: return 0xff57;
        case Qt::Key_PageUp: return 0xff55;
        case Qt::Key_PageDown: return 0xff56;
        case Qt::Key_Left: return 0xff51;
        case Qt::Key_Up: return 0xff52;
        case Qt::Key_Right: return 0xff53;
        case Qt::Key_Down: return 0xff54;
        default: break;
    }
    // Printable Latin-1 keys share their codes with their keysyms.
    if (key >= 0x20 && key < 0x100) return static_cast<std::uint32_t>(key);
    return 0;
}

// Undoes what held modifiers did to the keysym, so the lookup finds the physical key. Shift+1
// arrives as '!' and becomes '1'; 0x1008FE05 is 4 past the first terminal key and becomes 0xffbe +
// 4, F5. Other keysyms pass unchanged.
std::uint32_t unshifted(std::uint32_t keysym) {
    if (keysym == 0xfe20) return 0xff09;  // ISO_Left_Tab: Shift+Tab
    if (keysym >= kSwitchToTerminal1 && keysym <= kSwitchToTerminal12) return kF1 + (keysym - kSwitchToTerminal1);
    for (auto [shifted, base] : kShiftedSymbols)
        if (keysym == static_cast<std::uint32_t>(shifted)) return static_cast<std::uint32_t>(base);
    return keysym;
}

// The lock keys count as modifiers here, so pressing Caps Lock while recording is passed over
// instead of being refused.
bool modifier_only(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock: return true;
        default: return false;
    }
}

}  // namespace

std::optional<shortcut::KeyEvent> binding_key_event(const QKeyEvent& event) {
    if (modifier_only(event.key())) return std::nullopt;
    shortcut::KeyEvent key_event;
    Qt::KeyboardModifiers modifiers = event.modifiers();
    // The flags go by other names than the keys: Alt sets the option flag and Super, which Qt
    // calls Meta, sets the command flag. Shift stays in the flags even though the symbol is
    // unshifted, so Ctrl+Shift+1 keeps both modifiers.
    if (modifiers & Qt::ControlModifier) key_event.modifier_flags |= shortcut::kControlFlag;
    if (modifiers & Qt::AltModifier) key_event.modifier_flags |= shortcut::kOptionFlag;
    if (modifiers & Qt::ShiftModifier) key_event.modifier_flags |= shortcut::kShiftFlag;
    if (modifiers & Qt::MetaModifier) key_event.modifier_flags |= shortcut::kCommandFlag;
    // The keypad's keys are not the main keys of the same symbol.
    const shortcut::Key* key =
        (modifiers & Qt::KeypadModifier) ? nullptr : shortcut::key_by_keysym(unshifted(keysym_of(event)));
    // An unknown key still yields an event, so the user sees a refusal instead of no reaction.
    key_event.key_code = key != nullptr ? key->code : kOutsideTheTable;
    return key_event;
}

Result<shortcut::ShortcutBinding> recordable_binding(const shortcut::KeyEvent& event) {
    auto binding = shortcut::binding_from_event(event);
    // The general rules come first; the desktop's own refusals are asked only about a binding that
    // passed them.
    if (!binding) return binding;
    auto refusal = shortcut::desktop_refusal(*binding);
    if (!refusal) return binding;
    switch (*refusal) {
        // validate_binding() supplies this message; the other refusals have desktop texts of their
        // own.
        case shortcut::Refusal::NotInKeyTable: return fail(shortcut::validate_binding(*binding).error());
        case shortcut::Refusal::NeedsModifier: return fail(app::linux_text::kAddModifier);
        case shortcut::Refusal::SuperClipboardKey: return fail(app::linux_text::kKeepSuperClipboardKeys);
        case shortcut::Refusal::ClipboardKey: return fail(app::linux_text::kKeepClipboardKeys);
        case shortcut::Refusal::TerminalClipboardKey: return fail(app::linux_text::kKeepTerminalClipboardKeys);
    }
    // A new Refusal value needs a case above, since one without it would come out here as an
    // accepted binding.
    return binding;
}

ShortcutRecorder::ShortcutRecorder(shortcut::ShortcutBinding binding, QWidget* parent)
    : QPushButton(parent), binding_(binding) {
    // Keeps Enter in the dialog from pressing this button merely because it has the focus.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(app::qt::qt_text(texts::kRecorderTooltip.get()));
    connect(this, &QPushButton::clicked, this, &ShortcutRecorder::begin_recording);
    show_idle();
}

ShortcutRecorder::~ShortcutRecorder() {
    if (recording_ && on_recording_ended) on_recording_ended();
}

void ShortcutRecorder::begin_recording() {
    // A second click while recording changes nothing, so on_recording_started isn't called twice
    // for one recording.
    if (recording_) return;
    setFocus(Qt::OtherFocusReason);
    recording_ = true;
    setText(app::qt::qt_text(texts::kPressShortcut.get()));
    if (on_recording_started) on_recording_started();
}

bool ShortcutRecorder::event(QEvent* event) {
    // Accepting the override makes Qt deliver the combination as a plain KeyPress instead of
    // triggering a shortcut of the window.
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        // Every key goes to the recorder first, Ctrl and Super combinations included.
        event->accept();
        return true;
    }
    if (recording_ && event->type() == QEvent::KeyPress) {
        handle_key(static_cast<const QKeyEvent&>(*event));
        event->accept();
        return true;
    }
    // Releases are swallowed as well, or the button would react to them as to ordinary keys.
    if (recording_ && event->type() == QEvent::KeyRelease) {
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void ShortcutRecorder::handle_key(const QKeyEvent& event) {
    // Checked before the binding rules, so Escape cancels with any modifiers held and can't be
    // recorded itself.
    if (event.key() == Qt::Key_Escape) {
        stop_recording();
        return;
    }
    auto key_event = binding_key_event(event);
    if (!key_event) return;
    auto binding = recordable_binding(*key_event);
    if (!binding) {
        // Still recording, the previous binding kept: the next press is judged afresh.
        setText(app::qt::qt_text(binding.error().message()));
        return;
    }
    // Set before stop_recording(), which writes binding_ into the label.
    binding_ = *binding;
    stop_recording();
}

// Key presses go elsewhere once the focus is gone, so recording can't continue; the previous
// binding stays.
void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    stop_recording();
    show_idle();
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorder::stop_recording() {
    // The flag is cleared before the callback runs, so a nested call or the destructor can't
    // report the same end twice. When nothing was being recorded, only the label is refreshed.
    bool was_recording = std::exchange(recording_, false);
    show_idle();
    if (was_recording && on_recording_ended) on_recording_ended();
}

void ShortcutRecorder::show_idle() {
    setText(app::qt::qt_text(fill(texts::kChangeShortcut.get(), {app::display_binding_linux(binding_)})));
}

}  // namespace quill::settings::qt
