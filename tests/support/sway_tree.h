#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace quill::test {

// The windows in sway's tree (`swaymsg -t get_tree`), tiled and floating: the nodes with a
// process and an app_id field, which is null for an X11 window.
inline std::vector<nlohmann::json> sway_windows(const nlohmann::json& tree) {
    std::vector<nlohmann::json> out;
    std::vector<const nlohmann::json*> todo{&tree};
    while (!todo.empty()) {
        const nlohmann::json* node = todo.back();
        todo.pop_back();
        if (!node->is_object()) continue;
        if (node->contains("pid") && node->value("type", "") != "output" && node->contains("app_id"))
            out.push_back(*node);
        for (const char* children : {"nodes", "floating_nodes"})
            if (node->contains(children))
                for (const nlohmann::json& child : (*node)[children]) todo.push_back(&child);
    }
    return out;
}

}  // namespace quill::test
