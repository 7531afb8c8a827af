/*
 * Holds the English and Ukrainian words of the import's dialogs as constants, with no logic of its
 * own. A "{}" is a gap that the import workflow fills in order of appearance, so both languages of
 * a pair need the same gaps in the same order. Pasty has texts with its name written in, while the
 * other managers share templates that take the name as a value.
 */
#pragma once

#include "core/text.h"

// The import workflow's texts: the folder chooser, its alerts, the questions, the offer.
namespace quill::imports::qt::texts {

inline constexpr TextPair kDefaultMessage{
    "Choose the folder containing Pasta.sqlite. If it is already open, click Choose Folder.",
    "Виберіть папку, у якій лежить файл Pasta.sqlite. Якщо вона вже відкрита, натисніть «Вибрати папку»."};
// The gap takes the default message in the same language, so the chooser says what was missing and
// what to pick next.
inline constexpr TextPair kNotFoundInDefault{"No Pasty history was found in the default folder. {}",
                                             "У стандартній папці немає історії Pasty. {}"};
inline constexpr TextPair kChooserTitle{"Import Pasty History", "Імпорт історії Pasty"};
inline constexpr TextPair kChooseFolder{"Choose Folder", "Вибрати папку"};
// Used when the chooser hands back an empty path; the reader's own folder errors carry a separate
// text from imports::texts.
inline constexpr TextPair kFolderUnavailable{"The Pasty folder is unavailable.", "Недоступна папка Pasty."};
inline constexpr TextPair kCouldNotOpenFolder{"Couldn’t Open This Folder", "Не вдалося відкрити цю папку"};
inline constexpr TextPair kChooseAnotherFolder{"Choose Another Folder…", "Вибрати іншу папку…"};
inline constexpr TextPair kCancel{"Cancel", "Скасувати"};

inline constexpr TextPair kImport{"Import", "Імпортувати"};
inline constexpr TextPair kIncreaseAndImport{"Increase and Import", "Збільшити й імпортувати"};
inline constexpr TextPair kImportWithinLimits{"Import Within Current Limits", "Імпортувати в межах лімітів"};

inline constexpr TextPair kWindowUnavailable{"The import window is unavailable.", "Недоступне вікно імпорту."};
inline constexpr TextPair kStop{"Stop", "Зупинити"};

inline constexpr TextPair kOfferQuestion{"Import your Pasty history?", "Перенести історію з Pasty?"};

// Any other manager, named.
inline constexpr TextPair kManagerDefaultMessage{
    "Choose the folder containing {}. If it is already open, click Choose Folder.",
    "Виберіть папку, у якій лежить {}. Якщо вона вже відкрита, натисніть «Вибрати папку»."};
// The first gap is the manager's name, the second its default message, already filled.
inline constexpr TextPair kManagerNotFoundInDefault{"No {} history was found in the default folder. {}",
                                                    "У стандартній папці немає історії {}. {}"};
inline constexpr TextPair kManagerChooserTitle{"Import {} History", "Імпорт історії {}"};
inline constexpr TextPair kManagerOfferQuestion{"Import your {} history?", "Перенести історію з {}?"};
// The name comes first and the number of clips second, in both languages.
inline constexpr TextPair kManagerOfferText{
    "A {} history with {} clips is in your home folder. Quillstack will show the number of clips and spaces and any "
    "limits to increase before importing. You can also import later in History settings.",
    "У вашій домашній папці є історія {} ({} карток). Quillstack покаже кількість карток, просторів і потрібні ліміти "
    "перед імпортом. Ви також можете запустити імпорт пізніше в налаштуваннях історії."};
inline constexpr TextPair kReviewImport{"Review Import", "Переглянути імпорт"};
inline constexpr TextPair kSkip{"Skip", "Пропустити"};

}  // namespace quill::imports::qt::texts
