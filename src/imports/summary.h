#pragma once

#include <cstdint>

#include "core/text.h"
#include <string_view>

#include "imports/import_run.h"
#include "imports/import_source.h"
#include "imports/limit_check.h"
#include "imports/planning.h"

// What the import tells the user, in both interface languages.
namespace quill::imports {

// 1024-based: whole KiB below 1 MiB, MiB with one decimal below 1024 MiB, then GiB.
Text size_text(std::uint64_t bytes);

// The counts found, what planning set aside, the photos over the per-clip limit, and either
// that the limits suffice or the limits recommended for everything new.
Text check_summary(std::uint64_t items, std::uint64_t spaces, const Plan& plan, const LimitReport& report);

// "Import Pasty history?" when the limits suffice, else "Increase history limits?".
TextPair check_question(const LimitReport& report);

Text run_summary(const RunCounters& counters);

// The same for any manager's history: its name in the titles and the question, and a line
// saying so when the history keeps no times.
Text check_summary(std::string_view manager, const ImportSource& source, const Plan& plan, const LimitReport& report);
Text check_question(std::string_view manager, const LimitReport& report);
Text run_summary(std::string_view manager, const ImportSource& source, const RunCounters& counters);

}  // namespace quill::imports
