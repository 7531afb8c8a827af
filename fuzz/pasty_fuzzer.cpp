// Pasty's reader, conversion and planning over mutated small Core Data stores: whatever the
// file holds, opening fails with a message or planning accounts for every item; nothing crashes.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "imports/planning.h"
#include "imports/reader.h"
#include "store/preferences.h"

namespace {

constexpr char kHeader[] = "SQLite format 3";  // with its zero byte: 16 bytes

struct Folders {
    std::filesystem::path pasty;
    std::filesystem::path scratch;
};

// One Pasty folder for the whole run, with two external data files that references may name.
const Folders& folders() {
    static const Folders made = [] {
        char base[] = "/tmp/pasty-fuzz-XXXXXX";
        if (::mkdtemp(base) == nullptr) std::abort();
        Folders f{std::filesystem::path(base) / "Pasty", std::filesystem::path(base) / "scratch"};
        std::filesystem::create_directories(f.pasty / ".Pasta_SUPPORT" / "_EXTERNAL_DATA");
        std::filesystem::create_directories(f.scratch);
        std::ofstream(f.pasty / ".Pasta_SUPPORT/_EXTERNAL_DATA/00000000-0000-0000-0000-000000000001") << "external";
        std::ofstream(f.pasty / ".Pasta_SUPPORT/_EXTERNAL_DATA/00000000-0000-0000-0000-000000000002")
            << "<plist><array><string>/a b</string></array></plist>";
        return f;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Folders& f = folders();
    std::string file(reinterpret_cast<const char*>(data), size);
    // Most mutations lose the header; put it back on half of them so that SQLite reads on.
    if (size > 0 && data[0] % 2 == 0 && file.size() >= sizeof kHeader)
        std::memcpy(file.data(), kHeader, sizeof kHeader);
    std::ofstream(f.pasty / "Pasta.sqlite", std::ios::binary | std::ios::trunc) << file;

    auto reader = quill::imports::Reader::open(f.pasty, f.scratch);
    if (!reader) {
        if (reader.error().message().empty()) std::abort();
        return 0;
    }
    quill::store::Preferences preferences;
    quill::imports::Progress progress;
    quill::imports::Thumbnailer thumbnailer = [](const std::filesystem::path&) { return std::optional<quill::Bytes>(); };
    auto plan = quill::imports::plan_import(*reader, preferences, progress, thumbnailer);
    if (plan && !plan->stopped &&
        plan->candidates.size() + plan->privacy + plan->damaged + plan->repeats != reader->item_count())
        std::abort();
    return 0;
}
