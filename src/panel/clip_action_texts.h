/*
 * Holds the wording of the clip actions as compile-time pairs, English first and Ukrainian second.
 * The action code passes a pair whole to fail() when it reports an error, and calls get() when a
 * dialog needs a plain string. Pairs with {} must go through fill() first.
 */
#pragma once

#include "core/text.h"

// Texts of the clip actions: the menu, its dialogs, the preview and saving images.
namespace quill::panel::texts {

inline constexpr TextPair kPaste{"Paste", "Вставити"};
inline constexpr TextPair kCopy{"Copy", "Скопіювати"};
// The shortcut is part of the label's text, set off by spaces, so a changed key binding has to be
// changed here in both languages.
inline constexpr TextPair kPastePlainText{"Paste as Plain Text    Shift+Return", "Вставити як текст    Shift+Return"};
inline constexpr TextPair kPreview{"Preview    Space", "Перегляд    Пробіл"};
inline constexpr TextPair kNameClip{"Name Clip…", "Назвати запис…"};
inline constexpr TextPair kOpenInBrowser{"Open in Browser    Ctrl+O", "Відкрити в браузері    Ctrl+O"};
inline constexpr TextPair kShowInFileManager{"Show in File Manager    Ctrl+O",
                                             "Показати у файловому менеджері    Ctrl+O"};
inline constexpr TextPair kRecognizeText{"Recognize Text", "Розпізнати текст"};
inline constexpr TextPair kSaveImage{"Save Image…", "Зберегти зображення…"};
inline constexpr TextPair kPinToSpace{"Pin to Space", "Закріпити у просторі"};
inline constexpr TextPair kUnpin{"Unpin", "Відкріпити"};
inline constexpr TextPair kDeleteClip{"Delete Clip…", "Видалити запис…"};
inline constexpr TextPair kRenameSpace{"Rename Space…", "Перейменувати простір…"};
inline constexpr TextPair kDeleteThisSpace{"Delete This Space…", "Видалити цей простір…"};

// The preview's button (the alerts' own are the shell's).
inline constexpr TextPair kClose{"Close", "Закрити"};

inline constexpr TextPair kDeleteClipQuestion{"Delete this clip?", "Видалити цей запис?"};
inline constexpr TextPair kDeleteClipDetail{"This clip will be removed from local history.",
                                            "Запис буде видалено з локальної історії."};
inline constexpr TextPair kDeleteSpaceQuestion{"Delete this space?", "Видалити простір?"};
inline constexpr TextPair kDeleteSpaceDetail{"Its clips will stay in history.", "Записи залишаться в історії."};
inline constexpr TextPair kClipName{"Clip Name", "Назва запису"};
inline constexpr TextPair kSpaceName{"Space Name", "Назва простору"};
inline constexpr TextPair kClipPreview{"Clip Preview", "Перегляд запису"};

// Action messages.
inline constexpr TextPair kOpenHistoryFirst{"Open clipboard history first.", "Відкрийте історію."};
// The preview reports this when the selected clip has no record left; naming and opening such a
// clip end quietly instead.
inline constexpr TextPair kClipAlreadyDeleted{"This clip has already been deleted.", "Запис уже видалено."};
// Means that no link could be read from the clip's content. The next text is for a link that was
// read but that the browser did not take.
inline constexpr TextPair kCannotOpenLink{"Couldn’t open this link.", "Це посилання не вдалося відкрити."};
inline constexpr TextPair kBrowserRefused{"Couldn’t open the link in your browser.",
                                          "Не вдалося відкрити посилання у браузері."};
inline constexpr TextPair kFileManagerFailed{"Couldn’t show the file in a file manager.",
                                             "Не вдалося показати файл у файловому менеджері."};
inline constexpr TextPair kUnknownImageFormat{"Unknown image format.", "Невідомий формат зображення."};
// Given when the save dialog's answer is an empty or a relative path.
inline constexpr TextPair kFilePathUnavailable{"The file path is unavailable.", "Недоступний шлях до файлу."};
// Covers a failed write, a failed rename into place, and a picture that could not be converted.
inline constexpr TextPair kCannotWriteFile{"Couldn’t write the file.", "Не вдалося записати файл."};
inline constexpr TextPair kSaveImageTitle{"Save Image", "Зберегти зображення"};
// The first two slots take the extension in capitals, then as it is: "png" gives "PNG image
// (*.png)". A translation must keep both slots in this order.
inline constexpr TextPair kImageFilter{"{} image (*.{})", "Зображення {} (*.{})"};

}  // namespace quill::panel::texts
