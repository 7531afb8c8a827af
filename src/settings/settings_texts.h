/*
 * Holds the wording of the settings window as pairs, English first and Ukrainian second. Code
 * picks a language with get() and puts values into the {} places with fill(). One list of values
 * can fill both languages of a pair, so both need the same number of places in the same order. The
 * constants are inline, so every source file that includes them shares one definition.
 */
#pragma once

#include "core/text.h"

// The texts of the settings window.
namespace quill::settings::texts {

inline constexpr TextPair kWindowTitle{"Quillstack Settings", "Налаштування Quillstack"};
inline constexpr TextPair kGeneralTab{"General", "Загальні"};
inline constexpr TextPair kHistoryTab{"History", "Історія"};
inline constexpr TextPair kPrivacyTab{"Privacy", "Приватність"};
inline constexpr TextPair kPermissionsTab{"Permissions", "Дозволи"};
inline constexpr TextPair kAppearanceTab{"Appearance", "Вигляд"};
inline constexpr TextPair kCancel{"Cancel", "Скасувати"};
inline constexpr TextPair kSave{"Save", "Зберегти"};
inline constexpr TextPair kOk{"OK", "Гаразд"};
// Title of the alert after a failed save; the error's own message goes below it, so the reason
// doesn't belong here.
inline constexpr TextPair kCouldNotSave{"Couldn’t Save Settings", "Не вдалося зберегти налаштування"};

// General tab.
inline constexpr TextPair kLaunchAtLogin{"Launch at login", "Запускати при вході в систему"};
// The ellipsis marks a label that leads to a further step, as in the other labels that carry one.
inline constexpr TextPair kApprovalRequired{"Approval Required…", "Потрібен дозвіл…"};
inline constexpr TextPair kOpenHistory{"Open History", "Відкрити історію"};
// The place opens the sentence, so it takes the shortcut as displayed, without a trailing full
// stop.
inline constexpr TextPair kShortcutUnavailable{"{} is unavailable. Choose another shortcut.",
                                               "{} недоступно. Виберіть іншу комбінацію."};
// The Ukrainian text of kNotNeededCopyOnly quotes the first two words of this label, so change
// them together.
inline constexpr TextPair kCopyOnly{"Only copy the selected clip", "Лише копіювати вибраний запис"};
inline constexpr TextPair kPanelAtBottom{"Show the panel at the bottom of the screen",
                                         "Показувати панель внизу екрана"};

// The shortcut recorder.
inline constexpr TextPair kChangeShortcut{"Change…   {}", "Змінити…   {}"};
// Replaces the button's label while recording, until a binding is accepted, a refusal is shown or
// recording ends.
inline constexpr TextPair kPressShortcut{"Press a shortcut…", "Натисніть комбінацію…"};
// Names Esc as the way out, which matches the key that ShortcutRecorder::handle_key() checks
// first.
inline constexpr TextPair kRecorderTooltip{"Click and press a new shortcut. Esc cancels recording.",
                                           "Натисніть кнопку й нову комбінацію. Esc скасовує запис."};

// History tab.
inline constexpr TextPair kStatistics{"Clips: {} · {} on disk", "Записів: {} · {} на диску"};
// Brings its own separator and spaces, so it can directly follow kStatistics: "Clips: 12 · 3 MiB
// on disk · Oldest: 2 d ago". Trimming the spaces would run the parts together.
inline constexpr TextPair kOldest{" · Oldest: ", " · Найстаріший — "};
// Begins with a space because it follows an age such as "5 min". kJustNow is complete without it.
inline constexpr TextPair kAgo{" ago", " тому"};
// Binary units: 1 MiB is 1024 KiB and 1 GiB is 1024 MiB, so a value has to be divided by 1024 at
// each step to match its label.
inline constexpr TextPair kKib{"{} KiB", "{} КіБ"};
inline constexpr TextPair kMib{"{} MiB", "{} МіБ"};
inline constexpr TextPair kGib{"{} GiB", "{} ГіБ"};
inline constexpr TextPair kJustNow{"just now", "щойно"};
// The abbreviated units read the same after any number, so neither language needs plural forms: "1
// хв", "3 хв", "5 хв".
inline constexpr TextPair kMinutes{"{} min", "{} хв"};
inline constexpr TextPair kHours{"{} hr", "{} год"};
inline constexpr TextPair kDays{"{} d", "{} дн."};
inline constexpr TextPair kNumberOfClips{"Number of clips", "Кількість записів"};
// The unit in the label is the one the number is stored in: the text typed here ends up in
// history_limit_mib with no conversion in read_draft().
inline constexpr TextPair kHistorySize{"History size, MiB", "Обсяг історії, МіБ"};
// Limits a single clip, not the whole history, and is stored in MiB as item_limit_mib.
inline constexpr TextPair kPerClip{"Per clip, MiB", "Одна картка, МіБ"};
// Whole days, stored as retention_days.
inline constexpr TextPair kRetention{"Retention, days", "Зберігати, днів"};
// The messages and the hint below refer to this choice by name, so a new wording here has to be
// carried over to them in both languages.
inline constexpr TextPair kUnlimited{"Unlimited", "Без ліміту"};
// The place comes first, so a control's label can go in front: "Number of clips, exact value".
inline constexpr TextPair kExactValue{"{}, exact value", "{}, точне значення"};
// Quotes the rejected text back to the user. The quotation marks belong to the message and differ
// by language, so the value goes in bare.
inline constexpr TextPair kEnterWholeNumber{"“{}”. Enter a whole number or choose Unlimited.",
                                            "«{}». Введіть ціле число або виберіть «Без ліміту»."};
// Two places in a fixed order: the text typed, then the smallest value allowed. With 3 typed and a
// minimum of 10 it reads “3”. The minimum is 10.
inline constexpr TextPair kBelowMinimum{"“{}”. The minimum is {}. Choose Unlimited to remove the limit.",
                                        "«{}». Найменше значення — {}. Для зняття обмеження виберіть «Без ліміту»."};
inline constexpr TextPair kLimitsHint{"Slide to the right for unlimited. Enter a number for an exact limit.",
                                      "Праворуч — без ліміту. У полі можна ввести своє число."};
inline constexpr TextPair kPauseRecording{"Pause Recording", "Призупинити запис історії"};
inline constexpr TextPair kImportFromPasty{"Import from Pasty…", "Імпортувати з Pasty…"};
// The import menu: "Import from" and the managers by their own names.
inline constexpr TextPair kImportFrom{"Import from", "Імпортувати з"};
// Only adds the ellipsis to a manager's name, which is why both languages are the same.
inline constexpr TextPair kManagerEntry{"{}…", "{}…"};
// Title of the alert when an import from a chosen manager fails, with that manager's name filled
// in.
inline constexpr TextPair kImportFromTitle{"Import from {}", "Імпорт із {}"};
inline constexpr TextPair kChoosePastyFolder{"Choose Pasty Folder…", "Вибрати папку Pasty…"};
// Title of the alert when the plain import or the import from a chosen folder fails. It has no
// place for a name, unlike kImportFromTitle.
inline constexpr TextPair kImportTitle{"Import from Pasty", "Імпорт із Pasty"};

// Privacy tab.
inline constexpr TextPair kIgnoredExplanation{"New clips copied from these apps will be excluded from history.",
                                              "Нові копії з цих програм не потраплятимуть в історію."};
inline constexpr TextPair kIgnoredApps{"Ignored Apps", "Ігноровані програми"};
inline constexpr TextPair kAddApps{"Add Apps…", "Додати програми…"};
inline constexpr TextPair kRemoveFromList{"Remove from List", "Прибрати зі списку"};
inline constexpr TextPair kCouldNotAddApp{"Couldn’t Add App", "Не вдалося додати програму"};
inline constexpr TextPair kNoUsableIdentifier{"The selected app has no usable bundle identifier.",
                                              "Вибрана програма не має придатного ідентифікатора."};
// Tells the user how to go on, as an app can be added again once another is removed.
inline constexpr TextPair kListFull{"The list is full. Remove an app and try again.",
                                    "Список винятків заповнений. Приберіть зайві програми й спробуйте ще раз."};
inline constexpr TextPair kChooseApps{"Choose Apps", "Вибрати програми"};
inline constexpr TextPair kAdd{"Add", "Додати"};
inline constexpr TextPair kPasswordsName{"Passwords", "Паролі"};
inline constexpr TextPair kSeahorseName{"Passwords and Keys", "Паролі й ключі"};

// Permissions tab.
inline constexpr TextPair kCheckAgain{"Check Again", "Перевірити знову"};
inline constexpr TextPair kClipboardRow{"Clipboard access for history", "Читання буфера для історії"};
inline constexpr TextPair kAutoPasteRow{"Auto-paste into the selected field", "Автовставка у вибране поле"};
inline constexpr TextPair kManage{"Manage…", "Налаштувати…"};
// Belongs to the save that also asks for a restart; the saved outcome carries that wish to the
// caller as a flag.
inline constexpr TextPair kSaveAndRestart{"Save and Restart", "Зберегти й перезапустити"};
// Joins two texts into one label, in the order they are passed, which sets apart buttons that
// would otherwise read the same on different rows.
inline constexpr TextPair kButtonForRow{"{} — {}", "{} — {}"};
inline constexpr TextPair kAllPermissions{"All required permissions are available", "Усі потрібні дозволи є"};
inline constexpr TextPair kPermissionsNeedAttention{"Some permissions need attention", "Перевірте дозволи нижче"};
inline constexpr TextPair kRecordingPaused{"History recording is paused", "Запис історії призупинено"};
inline constexpr TextPair kAllowed{"Allowed", "Дозволено"};
// States that the permission doesn't matter in this mode, which is different from its being
// granted or refused.
inline constexpr TextPair kNotNeededCopyOnly{"Not needed in copy-only mode", "Не потрібен у режимі «Лише копіювати»"};
// Separate from kAllowed because the access exists but auto-paste doesn't work until the restart.
inline constexpr TextPair kGrantedRestart{"Access granted. Restart to enable auto-paste.",
                                          "Дозвіл надано. Автовставка запрацює після перезапуску."};
inline constexpr TextPair kLaunchAtLoginOff{"Launch at login is off", "Автозапуск вимкнено"};
inline constexpr TextPair kUnknownStatus{"Unknown system status", "Невідомий системний статус"};

// Appearance tab.
inline constexpr TextPair kAppLanguage{"App language", "Мова програми"};
inline constexpr TextPair kTheme{"Theme", "Тема"};
inline constexpr TextPair kLight{"Light", "Світла"};
inline constexpr TextPair kDark{"Dark", "Темна"};
// The languages are named in their own words, whatever the interface language.
inline constexpr TextPair kUkrainian{"Українська", "Українська"};
// Identical in both languages, like the entry above, so a user who can't read the current language
// still finds their own.
inline constexpr TextPair kEnglish{"English", "English"};
inline constexpr TextPair kRestartOnLanguage{"Quillstack will restart when you change the language.",
                                             "Після зміни мови Quillstack перезапуститься."};

// Launch at login.
inline constexpr TextPair kCouldNotChangeLoginItem{"Couldn’t change the login item. {}",
                                                   "Не вдалося змінити автозапуск. {}"};
// Used when saving failed and the login item may also be left changed, so it says more than
// kCouldNotChangeLoginItem. In both, the place follows a full stop and takes a whole sentence.
inline constexpr TextPair kCouldNotRestoreLoginItem{"Couldn’t save settings or restore the login item. {}",
                                                    "Не вдалося зберегти налаштування або відновити автозапуск. {}"};
// Shown after a successful save when the login item still needs approval, so it asks for a step
// and doesn't report an error.
inline constexpr TextPair kAllowLaunchTitle{"Allow Quillstack to Launch at Login", "Дозвольте автозапуск Quillstack"};
// The second button of that alert. Choosing it closes the alert and leaves the approval for
// another time.
inline constexpr TextPair kLater{"Later", "Пізніше"};

// What the rules below the interface report on this desktop: the X display, the XTest
// extension, the autostart entry.
inline constexpr TextPair kChooseDesktopEntry{"Choose an application’s .desktop file.",
                                              "Виберіть файл програми у форматі .desktop."};
// Same words as kAllowed but a separate constant, so a change to one doesn't reach the other.
inline constexpr TextPair kClipboardAvailable{"Allowed", "Дозволено"};
// Gives the cause and its effect in one line, as kNoXTest does for sending keys.
inline constexpr TextPair kNoDisplay{"No X display to read, so copies aren’t recorded",
                                     "Немає X-дисплея, тож копії не записуються"};
inline constexpr TextPair kNoXTest{"The X server has no XTest, so keys can’t be sent",
                                   "X-сервер не має XTest, тож клавіші не надіслати"};
inline constexpr TextPair kLoginItemNotFound{"Couldn’t find Quillstack’s autostart entry.",
                                             "Не вдалося знайти запис автозапуску Quillstack."};
inline constexpr TextPair kLoginItemUnconfirmed{"The autostart entry didn’t change. Try again.",
                                                "Запис автозапуску не змінився. Спробуйте ще раз."};
// Auto-paste where the desktop asks before a program may type (its RemoteDesktop portal); one
// line each, as the row has room for.
inline constexpr TextPair kConsentAskedOnce{"The desktop asks once, at the first paste",
                                            "Система запитає один раз, під час першої вставки"};
// Differs from kConsentAskedOnce in how long an answer lasts: here the question returns with each
// new session.
inline constexpr TextPair kConsentAskedEachSession{"The desktop asks at the first paste of each session",
                                                   "Система запитує під час першої вставки в сеансі"};
inline constexpr TextPair kConsentAsking{"Waiting for your answer in the desktop’s dialog",
                                         "Очікує на вашу відповідь у вікні системи"};
// Narrower than kAllowed, since this consent ends with the session.
inline constexpr TextPair kConsentGrantedThisSession{"Allowed for this session", "Дозволено на цей сеанс"};
// This text and the next two end alike because the outcome is the same: Return still copies the
// clip but doesn't paste it. Only the cause differs, so keep the endings in step.
inline constexpr TextPair kConsentRefused{"Refused in the desktop’s dialog: Return only copies",
                                          "Відхилено системою: Return лише копіює"};
inline constexpr TextPair kConsentNoAnswer{"The desktop didn’t answer: Return only copies",
                                           "Система не відповіла: Return лише копіює"};
// Here there is no consent to ask for, so the text offers nothing to retry or allow.
inline constexpr TextPair kNoWayToType{"This desktop lets no app send keys: Return only copies",
                                       "Система не дає надсилати клавіші: Return лише копіює"};
inline constexpr TextPair kAwaitingApproval{"Awaiting approval in the desktop’s settings",
                                            "Очікує на підтвердження в налаштуваннях системи"};

}  // namespace quill::settings::texts
