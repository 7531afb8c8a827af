// The fuzzers' check, run here over a few thousand deterministic mutations of their seeds
// (flipped bytes, lengths of 2^31 and 2^32-1 written anywhere, cuts), and over every input the
// campaigns merged into the corpus as it stands, so that every build's tests hold it, and the
// sanitizer build runs it under its checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

#include "history_fuzz.h"

namespace quill::imports {
namespace {

struct Seeds {
    const char* name;
    Manager manager;
    const char* file;
};

class Mutated : public ::testing::TestWithParam<Seeds> {};

// libFuzzer names what it merges by the SHA-1 of its content; the seeds have names of their own.
bool merged_input(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    return name.size() == 40 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

TEST_P(Mutated, SeedsNeverCrashAndEveryItemIsAccountedFor) {
    const Seeds& seeds = GetParam();
    std::mt19937 random(20270103);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUILLSTACK_FUZZ_CORPUS) / seeds.name)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string seed((std::istreambuf_iterator<char>(in)), {});
        if (merged_input(entry.path())) {
            fuzz::fuzz_history(seeds.manager, seeds.file, reinterpret_cast<const std::uint8_t*>(seed.data()),
                               seed.size());
            continue;
        }
        if (seed.empty()) continue;
        for (int round = 0; round < 400; ++round) {
            std::string file = seed;
            std::uniform_int_distribution<std::size_t> at(0, file.size() - 1);
            switch (round % 4) {
                case 0: file[at(random)] ^= static_cast<char>(1 << (round % 8)); break;
                case 1: {
                    std::size_t where = at(random) & ~std::size_t{3};
                    const char big[4] = {'\x7f', '\xff', '\xff', '\xf0'};
                    for (int i = 0; i < 4 && where + i < file.size(); ++i) file[where + i] = big[i];
                    break;
                }
                case 2: file.resize(at(random)); break;
                default: file.insert(at(random), 4, '\xff'); break;
            }
            fuzz::fuzz_history(seeds.manager, seeds.file, reinterpret_cast<const std::uint8_t*>(file.data()),
                               file.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Mutated,
                         ::testing::Values(Seeds{"copyq", Manager::CopyQ, "copyq_tab_JmNsaXBib2FyZA==.dat"},
                                           Seeds{"gpaste", Manager::GPaste, "history.xml"},
                                           Seeds{"klipper", Manager::Klipper, "history2.lst"},
                                           Seeds{"clipit", Manager::ClipIt, "history"},
                                           Seeds{"parcellite", Manager::Parcellite, "history"},
                                           Seeds{"clipman", Manager::Clipman, "textsrc"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quill::imports
