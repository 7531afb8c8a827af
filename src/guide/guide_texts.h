#pragma once

#include "core/text.h"

// The texts of the getting-started guide, in the desktop's words: Ctrl for the paste keys,
// the tray menu, and the X server's XTest extension as what auto-paste needs.
namespace quill::guide::texts {

inline constexpr TextPair kWindowTitle{"Getting Started with Quillstack", "Початок роботи з Quillstack"};
inline constexpr TextPair kTitle{"Paste at the cursor", "Вставка на місце курсора"};
inline constexpr TextPair kSubtitle{"Quillstack sends Ctrl+V to the app where you selected a field.",
                                    "Quillstack надсилає Ctrl+V у програму, де ви вибрали поле."};

inline constexpr TextPair kCopyOnlyHeading{"Copy-only mode is on", "Увімкнено режим «Лише копіювати»"};
inline constexpr TextPair kCopyOnlyExplanation{
    "Press Ctrl+V to paste manually. To turn on auto-paste, clear “Only copy the selected clip” in Quillstack "
    "settings. Then reopen this guide from the tray menu.",
    "Для ручної вставки натисніть Ctrl+V. Щоб увімкнути автовставку, у налаштуваннях Quillstack зніміть прапорець "
    "«Лише копіювати вибраний запис». Потім знову відкрийте цей гайд із меню в треї."};
inline constexpr TextPair kGrantedHeading{"Auto-paste is allowed", "Автовставку дозволено"};
inline constexpr TextPair kGrantedExplanation{
    "Close the guide and place the cursor in a text field. Quillstack can now paste your selected clip.",
    "Закрийте гайд і поставте курсор у текстове поле. Тепер Quillstack може сам вставити вибраний запис."};
inline constexpr TextPair kPermissionHeading{"Auto-paste needs the XTest extension",
                                             "Для автовставки потрібне розширення XTest"};
inline constexpr TextPair kApproval{
    "Quillstack pastes by sending Ctrl+V through the X server’s XTest extension, and this display doesn’t offer "
    "it.\n\nStart your desktop session on an X server with XTest (most have it), then open this guide again from "
    "the tray menu. Until then, Quillstack copies the clip and you paste it with Ctrl+V.",
    "Quillstack вставляє, надсилаючи Ctrl+V через розширення XTest X-сервера, а цей дисплей його не має.\n\n"
    "Запустіть сеанс на X-сервері з XTest (більшість його мають), потім знову відкрийте цей гайд із меню в треї. "
    "А доти Quillstack копіює запис, а вставляєте ви його через Ctrl+V."};
inline constexpr TextPair kAccessGranted{
    "Access granted. Return to a text field and open history. This guide will close automatically.",
    "Доступ отримано. Поверніться в потрібне текстове поле й відкрийте історію. Цей гайд закриється автоматично."};

inline constexpr TextPair kDone{"Done", "Готово"};
inline constexpr TextPair kCheckAutoPaste{"Check Auto-Paste", "Перевірити автовставку"};
inline constexpr TextPair kCheckAgain{"Check Again", "Перевірити знову"};
inline constexpr TextPair kSetUpLater{"Set Up Later", "Налаштую пізніше"};

inline constexpr TextPair kStepsHeading{"Try your first paste", "Спробуйте першу вставку"};
inline constexpr TextPair kSteps{
    "1. Copy text or a photo with Ctrl+C.\n2. Place the cursor in a text field and {}.\n3. Select a clip and {}.\n\n{}",
    "1. Скопіюйте текст або фото через Ctrl+C.\n2. Поставте курсор у потрібне поле й {}.\n3. Виберіть картку та "
    "{}.\n\n{}"};
inline constexpr TextPair kPressShortcut{"press {}", "натисніть {}"};
inline constexpr TextPair kChooseOpenHistory{"choose Open History from the Quillstack menu",
                                             "виберіть «Відкрити історію» у меню Quillstack"};
inline constexpr TextPair kReturnThenPaste{"press Return, then Ctrl+V in the text field",
                                           "натисніть Return, потім Ctrl+V у текстовому полі"};
inline constexpr TextPair kReturnOrDoubleClick{"press Return or double-click the card",
                                               "натисніть Return або двічі клацніть картку"};
inline constexpr TextPair kSearchHint{
    "Type to search. Use the arrow keys to select a clip and Esc to close history.",
    "Для пошуку введіть частину тексту. Стрілки змінюють вибір, Esc закриває історію."};
inline constexpr TextPair kUntilGranted{
    "Until access is granted, Return copies the clip. Press Ctrl+V in a text field to paste.",
    "Поки дозвіл вимкнено, Return копіює запис. Для вставки натисніть Ctrl+V у потрібному полі."};

}  // namespace quill::guide::texts
