/*
 * Holds the capture's user-facing messages as compile-time pairs, English first and Ukrainian
 * second. A worker calls get() on a pair at the moment it has something to report and sends the
 * resulting string, so the status channel carries finished text and not the pair.
 */
#pragma once

#include "core/text.h"

// What the background threads of the capture tell the user through the status channel.
namespace quill::capture {

inline constexpr TextPair kSettingsUnreadable{"Couldn’t read history settings.",
                                              "Не вдалося прочитати налаштування історії."};
// SaveWorker::save sends this when the save ends in an error, including a shortage of descriptors
// that outlasted kSaveBusyWait.
inline constexpr TextPair kSaveFailed{"Couldn’t save the clip to local history.",
                                      "Не вдалося зберегти запис у локальній історії."};
// One text answers each status other than Saved; the command line prints the separate outcome
// names instead.
inline constexpr TextPair kNotSaved{"The history limit was reached or the clip was excluded.",
                                    "Ліміт вичерпано або запис виключено."};
inline constexpr TextPair kClipboardLost{"The clipboard can no longer be read, so copies are not recorded.",
                                         "Буфер обміну більше не читається, тож копії не записуються."};
// Sent from the callback that the SaveWorker constructor hands to set_busy_wait. The result of the
// send is ignored, so a notice that can't be delivered doesn't disturb the save.
inline constexpr TextPair kHistoryBusy{"The history is busy; the copy will be saved as soon as it is free.",
                                       "Історія зайнята; запис буде збережено, щойно вона звільниться."};
// Sent at most once for a copy, when its retries have gone on for two seconds. The retries
// continue after it, one every 50 ms, until 30 seconds have passed; then kSaveFailed follows.
inline constexpr TextPair kOutOfDescriptors{
    "Too many files are open; the copy will be saved as soon as one is closed.",
    "Відкрито забагато файлів; запис буде збережено, щойно якийсь закриється."};
inline constexpr TextPair kCopiesSkipped{"Copies are being skipped: the history is still saving earlier ones.",
                                         "Копії пропускаються: історія ще зберігає попередні."};
// Once for such a copy, instead of a decoder's warnings.
inline constexpr TextPair kImageTooLarge{"The image is too large to preview; it was saved without a thumbnail.",
                                         "Зображення завелике для мініатюри; запис збережено без неї."};

// The adjacent literals of each language join into one string, so the space before each break is
// part of the text and must stay.
inline constexpr TextPair kHistoryDamaged{
    "The history file is damaged. Quit Quillstack, keep a copy of history.sqlite3 and run “quillstack-cli check” "
    "to see what is wrong.",
    "Файл історії пошкоджено. Закрийте Quillstack, збережіть копію history.sqlite3 і виконайте «quillstack-cli "
    "check», щоб побачити, що не так."};

inline constexpr TextPair kRecognitionBusy{"Text recognition is busy. Try again.",
                                           "Черга розпізнавання зайнята. Спробуйте ще раз."};
inline constexpr TextPair kRecognizing{"Recognizing text…", "Розпізнавання тексту…"};
inline constexpr TextPair kTextRecognized{"Text recognized. You can now search for it or paste it.",
                                          "Текст розпізнано. Він доступний у пошуку та для вставки."};
inline constexpr TextPair kRecognitionFailed{"Couldn’t recognize text.", "Розпізнати текст не вдалося."};

// Causes of a failed recognition; only kRecognitionFailed reaches the status line.
inline constexpr TextPair kSelectImage{"Select an image.", "Оберіть зображення."};
inline constexpr TextPair kImageUnreadable{"Couldn’t read the image.", "Не вдалося прочитати зображення."};
inline constexpr TextPair kRecognizerFailed{"Tesseract couldn’t recognize the text.", "Tesseract не зміг розпізнати текст."};
inline constexpr TextPair kNoTextFound{"No text was found in the image.", "На зображенні не знайдено текст."};
inline constexpr TextPair kNoSpaceForText{"Not enough space for the recognized text.",
                                          "Недостатньо місця для розпізнаного тексту."};

}  // namespace quill::capture
