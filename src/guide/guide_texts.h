/*
 * Holds the guide's wording as compile-time pairs, English first and Ukrainian second; a caller
 * takes one language with get(). The longer pairs cover the situations the guide can meet:
 * copy-only mode, auto-paste allowed, no XTest, a desktop that asks for consent, and a desktop
 * that offers no way to type. The short pairs are button labels and the fragments that complete
 * the numbered steps. A {} is a slot filled at run time, so both languages of a pair need the same
 * slots in the same order.
 */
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
// Quotes the checkbox by its label and sends the user to the tray menu, so renaming either one
// means changing both languages here too.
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
// The double newline separates what is missing from what to do about it. It works only as plain
// text: a QLabel that detects tags switches to rich text, where newlines collapse into spaces.
inline constexpr TextPair kApproval{
    "Quillstack pastes by sending Ctrl+V through the X server’s XTest extension, and this display doesn’t offer "
    "it.\n\nStart your desktop session on an X server with XTest (most have it), then open this guide again from "
    "the tray menu. Until then, Quillstack copies the clip and you paste it with Ctrl+V.",
    "Quillstack вставляє, надсилаючи Ctrl+V через розширення XTest X-сервера, а цей дисплей його не має.\n\n"
    "Запустіть сеанс на X-сервері з XTest (більшість його мають), потім знову відкрийте цей гайд із меню в треї. "
    "А доти Quillstack копіює запис, а вставляєте ви його через Ctrl+V."};
// Where the desktop asks before a program may type (its RemoteDesktop portal, GNOME and KDE
// Plasma on Wayland): its dialog stands for the permission.
inline constexpr TextPair kConsentHeading{"Allow Quillstack to type", "Дозвольте Quillstack вводити клавіші"};
// Promises that the desktop remembers the answer, so it is true only where
// DesktopConsent::persists holds.
inline constexpr TextPair kConsentApprovalOnce{
    "Quillstack pastes by typing Ctrl+V through the desktop’s remote-control portal. Allow Quillstack in the dialog "
    "the desktop shows; the keyboard is all it asks for. The desktop remembers your answer.",
    "Quillstack вставляє, вводячи Ctrl+V через портал віддаленого керування системи. Дозвольте Quillstack у вікні, "
    "яке покаже система; потрібна лише клавіатура. Система запам’ятає вашу відповідь."};
// The counterpart for a portal that can't keep the answer. Its first two sentences are the same as
// in kConsentApprovalOnce, so a change to them belongs in both.
inline constexpr TextPair kConsentApprovalEachSession{
    "Quillstack pastes by typing Ctrl+V through the desktop’s remote-control portal. Allow Quillstack in the dialog "
    "the desktop shows; the keyboard is all it asks for. This desktop’s portal can’t keep the answer, so it asks "
    "once in each session, at the first paste.",
    "Quillstack вставляє, вводячи Ctrl+V через портал віддаленого керування системи. Дозвольте Quillstack у вікні, "
    "яке покаже система; потрібна лише клавіатура. Портал цієї системи не зберігає відповідь, тож запитує раз на "
    "сеанс, під час першої вставки."};
inline constexpr TextPair kConsentAsking{"The desktop’s dialog is waiting for your answer.",
                                         "Вікно робочого середовища очікує на вашу відповідь."};
// Names the button by its label: the quoted words must stay equal to kCheckAgain in each language,
// here and in kConsentNoAnswer.
inline constexpr TextPair kConsentRefused{"You refused in the desktop’s dialog. Check Again asks again.",
                                          "Ви відмовили у вікні системи. «Перевірити знову» запитає ще раз."};
inline constexpr TextPair kConsentNoAnswer{"The desktop didn’t answer. Check Again asks again.",
                                           "Система не відповіла. «Перевірити знову» запитає ще раз."};
inline constexpr TextPair kNoWayHeading{"This desktop doesn’t let apps type",
                                        "Ця система не дає програмам вводити клавіші"};
