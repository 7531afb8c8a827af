#pragma once

#include <string>

#include "core/text.h"
#include "shortcut/binding.h"

// The product's texts that name things of another desktop, in the words of the Linux desktop:
// Ctrl for ⌘ in key hints, the tray for the menu bar, the file manager, the XTest extension
// for the permission to post keys. Every area adds its entries here, in both languages.
namespace quill::app::linux_text {

// Items and messages.
inline constexpr TextPair kShowInFileManager{"Show in File Manager", "Показати у файловому менеджері"};
inline constexpr TextPair kFileGone{"The file has moved or is no longer available in the file manager.",
                                    "Файл переміщено або він більше не доступний у файловому менеджері."};

// The status line's hint when no status text is on show.
inline constexpr TextPair kHintPaused{"Recording is paused · resume in Settings",
                                      "Запис історії призупинено · відновіть у налаштуваннях"};
inline constexpr TextPair kHintClipboardDenied{
    "Clipboard access is off. Allow Quillstack to read the clipboard in the desktop settings.",
    "Доступ до буфера вимкнено. Дозвольте Quillstack читати буфер у налаштуваннях робочого середовища."};
inline constexpr TextPair kHintShortcutUnavailable{
    "Shortcut unavailable · change it in Settings or open history from the tray",
    "Комбінація недоступна · виберіть іншу в налаштуваннях або відкрийте історію із системного лотка"};
inline constexpr TextPair kHintCopyOnly{"Return copy selection  ·  Ctrl+V paste in a text field",
                                        "Return скопіювати вибране  ·  Ctrl+V вставити у потрібному полі"};
inline constexpr TextPair kHintNoAutoPaste{
    "Return copy  ·  Ctrl+V paste  ·  enable auto-paste in the Quillstack setup guide",
    "Return скопіювати  ·  Ctrl+V вставити  ·  дозвіл у меню Quillstack → Початок роботи й автовставка"};
inline constexpr TextPair kHintKeys{"← → select    Return paste    Ctrl+1–9 quick pick    Esc close",
                                    "← → вибір    Return підтвердити    Ctrl+1–9 швидкий вибір    Esc закрити"};

// The settings window.
// The shortcut recorder's refusals, with the desktop's key names.
inline constexpr TextPair kAddModifier{"Add Ctrl, Alt, or Super", "Додайте Ctrl, Alt або Super"};
inline constexpr TextPair kKeepSuperClipboardKeys{"Keep Super+C, Super+X, and Super+V free",
                                                  "Залиште Super+C, Super+X і Super+V вільними"};
inline constexpr TextPair kKeepClipboardKeys{"Keep Ctrl+C, Ctrl+X, and Ctrl+V for the clipboard",
                                             "Залиште Ctrl+C, Ctrl+X і Ctrl+V для буфера"};
inline constexpr TextPair kKeepTerminalClipboardKeys{"Keep Ctrl+Shift+C and Ctrl+Shift+V for the terminals",
                                                     "Залиште Ctrl+Shift+C і Ctrl+Shift+V для терміналів"};
// The global shortcut where the desktop binds the keys: the GlobalShortcuts portal answers
// with how it shows its trigger; sway and older GNOME bind keys only in their own settings.
inline constexpr TextPair kDesktopBoundAs{"The desktop bound it as {}", "Робоче середовище призначило: {}"};
inline constexpr TextPair kWaitingForDesktop{"Waiting for the desktop to bind it…",
                                             "Очікування, поки робоче середовище призначить комбінацію…"};
inline constexpr TextPair kBindInCompositor{
    "This desktop binds global keys only in its own keyboard settings: bind a key there to the command "
    "quillstack, which opens the history.",
    "Це робоче середовище призначає глобальні клавіші лише у власних налаштуваннях клавіатури: призначте там "
    "клавішу команді quillstack, яка відкриває історію."};
inline constexpr TextPair kBindInCompositorLine{
    "This desktop binds global keys only in its own configuration. To open the history, add this line to it:\n{}",
    "Це робоче середовище призначає глобальні клавіші лише у власній конфігурації. Щоб відкривати історію, "
    "додайте до неї рядок:\n{}"};
// The guide's "press {}" where the compositor binds the key.
inline constexpr TextPair kCompositorKey{"the key you bind to quillstack in the desktop’s keyboard settings",
                                         "клавішу, яку ви призначите команді quillstack у налаштуваннях клавіатури"};
inline constexpr TextPair kCompositorKeyLine{"the key you bind with “{}”", "клавішу, яку ви призначите рядком «{}»"};
inline constexpr TextPair kRecognizeNewImages{"Recognize text in new images on this computer",
                                              "Розпізнавати текст нових зображень локально"};
inline constexpr TextPair kSystemDefault{"System default", "Як у системі"};
inline constexpr TextPair kDesktopEntryFilter{"Application entries (*.desktop)", "Записи програм (*.desktop)"};
inline constexpr TextPair kSearchApps{"Search applications", "Пошук програм"};
inline constexpr TextPair kChooseDesktopFile{"Choose a .desktop File…", "Вибрати файл .desktop…"};
inline constexpr TextPair kLoginItemNotInstalled{
    "Launch at login is unavailable: this copy of Quillstack isn’t installed. Start the installed Quillstack from "
    "the application menu.",
    "Автозапуск недоступний: цю копію Quillstack не встановлено. Запустіть встановлений Quillstack із меню програм."};
inline constexpr TextPair kAllowLaunchText{"Allow Quillstack to launch at login in the desktop’s startup settings.",
                                           "Дозвольте Quillstack запускатися в налаштуваннях автозапуску системи."};
inline constexpr TextPair kOpenStartupSettings{"Open Startup Settings", "Відкрити налаштування автозапуску"};
// Importing a Pasty history: no privacy settings stand in the way here, only the files' own
// permissions, and Pasty's folder is one copied over from a Mac.
inline constexpr TextPair kPastyDefaultUnreadable{
    "Quillstack may not read the Pasty history in the usual folder. Choose the Pasty folder, or a copy of it that "
    "you may read.",
    "Quillstack не може прочитати історію Pasty у звичній папці. Виберіть папку Pasty або її копію, яку вам "
    "дозволено читати."};
inline constexpr TextPair kPastyFolderUnreadable{"Can’t Read This Folder", "Не вдається прочитати цю папку"};
inline constexpr TextPair kPastyFolderUnreadableText{
    "Your user may not read this folder or Pasta.sqlite in it. Allow reading in the folder’s permissions in the "
    "file manager, or choose a copy of the folder.",
    "Вашому користувачеві не дозволено читати цю папку або файл Pasta.sqlite у ній. Дозвольте читання в правах "
    "доступу до папки у файловому менеджері або виберіть копію папки."};
inline constexpr TextPair kPastyOfferText{
    "A Pasty history is in your home folder. Quillstack will show the number of clips and spaces and any limits to "
    "increase before importing. You can also import later in History settings.",
    "У вашій домашній папці є історія Pasty. Quillstack покаже кількість карток, просторів і потрібні ліміти перед "
    "імпортом. Ви також можете запустити імпорт пізніше в налаштуваннях історії."};

}  // namespace quill::app::linux_text

namespace quill::app {

// The key's name as the desktop writes it: "V", "F5", "Space" / "Пробіл", "Page Up".
std::string linux_key_label(std::uint16_t key_code);

// A binding as the desktop's shortcut settings show it, modifiers in the fixed order
// Ctrl, Alt, Shift, Super: "Shift+Super+V". The stored binding text stays "shift+meta+KeyV".
std::string display_binding_linux(const shortcut::ShortcutBinding& binding);

}  // namespace quill::app
