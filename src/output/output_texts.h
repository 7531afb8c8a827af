/*
 * Holds the fixed messages for putting clips back out, each in an English and a Ukrainian wording.
 * output_items and write_selected_clip return some of them as errors or as the final status and
 * display nothing themselves, so showing them is left to the caller.
 */
#pragma once

#include "core/text.h"

// Messages of putting clips back out: the clipboard write and the automatic paste.
namespace quill::output::texts {

inline constexpr TextPair kSelectClipFirst{"Select a clip first.", "Спочатку виберіть запис."};
// Returned in plain-text mode only, once both the clip's own text and its recognised text turn out
// empty.
inline constexpr TextPair kNoText{"No text is available. For an image, choose Recognize Text in the actions menu.",
                                  "Немає тексту. Для зображення оберіть «Розпізнати текст» у меню дій."};
// Returned when a representation has an empty type name, which is checked before the clipboard is
// touched.
inline constexpr TextPair kCannotPrepare{"Couldn’t prepare the clip.", "Не вдалося підготувати запис."};
inline constexpr TextPair kClipEmpty{"The clip is empty.", "Порожній запис."};
inline constexpr TextPair kCannotWrite{"Couldn’t write to the clipboard.", "Не вдалося записати в буфер."};
// The status whenever no paste is left pending, for instance in Copy mode or when the target
// window has gone.
inline constexpr TextPair kCopiedPressToPaste{"Copied to clipboard · Ctrl+V to paste",
                                              "Скопійовано в буфер · Ctrl+V для вставки"};

inline constexpr TextPair kActiveAppChanged{"The active app changed. The clip is on the clipboard.",
                                            "Активна програма змінилася. Запис залишився в буфері."};
inline constexpr TextPair kCopiedPasteByHand{"Copied. Press Ctrl+V to paste.",
                                             "Скопійовано. Для вставки натисніть Ctrl+V."};
inline constexpr TextPair kNeedsXTest{"Auto-paste needs the XTest extension of the X server.",
                                      "Для автовставки потрібне розширення XTest X-сервера."};

inline constexpr TextPair kPasteNotAllowed{
    "The desktop doesn’t allow Quillstack to type. The clip is on the clipboard: press Ctrl+V.",
    "Робоче середовище не дозволяє Quillstack вводити клавіші. Запис у буфері: натисніть Ctrl+V."};

}  // namespace quill::output::texts