// Unlike the texts above, this one gives the user nothing to allow or switch on: it says that
// copying still works and lists the desktops where auto-paste does.
inline constexpr TextPair kNoWayExplanation{
    "Neither the compositor nor a desktop portal lets Quillstack send Ctrl+V here, so it copies the clip and you "
    "paste it with Ctrl+V.\n\nAuto-paste works on X11, on compositors with a virtual keyboard (sway, Hyprland and "
    "other wlroots compositors), and on GNOME and KDE Plasma through the desktop portal.",
    "Ні композитор, ні портал робочого середовища не дають Quillstack надіслати тут Ctrl+V, тож він копіює запис, "
    "а вставляєте ви його через Ctrl+V.\n\nАвтовставка працює в X11, у композиторах із віртуальною клавіатурою "
    "(sway, Hyprland та інші на wlroots), а також у GNOME і KDE Plasma через портал робочого середовища."};
inline constexpr TextPair kAllowAutoPaste{"Allow Auto-Paste", "Дозволити автовставку"};
inline constexpr TextPair kAccessGranted{
    "Access granted. Return to a text field and open history. This guide will close automatically.",
    "Доступ отримано. Поверніться в потрібне текстове поле й відкрийте історію. Цей гайд закриється автоматично."};

// Button labels have a fixed width to fit in guide_window.cpp, 263 pixels for the main button and
// 142 for Set Up Later, so check a longer translation against those.
inline constexpr TextPair kDone{"Done", "Готово"};
inline constexpr TextPair kCheckAutoPaste{"Check Auto-Paste", "Перевірити автовставку"};
inline constexpr TextPair kCheckAgain{"Check Again", "Перевірити знову"};
inline constexpr TextPair kSetUpLater{"Set Up Later", "Налаштую пізніше"};

inline constexpr TextPair kStepsHeading{"Try your first paste", "Спробуйте першу вставку"};
// Three slots, in order: how to open history, how to use the selected clip, and a closing hint.
// With the shortcut Ctrl+Alt+V, kPressShortcut gives "press Ctrl+Alt+V" and step 2 ends "in a text
// field and press Ctrl+Alt+V." The full stops after the first two slots belong to this text, so
// the fragments for them carry none.
inline constexpr TextPair kSteps{
    "1. Copy text or a photo with Ctrl+C.\n2. Place the cursor in a text field and {}.\n3. Select a clip and {}.\n\n{}",
    "1. Скопіюйте текст або фото через Ctrl+C.\n2. Поставте курсор у потрібне поле й {}.\n3. Виберіть картку та "
    "{}.\n\n{}"};
inline constexpr TextPair kPressShortcut{"press {}", "натисніть {}"};
// Fits the same slot as kPressShortcut but needs no shortcut. Like the other step fragments it
// starts in lower case, because it continues a sentence.
inline constexpr TextPair kChooseOpenHistory{"choose Open History from the Quillstack menu",
                                             "виберіть «Відкрити історію» у меню Quillstack"};
// Step 3 where Return only copies, so the user still has to press Ctrl+V; kReturnOrDoubleClick
// leaves that out.
inline constexpr TextPair kReturnThenPaste{"press Return, then Ctrl+V in the text field",
                                           "натисніть Return, потім Ctrl+V у текстовому полі"};
inline constexpr TextPair kReturnOrDoubleClick{"press Return or double-click the card",
                                               "натисніть Return або двічі клацніть картку"};
// The last slot of kSteps stands alone after a blank line, so this text and kUntilGranted are
// whole sentences with their own full stops.
inline constexpr TextPair kSearchHint{
    "Type to search. Use the arrow keys to select a clip and Esc to close history.",
    "Для пошуку введіть частину тексту. Стрілки змінюють вибір, Esc закриває історію."};
inline constexpr TextPair kUntilGranted{
    "Until access is granted, Return copies the clip. Press Ctrl+V in a text field to paste.",
    "Поки дозвіл вимкнено, Return копіює запис. Для вставки натисніть Ctrl+V у потрібному полі."};

}  // namespace quill::guide::texts
