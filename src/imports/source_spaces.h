#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "imports/import_source.h"

namespace quill::imports {

// For a history kept in groups (tabs, named histories) beside one default group: gives every
// other group whose name `shown` is not empty once trimmed a space of its own (in the groups'
// order), numbers the items' keys group after group (`size` items each, in the groups' order),
// then moves the groups with a space to the front, so that an item both in the default group and
// in another is stored once, and that once pinned in the other's space. A Group has `space` and
// `first_key`.
template <class Group, class IsDefault, class Shown, class Size>
std::vector<SourceSpace> assign_spaces(std::vector<Group>& groups, IsDefault is_default, Shown shown, Size size) {
    std::vector<SourceSpace> spaces;
    for (Group& group : groups) {
        if (is_default(group)) continue;
        std::string name(unicode::trim(shown(group)));
        if (name.empty()) continue;
        auto key = static_cast<std::int64_t>(spaces.size());
        spaces.push_back({key, name});
        group.space = key;
    }
    std::uint64_t key = 0;
    for (Group& group : groups) {
        group.first_key = key;
        key += size(group);
    }
    std::stable_partition(groups.begin(), groups.end(), [](const Group& group) { return group.space.has_value(); });
    return spaces;
}

}  // namespace quill::imports
