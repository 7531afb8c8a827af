#pragma once

#include "core/text.h"

// What the background threads of the capture tell the user through the status channel.
namespace quill::capture {

inline constexpr TextPair kSettingsUnreadable{"Couldn’t read history settings.",
                                              "Не вдалося прочитати налаштування історії."};
inline constexpr TextPair kSaveFailed{"Couldn’t save the clip to local history.",
                                      "Не вдалося зберегти запис у локальній історії."};
inline constexpr TextPair kNotSaved{"The history limit was reached or the clip was excluded.",
                                    "Ліміт вичерпано або запис виключено."};

inline constexpr TextPair kRecognitionBusy{"Text recognition is busy. Try again.",
                                           "Черга розпізнавання зайнята. Спробуйте ще раз."};
inline constexpr TextPair kRecognizing{"Recognizing text…", "Розпізнавання тексту…"};
inline constexpr TextPair kTextRecognized{"Text recognized. You can now search for it or paste it.",
                                          "Текст розпізнано. Він доступний у пошуку та для вставки."};
inline constexpr TextPair kRecognitionFailed{"Couldn’t recognize text.", "Розпізнати текст не вдалося."};

// Causes of a failed recognition; only kRecognitionFailed reaches the status line.
inline constexpr TextPair kSelectImage{"Select an image.", "Оберіть зображення."};
inline constexpr TextPair kImageUnreadable{"Couldn’t read the image.", "Не вдалося прочитати зображення."};
inline constexpr TextPair kRecognizerFailed{"Vision couldn’t recognize the text.", "Vision не зміг розпізнати текст."};
inline constexpr TextPair kNoTextFound{"No text was found in the image.", "На зображенні не знайдено текст."};
inline constexpr TextPair kNoSpaceForText{"Not enough space for the recognized text.",
                                          "Недостатньо місця для розпізнаного тексту."};

}  // namespace quill::capture
