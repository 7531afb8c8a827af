#pragma once

#include "core/error.h"
#include "shortcut/binding.h"
#include "store/sqlite.h"

namespace quill::shortcut {

// The shortcut in force at start-up. A missing, unreadable or refused (desktop_refusal) stored binding
// quietly gives ⇧⌘V and stays in the table; only a database error fails.
Result<ShortcutBinding> load_shortcut(store::Connection& connection);

}  // namespace quill::shortcut
