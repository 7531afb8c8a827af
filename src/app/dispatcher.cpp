/*
 * Routes an action code to the handler whose claimed range holds it. Single codes and families
 * both become ranges in one table, so claiming and lookup need no special cases. Areas claim
 * first, since dispatching an unclaimed code does nothing and still reports success.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quill::app {
namespace {

std::string code_name(ActionCode code) {
    std::string_view name = action_name(code);
    return name.empty() ? "code " + std::to_string(code) : std::string(name) + " (" + std::to_string(code) + ")";
}

struct Wanted {
    ActionCode first;
    ActionCode last;
    std::string name;
};

std::vector<Wanted> wanted_by(const Claim& claim) {
    std::vector<Wanted> wanted;
    for (ActionCode code : claim.codes) wanted.push_back({code, code, code_name(code)});
    for (const CodeFamily& family : claim.families) wanted.push_back({family.first, family.last, std::string(family.name)});
    return wanted;
}

// Both ends belong to a range, so touching counts: 10 to 19 and 19 to 25 overlap (10 <= 25 and 19
// <= 19), while 10 to 19 and 20 to 25 do not (20 <= 19 fails).
bool overlap(ActionCode first, ActionCode last, ActionCode other_first, ActionCode other_last) {
    return first <= other_last && other_first <= last;
}

}  // namespace

std::optional<std::string> Dispatcher::conflict(const Claim& claim) const {
    std::vector<Wanted> wanted = wanted_by(claim);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& one = wanted[i];
        // An inverted range is refused before the comparisons, since it could slip past them and
        // find() would never match it.
        if (one.first > one.last) return std::string(claim.area) + " claims " + one.name + ", which holds no code";
        for (const Entry& entry : entries_)
            if (overlap(one.first, one.last, entry.first, entry.last))
                return std::string(claim.area) + " claims " + one.name + ", but " + std::string(entry.area) +
                       " holds " + entry.name;
        // Looks only at the claim's earlier pieces, so each pair is compared once; a code listed
        // beside a family that contains it is caught here.
        for (std::size_t j = 0; j < i; ++j)
            if (overlap(one.first, one.last, wanted[j].first, wanted[j].last))
                return std::string(claim.area) + " claims " + one.name + " twice (with " + wanted[j].name + ")";
    }
    return std::nullopt;
}

void Dispatcher::claim(const Claim& claim, ActionHandler& handler) {
    if (auto why = conflict(claim)) {
        std::fprintf(stderr, "quillstack: the action codes overlap: %s\n", why->c_str());
        std::abort();
    }
    // The entry keeps a view of the area's text and the handler's address, so both must outlive it
    // or be dropped through remove() first.
    for (Wanted& one : wanted_by(claim)) entries_.push_back({one.first, one.last, std::move(one.name), claim.area, &handler});
}

void Dispatcher::remove(const ActionHandler& handler) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.handler == &handler; });
}

ActionHandler* Dispatcher::find(ActionCode code) const {
    auto entry = std::ranges::find_if(entries_, [&](const Entry& candidate) {
        return code >= candidate.first && code <= candidate.last;
    });
    return entry == entries_.end() ? nullptr : entry->handler;
}

Result<> Dispatcher::dispatch(ActionCode code) {
    ActionHandler* handler = find(code);
    if (handler == nullptr) return {};
    return handler->perform(code);
}

}  // namespace quill::app
