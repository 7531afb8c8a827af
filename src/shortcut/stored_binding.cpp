#include "shortcut/stored_binding.h"

#include "store/state.h"

namespace quill::shortcut {

Result<ShortcutBinding> load_shortcut(store::Connection& connection) {
    auto text = store::read_shortcut_binding(connection);
    if (!text) return fail(text.error());
    if (!*text) return kDefaultBinding;
    auto binding = parse_binding(**text);
    if (!binding || desktop_refusal(*binding)) return kDefaultBinding;
    return *binding;
}

}  // namespace quill::shortcut
