#pragma once

#include <QStringList>

namespace quill::panel::qt {

// Shows files in the user's file manager: the freedesktop FileManager1 ShowItems call
// where a file manager offers it on the session bus, else their folder opened.
// False when neither worked.
bool show_in_file_manager(const QStringList& file_uris);

}  // namespace quill::panel::qt
