#pragma once

#include <QKeyEvent>
#include <QPushButton>

#include <functional>
#include <optional>

#include "core/error.h"
#include "shortcut/binding.h"

namespace quill::settings::qt {

// A key press as the binding rules see it; nothing for a press of a modifier alone, which
// only builds up the combination.
std::optional<shortcut::KeyEvent> binding_key_event(const QKeyEvent& event);

// The binding rules with the desktop's own clipboard keys: Ctrl+C, Ctrl+X and Ctrl+V are
// refused as well as their Super forms, since grabbing them would break copying and pasting
// in every application. The messages name the keys the desktop's way.
Result<shortcut::ShortcutBinding> recordable_binding(const shortcut::KeyEvent& event);

// The button that records a new global shortcut. Nothing is registered or stored here: the
// settings window reads binding() when the user saves.
class ShortcutRecorder final : public QPushButton {
    Q_OBJECT
public:
    explicit ShortcutRecorder(shortcut::ShortcutBinding binding, QWidget* parent = nullptr);
    // A window torn down while recording still gives the grab back.
    ~ShortcutRecorder() override;

    const shortcut::ShortcutBinding& binding() const { return binding_; }
    bool recording() const { return recording_; }

    // The global grab must be let go while recording, or the desktop would take the very
    // combination the user presses; these say when.
    std::function<void()> on_recording_started;
    std::function<void()> on_recording_ended;

    void begin_recording();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void handle_key(const QKeyEvent& event);
    void stop_recording();
    void show_idle();

    shortcut::ShortcutBinding binding_;
    bool recording_ = false;
};

}  // namespace quill::settings::qt
