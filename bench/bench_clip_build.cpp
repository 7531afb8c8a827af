/*
 * Times build_clip on two fixed inputs: 4 KiB of mixed Latin and Cyrillic text, and 2 MiB of
 * pseudo-random bytes labelled as PNG. Each benchmark makes its content once, outside the timing,
 * and hands it to a shared loop that marks failed builds as errors and reports throughput from the
 * summed size of the representations.
 */
#include <benchmark/benchmark.h>

#include "clip/clip_builder.h"

namespace {

using quill::Bytes;
using quill::ClipContent;
using quill::ClipItem;

ClipContent text_copy() {
    std::string text;
    while (text.size() < 4096) text += "Quillstack keeps every copy, Ґанок і ЇЖАК. ";
    // The loop overshoots, so the text is cut. The sentence takes 53 bytes in UTF-8; the cut falls
    // 15 bytes into the 78th, among Latin letters, and splits no character.
    text.resize(4096);
    return {ClipItem{{{"public.utf8-plain-text", quill::to_bytes(text)}}}};
}

ClipContent png_copy() {
    Bytes data(2 * 1024 * 1024);
    // A fixed start gives the same bytes on every run.
    std::uint32_t state = 12345;
    for (auto& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return {ClipItem{{{"public.png", std::move(data)}}}};
}

void build(benchmark::State& state, const ClipContent& content, std::uint64_t thumbnail) {
    for (auto _ : state) {
        auto built = quill::clip::build_clip(content, std::nullopt, thumbnail);
        if (!built) state.SkipWithError(built.error().message().c_str());
        benchmark::DoNotOptimize(built);
    }
    std::size_t bytes = 0;
    for (const auto& item : content)
        for (const auto& rep : item.representations) bytes += rep.data.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_BuildText4KiB(benchmark::State& state) { build(state, text_copy(), 0); }
void BM_BuildPng2MiB(benchmark::State& state) { build(state, png_copy(), 40000); }

}  // namespace

BENCHMARK(BM_BuildText4KiB);
BENCHMARK(BM_BuildPng2MiB)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
