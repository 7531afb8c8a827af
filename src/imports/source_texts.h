/*
 * Message pairs, English first and Ukrainian second, for failures while importing a clipboard
 * history. The two general ones carry a {} that is filled with the manager's name; the others
 * already name their manager and are complete sentences. Both halves of a pair must keep the same
 * placeholders and file names.
 */
#pragma once

#include "core/text.h"

// What the readers of the Linux clipboard managers' histories say when they cannot read one.
namespace quill::imports::texts {

// StagedFolder::open uses this both when the path cannot be resolved and when the walk to it
// fails; the cause is attached as a nested error.
inline constexpr TextPair kCannotOpenFolder{"Couldn’t open the {} history folder.",
                                            "Не вдалося відкрити папку історії {}."};
// Covers a stage that could not be made as well as a file that could not be copied into it.
inline constexpr TextPair kCannotCopy{"Couldn’t copy the {} history for reading.",
                                      "Не вдалося скопіювати історію {} для читання."};

// The asterisk is shown to the user as it stands; only {} is a placeholder.
inline constexpr TextPair kNoCopyqTabs{"No CopyQ tab files (copyq_tab_*.dat) are in this folder.",
                                       "У цій папці немає файлів вкладок CopyQ (copyq_tab_*.dat)."};
inline constexpr TextPair kNotCopyqTab{"This is not a CopyQ tab file.", "Це не файл вкладки CopyQ."};

inline constexpr TextPair kNoGpasteHistory{"No GPaste history (history.xml) is in this folder.",
                                           "У цій папці немає історії GPaste (history.xml)."};
inline constexpr TextPair kNotGpasteHistory{"This is not a GPaste history file.", "Це не файл історії GPaste."};

inline constexpr TextPair kNoKlipperHistory{"No Klipper history (history2.lst) is in this folder.",
                                            "У цій папці немає історії Klipper (history2.lst)."};
inline constexpr TextPair kNotKlipperHistory{"This is not a Klipper history file.", "Це не файл історії Klipper."};

// ClipIt and Parcellite both keep a file called "history", so the name of the manager is what
// tells these messages apart.
inline constexpr TextPair kNoClipitHistory{"No ClipIt history (history) is in this folder.",
                                           "У цій папці немає історії ClipIt (history)."};
inline constexpr TextPair kNotClipitHistory{"This is not a ClipIt history file.", "Це не файл історії ClipIt."};
inline constexpr TextPair kNoParcelliteHistory{"No Parcellite history (history) is in this folder.",
                                               "У цій папці немає історії Parcellite (history)."};
inline constexpr TextPair kNotParcelliteHistory{"This is not a Parcellite history file.",
                                                "Це не файл історії Parcellite."};

inline constexpr TextPair kNoClipmanHistory{"No Clipman history (textsrc) is in this folder.",
                                            "У цій папці немає історії Clipman (textsrc)."};
inline constexpr TextPair kNotClipmanHistory{"This is not a Clipman history file.", "Це не файл історії Clipman."};

}  // namespace quill::imports::texts
