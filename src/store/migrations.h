#pragma once

#include "core/error.h"
#include "store/sqlite.h"

namespace quill::store {

// Applies every step above `from`, each in its own BEGIN IMMEDIATE transaction.
Result<> migrate(Connection& connection, int from);

// The single-row tables that every open makes sure of.
Result<> ensure_state_tables(Connection& connection);

}  // namespace quill::store
