#pragma once

#include <QPointer>
#include <QWidget>

#include "core/timer.h"
#include "imports/qt/pass_window.h"

namespace quill::imports::qt {

inline constexpr const char* kProgressLabelName = "progress";
inline constexpr const char* kStopButtonName = "stop";

// The pass as a small modal window: "Processed {} of {}" brought up to date every 60 ms and a
// Stop button. Stop (or Escape) asks the worker to stop after the item in progress; the
// window closes by itself when the worker is done.
class PassWindowWidget final : public PassWindow {
public:
    PassWindowWidget(Timers& timers, QWidget* parent = nullptr) : timers_(timers), parent_(parent) {}

    Result<> run(TextPair title, std::uint64_t total, imports::Progress& progress, std::function<void()> work) override;

private:
    Timers& timers_;
    QPointer<QWidget> parent_;
};

}  // namespace quill::imports::qt
