/*
 * Holds the panel's wording as constants, each an English text with its Ukrainian counterpart. No
 * language is chosen here: the code that draws a text calls get() on the pair. Texts with {} are
 * patterns to be filled in before they are shown, so both halves of a pair need the same
 * placeholders in the same order.
 */
#pragma once

#include "core/text.h"

// The history panel's own texts. Key names follow the Linux keyboard: the command key of
// the original layout is Ctrl here.
namespace quill::panel::texts {

// Window and header.
inline constexpr TextPair kPanelTitle{"Quillstack", "Quillstack"};
inline constexpr TextPair kSearchHistory{"Search history", "Пошук в історії"};
// For a search field so narrow that header_layout sets short_placeholder.
inline constexpr TextPair kSearchShort{"Search", "Пошук"};
inline constexpr TextPair kFilterByType{"Filter by type", "Фільтр за типом"};
inline constexpr TextPair kSourceApp{"Source app", "Програма-джерело"};
inline constexpr TextPair kHistoryPeriod{"History period", "Період історії"};
inline constexpr TextPair kSettings{"Settings", "Налаштування"};
inline constexpr TextPair kClipActions{"Clip Actions ▾", "Дії із записом ▾"};

// Kinds: the type pop-up's rows, also the cards' kind labels.
inline constexpr TextPair kAllTypes{"All Types", "Усі типи"};
inline constexpr TextPair kKindText{"Text", "Текст"};
inline constexpr TextPair kKindRich{"Rich Text", "Форматований текст"};
inline constexpr TextPair kKindLinks{"Links", "Посилання"};
inline constexpr TextPair kKindColor{"Color", "Колір"};
inline constexpr TextPair kKindImages{"Images", "Зображення"};
inline constexpr TextPair kKindVideo{"Video", "Відео"};
inline constexpr TextPair kKindFiles{"Files", "Файли"};
inline constexpr TextPair kMoreTypes{"More", "Ще"};
inline constexpr TextPair kChipAll{"All", "Усі"};

inline constexpr TextPair kAllApps{"All Apps", "Усі програми"};
inline constexpr TextPair kAllTime{"All Time", "За весь час"};
inline constexpr TextPair kToday{"Today", "Сьогодні"};
inline constexpr TextPair kYesterday{"Yesterday", "Вчора"};
inline constexpr TextPair kLast7Days{"Last 7 Days", "Останні 7 днів"};
inline constexpr TextPair kLast30Days{"Last 30 Days", "Останні 30 днів"};

// Cards.
inline constexpr TextPair kFileCollection{"File Collection", "Добірка файлів"};
// Has no number to fill in, unlike the three ages after it.
inline constexpr TextPair kJustNow{"just now", "щойно"};
// The units are abbreviated, so one pattern serves every count: 1, 3 and 5 minutes all take the
// same short form in Ukrainian, where the full word would change its ending.
inline constexpr TextPair kMinutes{"{} min", "{} хв"};
inline constexpr TextPair kHours{"{} hr", "{} год"};
inline constexpr TextPair kDays{"{} d", "{} дн."};
// Takes two values, the second a size in KiB. The placeholders carry no index, so a translation
// cannot swap them.
inline constexpr TextPair kCardTooltip{"{} · {} KiB · Double-click to paste · Drag to another app",
                                       "{} · {} КіБ · Подвійний клік для вставки · Перетягніть до іншої програми"};
// panel_key_command reads Ctrl+1 as card 0, so the number that belongs here is the card's index
// plus one.
inline constexpr TextPair kQuickPick{"Ctrl+{}", "Ctrl+{}"};

// The empty strip.
inline constexpr TextPair kEmptyHistory{"Your history is empty", "Історія поки порожня"};
inline constexpr TextPair kEmptyHistoryHint{"Copy text, a color, or an image with Ctrl+C.",
                                            "Скопіюйте текст, колір чи зображення за допомогою Ctrl+C."};
// CardDelegate::paint_empty shows this title with the hint below it when the strip is filtered,
// and the two texts above when it is not.
inline constexpr TextPair kNothingFound{"No clips found", "Записів не знайдено"};
inline constexpr TextPair kNothingFoundHint{"Try a different search, filter, or space.",
                                            "Змініть пошук, фільтр або простір."};

// Sidebar.
inline constexpr TextPair kCollapseSidebar{"Collapse sidebar", "Згорнути бічну панель"};
inline constexpr TextPair kExpandSidebar{"Expand sidebar", "Розгорнути бічну панель"};
inline constexpr TextPair kSpaces{"SPACES", "ПРОСТОРИ"};
inline constexpr TextPair kHistoryRow{"History", "Історія"};
inline constexpr TextPair kNewSpace{"New Space", "Новий простір"};

}  // namespace quill::panel::texts
