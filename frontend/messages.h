#pragma once
// The program's texts in both of its languages, in one table below the front
// ends: the window, the page and ivsweep each pick a language and take their
// texts from here. Japanese is the program's own and the default.

#include "fitlanguage.h"

namespace cellsim {

using Language = fit::Language;

// One text in both languages. Texts with parts (a number, a name) are
// written by functions beside their table entries, one sentence per language.
struct Message {
    const char* Japanese;
    const char* English;

    constexpr const char* In(Language language) const { return language == Language::English ? English : Japanese; }
};

// --- Touch, keyboard and announcements ---------------------------------

// The chart menu's item, offered when the menu was opened by touch.
inline constexpr Message UndoZoomMenuText{"ズームを元に戻す", "Undo zoom"};
// What a screen reader hears when a run was cancelled.
inline constexpr Message RunCancelledText{"実行をキャンセルしました。", "The run was cancelled."};
// The heading a screen reader finds at the top of the page.
inline constexpr Message PageHeadingText{"太陽電池のＩ-Ｖ特性", "I-V characteristic of a solar cell"};

} // namespace cellsim
