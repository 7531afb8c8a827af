// The history panel on a large history, offscreen: from the shortcut's action to the first
// painted cards, one character typed into the search field to the repainted cards and to the
// complete list behind them, a jump
// from the first card to the last, the memory the panel adds with pictures in view, and the
// memory over many openings.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/allocator.h"
#include "panel/qt/card_strip.h"
#include "panel/qt/panel_harness.h"

namespace {

using quill::test::PanelHarness;
using namespace quill::app::action;

// The time from `start` until the card strip has finished drawing; then lets the work
// queued behind the frame (filling the source pop-up) run, outside the measurement.
double seconds_to_paint(quill::panel::qt::CardStrip& strip, std::chrono::steady_clock::time_point start) {
    std::optional<std::chrono::steady_clock::time_point> painted;
    auto connection = QObject::connect(&strip, &quill::panel::qt::CardStrip::painted, [&] {
        if (!painted) painted = std::chrono::steady_clock::now();
    });
    for (int i = 0; i < 1000 && !painted; ++i) QApplication::processEvents();
    QObject::disconnect(connection);
    QApplication::processEvents();
    if (!painted) return -1;
    return std::chrono::duration<double>(*painted - start).count();
}

std::unique_ptr<PanelHarness> history_of(std::int64_t clips) {
    // The application's clock and timers: the first cards are read for as long as a keystroke
    // may wait, and the rest behind them as the event loop turns.
    auto harness = std::make_unique<PanelHarness>(PanelHarness::Options{.real_time = true});
    harness->add_many(clips);
    return harness;
}

void BM_ShortcutToFirstPaint(benchmark::State& state) {
    auto harness = history_of(state.range(0));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        harness->controller().post_action(kOpenHistory);
        if (!harness->panel().is_open()) {
            state.SkipWithError("the panel did not open");
            break;
        }
        state.SetIterationTime(seconds_to_paint(harness->view().strip(), start));
        harness->controller().close_panel();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ShortcutToFirstPaint)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime();

// `typed` into the empty search field: one character found in many clips, three found in a few
// (through the trigram index), or two that match nothing and are looked for in every clip.
void BM_Type(benchmark::State& state, const char* typed) {
    auto harness = history_of(state.range(0));
    harness->open();
    QLineEdit& search = harness->view().search();
    std::size_t listed = 0;
    double complete = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The field posts its change; the first cards are searched and drawn again.
        search.setText(QString::fromUtf8(typed));
        state.SetIterationTime(seconds_to_paint(harness->view().strip(), start));
        // The complete list, read behind them on a thread of its own.
        harness->finish_listing();
        complete += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        listed = harness->panel().listed().size();
        search.clear();
        harness->finish_listing();
    }
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["complete_ms"] = benchmark::Counter(complete, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Type, one_character, "7")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Type, three_characters, "177")->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Type, two_letters_matching_nothing, "zq")
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_ScrollFirstToLast(benchmark::State& state) {
    auto harness = history_of(state.range(0));
    harness->open();
    auto last = static_cast<std::size_t>(state.range(0) - 1);
    quill::panel::qt::CardStrip& strip = harness->view().strip();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        strip.select(last);
        state.SetIterationTime(seconds_to_paint(strip, start));
        strip.select(0);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollFirstToLast)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime();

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
        harness->controller().post_action(kOpenHistory);
        (void)seconds_to_paint(harness->view().strip(), std::chrono::steady_clock::now());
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

// Resident memory over 30 openings at 100,000 clips, each typing a word and reading the whole
// list behind the first cards, then closing: after the first opening it should stay flat.
void BM_MemoryOverPanelCycles(benchmark::State& state) {
    auto harness = history_of(state.range(0));
    constexpr int kCycles = 30;
    const char* const words[] = {"7", "17", "177", "clip 9", "zq"};
    auto cycle = [&](int n) {
        harness->controller().post_action(kOpenHistory);
        (void)seconds_to_paint(harness->view().strip(), std::chrono::steady_clock::now());
        harness->finish_listing();
        QLineEdit& search = harness->view().search();
        for (const char* typed : {words[n % 5], words[(n + 1) % 5]}) {
            search.setText(QString::fromUtf8(typed));
            (void)seconds_to_paint(harness->view().strip(), std::chrono::steady_clock::now());
            harness->finish_listing();
        }
        // To the end of the strip and back, so cards all along it are built.
        harness->view().strip().select(harness->panel().listed().size() - 1);
        (void)seconds_to_paint(harness->view().strip(), std::chrono::steady_clock::now());
        harness->controller().close_panel();
        // The window goes with the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return static_cast<double>(resident_bytes()) / (1024.0 * 1024.0);
    };
    for (auto _ : state) {
        double start = static_cast<double>(resident_bytes()) / (1024.0 * 1024.0);
        double first = cycle(0);
        double highest = first;
        double last = first;
        std::string series = std::to_string(static_cast<int>(first));
        for (int n = 1; n < kCycles; ++n) {
            last = cycle(n);
            highest = std::max(highest, last);
            series += " " + std::to_string(static_cast<int>(std::lround(last)));
        }
        std::printf("resident MiB after each of %d cycles: %s\n", kCycles, series.c_str());
        state.counters["before_MiB"] = start;
        state.counters["after_first_MiB"] = first;
        state.counters["after_last_MiB"] = last;
        state.counters["growth_after_first_MiB"] = highest - first;
    }
}
BENCHMARK(BM_MemoryOverPanelCycles)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // No display needed: the panel is drawn offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The allocator as the application sets it.
    quill::return_freed_memory();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
