// The history panel on a large history, offscreen: from the shortcut's action to the first
// painted cards, one character typed into the search field to the repainted cards, a jump
// from the first card to the last, and the memory the panel adds with pictures in view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "panel/card_strip.h"
#include "panel/panel_harness.h"

namespace {

using quill::test::PanelHarness;
using namespace quill::app::action;

// Counts the paints of the card strip, whichever strip it is (a new one each opening).
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->parent() != nullptr &&
            qobject_cast<quill::panel::CardStrip*>(watched->parent()) != nullptr)
            ++paints;
        return false;
    }
    int paints = 0;
};

PaintCounter& paint_counter() {
    static PaintCounter* counter = [] {
        auto* made = new PaintCounter;
        qApp->installEventFilter(made);
        return made;
    }();
    return *counter;
}

// Lets Qt run until the strip has painted once more than `before`.
void until_painted(int before) {
    for (int i = 0; i < 1000 && paint_counter().paints <= before; ++i) QApplication::processEvents();
}

std::unique_ptr<PanelHarness> history_of(std::int64_t clips) {
    auto harness = std::make_unique<PanelHarness>();
    harness->add_many(clips);
    return harness;
}

void BM_ShortcutToFirstPaint(benchmark::State& state) {
    auto harness = history_of(state.range(0));
    for (auto _ : state) {
        int before = paint_counter().paints;
        harness->controller().post_action(kOpenHistory);
        until_painted(before);
        state.PauseTiming();
        if (!harness->panel().is_open()) state.SkipWithError("the panel did not open");
        harness->controller().close_panel();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShortcutToFirstPaint)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypeOneCharacter(benchmark::State& state) {
    auto harness = history_of(state.range(0));
    harness->open();
    QLineEdit& search = harness->view().search();
    for (auto _ : state) {
        int before = paint_counter().paints;
        // The field posts its change; the list is searched and the cards drawn again.
        search.setText(QStringLiteral("7"));
        until_painted(before);
        state.PauseTiming();
        search.clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["listed"] = static_cast<double>(harness->panel().listed().size());
}
BENCHMARK(BM_TypeOneCharacter)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollFirstToLast(benchmark::State& state) {
    auto harness = history_of(state.range(0));
    harness->open();
    auto last = static_cast<std::size_t>(state.range(0) - 1);
    for (auto _ : state) {
        int before = paint_counter().paints;
        harness->view().strip().select(last);
        (void)harness->view().strip().draw(false);
        until_painted(before);
        state.PauseTiming();
        harness->view().strip().select(0);
        (void)harness->view().strip().draw(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollFirstToLast)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

// What an opening costs in memory with the first cards all pictures (640 × 400 thumbnails).
void BM_MemoryWithPictures(benchmark::State& state) {
    auto harness = std::make_unique<PanelHarness>();
    quill::Bytes picture = quill::test::sample_png(640, 400, 0x3A6EA5, 0xF2B880);
    for (int i = 0; i < 200; ++i) {
        quill::Bytes unique = picture;
        unique.push_back(static_cast<std::uint8_t>(i));  // a different clip each time
        unique.push_back(static_cast<std::uint8_t>(i >> 8));
        harness->save({quill::ClipItem{{quill::Representation{"public.png", unique}}}}, "Screenshot",
                      "org.gnome.Screenshot", 1000 * (i + 1), picture);
    }
    // The first opening pays for fonts and styles once; a later one is what each costs.
    auto opening = [&] {
        std::int64_t before = resident_bytes();
        int painted = paint_counter().paints;
        harness->controller().post_action(kOpenHistory);
        until_painted(painted);
        std::int64_t added = resident_bytes() - before;
        harness->controller().close_panel();
        QApplication::processEvents();
        return static_cast<double>(added) / (1024.0 * 1024.0);
    };
    for (auto _ : state) {
        state.counters["first_opening_MiB"] = opening();
        state.counters["later_opening_MiB"] = opening();
    }
}
BENCHMARK(BM_MemoryWithPictures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // No display needed: the panel is drawn offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    paint_counter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
