/*
 * Holds the import's wording as compile-time pairs, English first and Ukrainian second. A {} marks
 * a place for a value, and summary.cpp supplies the values by position, so both halves of a pair
 * need the same placeholders in the same order. Line breaks are part of the texts: pieces that
 * continue a message start with their own newline, since the code joins them as they are.
 */
#pragma once

#include "core/text.h"

// The import's texts: opening Pasty's history, planning, the limit advice and the summaries.
namespace quill::imports::texts {

// Opening the history.
inline constexpr TextPair kFolderUnavailable{"Couldn’t open the Pasty history folder.",
                                             "Не вдалося відкрити папку історії Pasty."};
inline constexpr TextPair kCannotOpenFile{"Couldn’t open Pasta.sqlite for reading.",
                                          "Не вдалося відкрити файл Pasta.sqlite для читання."};
inline constexpr TextPair kNotRegularFile{"Pasta.sqlite must be a regular file.",
                                          "Pasta.sqlite має бути звичайним файлом."};
inline constexpr TextPair kCannotOpenHistory{"Couldn’t open Pasty history for reading.",
                                             "Не вдалося відкрити історію Pasty для читання."};
inline constexpr TextPair kUnrecognizedFormat{"Unrecognized Pasty database format.", "Невідома структура бази Pasty."};

// Planning and the run.
inline constexpr TextPair kHistoryTooLarge{"The history is too large.", "Обсяг історії завеликий."};
// Promises that added clips stay and that importing again is possible, so a run that removed its
// clips when interrupted would make this false.
inline constexpr TextPair kInterrupted{
    "Import interrupted. Clips already added have been saved. You can resume by importing again.",
    "Імпорт перервано. Уже додані картки збережено. Можна повторити імпорт."};
// Neighbouring literals are joined without a separator, so the space that ends the first piece of
// each language must stay.
inline constexpr TextPair kTornHistory{
    "Pasty was writing its history when it was copied, and the unfinished change could not be undone. Quit Pasty, "
    "then import again.",
    "Pasty саме записувала історію, коли її копіювали, і незавершену зміну не вдалося скасувати. Закрийте Pasty й "
    "імпортуйте ще раз."};

// The check before importing.
inline constexpr TextPair kEmptyTitle{"Pasty History Is Empty", "Історія Pasty порожня"};
// The zero is part of the wording, so this text takes no values.
inline constexpr TextPair kEmptyText{"Clips found: 0.", "Знайдено карток: 0."};
// Opens the check summary, hence no leading newline. The values are items, spaces, new clips and
// duplicates.
inline constexpr TextPair kFoundCounts{"Clips found: {}. Spaces: {}.\nNew clips: {}. Duplicates: {}.",
                                       "Знайдено карток: {}. Просторів: {}.\nНових карток: {}. Дублікатів: {}."};
inline constexpr TextPair kSetAsideCounts{
    "\nSkipped by privacy rules: {}. Unsupported or damaged: {}.",
    "\nПропущено за правилами приватності: {}. Непідтримувані або пошкоджені: {}."};
// The third value is a finished size with its unit, so it differs by language and each half is
// filled separately.
inline constexpr TextPair kPhotosOverLimit{"\nPhotos in clips over the {} MiB limit: {}. Largest photo: {}.",
                                           "\nФото в картках понад ліміт {} МіБ: {}. Найбільше фото — {}."};
inline constexpr TextPair kLimitsSufficient{"\n\nYour current limits are sufficient.",
                                            "\n\nПоточних лімітів достатньо."};
// Ends with a newline, so the first limit row follows directly; check_summary adds newlines only
// between rows.
inline constexpr TextPair kRecommendedLimits{"\n\nRecommended limits for all new clips:\n",
                                             "\n\nРекомендовані ліміти для всіх нових карток:\n"};
// Identical in both languages because the words arrive as values: name, current limit, suggested
// limit, as in "Clip count: 500 → 1000".
inline constexpr TextPair kLimitLine{"{}: {} → {}", "{}: {} → {}"};
inline constexpr TextPair kUnlimited{"Unlimited", "Без ліміту"};
// The unit belongs to the name, which leaves bare numbers on the row.
inline constexpr TextPair kItemLimitName{"Per clip, MiB", "Одна картка, МіБ"};
inline constexpr TextPair kClipLimitName{"Clip count", "Кількість карток"};
inline constexpr TextPair kHistoryLimitName{"Storage, MiB", "Обсяг, МіБ"};
inline constexpr TextPair kRetentionName{"Unpinned retention, days", "Зберігати поза просторами, днів"};
inline constexpr TextPair kImportQuestion{"Import Pasty history?", "Імпортувати історію Pasty?"};
// Used with and without a manager's name, so it must not mention one.
inline constexpr TextPair kIncreaseQuestion{"Increase history limits?", "Збільшити ліміти історії?"};

// Sizes, 1024-based.
inline constexpr TextPair kKiB{"{} KiB", "{} КіБ"};
// The number arrives already rounded to one decimal, so only the unit is translated here.
inline constexpr TextPair kMiB{"{} MiB", "{} МіБ"};
inline constexpr TextPair kGiB{"{} GiB", "{} ГіБ"};

// The passes.
inline constexpr TextPair kCheckingTitle{"Checking Limits", "Перевірка лімітів"};
inline constexpr TextPair kImportTitle{"Import from Pasty", "Імпорт із Pasty"};
inline constexpr TextPair kPreparing{"Preparing…", "Підготовка…"};
inline constexpr TextPair kProcessed{"Processed {} of {}", "Опрацьовано {} із {}"};
inline constexpr TextPair kCopied{"Copying the history: {} of {}", "Копіювання історії: {} із {}"};

// Any manager's history, named.
inline constexpr TextPair kManagerEmptyTitle{"{} History Is Empty", "Історія {} порожня"};
inline constexpr TextPair kManagerImportTitle{"Import from {}", "Імпорт із {}"};
// The name goes in unchanged in both languages, so the Ukrainian wording has to work with an
// uninflected name.
inline constexpr TextPair kManagerImportQuestion{"Import {} history?", "Імпортувати історію {}?"};
// Starts with a newline and the summaries put another before it, which leaves a blank line after
// the counts.
inline constexpr TextPair kTimesMadeUp{
    "\n{} keeps no times: the clips are dated from now back, a millisecond apart, in its order.",
    "\n{} не зберігає часу: картки датовано від цієї миті назад, по мілісекунді, у порядку історії."};

// The end of the run.
inline constexpr TextPair kStoppedTitle{"Import Stopped", "Імпорт зупинено"};
inline constexpr TextPair kCompleteTitle{"Import Complete", "Імпорт завершено"};
// The five values are added, duplicates, over limits, privacy and damaged, in the order
// run_summary passes them.
inline constexpr TextPair kRunCounts{
    "Added: {}. Duplicates: {}.\nSkipped by history limits: {}. By privacy rules: {}.\nUnsupported or damaged: {}.",
    "Додано: {}. Дублікатів: {}.\nПропущено через ліміти історії: {}. Через правила приватності: {}.\nНепідтримувані "
    "або пошкоджені: {}."};
inline constexpr TextPair kSpacesAdded{"New spaces: {}.", "Нових просторів: {}."};

}  // namespace quill::imports::texts
