/*
 * Holds the messages for failed drags in both interface languages. The pairs are views of string
 * literals, which live as long as the program, and an Error copies them into strings it owns.
 */
#pragma once

#include "core/text.h"

namespace quill::drag::texts {

inline constexpr TextPair kClipEmpty{"The clip is empty.", "Порожній запис."};
inline constexpr TextPair kFileLocationUnavailable{"The file location is unavailable.",
                                                   "Недоступне розташування файлу."};
inline constexpr TextPair kDragFolderUnavailable{"The drag folder is unavailable.",
                                                 "Недоступна папка для перетягування."};
inline constexpr TextPair kImageFileUnavailable{"The image file is unavailable.", "Недоступний файл зображення."};

}  // namespace quill::drag::texts
