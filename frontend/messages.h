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

// ---- Measured curves on the page

namespace pagemessages {
inline constexpr Message OpenMeasured{"測定データを開く...", "Open measured data..."};
inline constexpr Message Fit{"フィット", "Fit"};
inline constexpr Message CloseMeasured{"測定データを閉じる", "Close measured data"};
inline constexpr Message ShowAll{"全体を表示", "Show all"};
inline constexpr Message ReadingCaption{"測定データの読み方", "Reading the measured data"};
inline constexpr Message ReadingNote{"ファイルに書かれていないことを仮定しました。確かめて、必要なら変えてください。",
                                     "The file did not say everything; the reader assumed the rest. Check it and change it if needed."};
inline constexpr Message FirstRows{"最初の行", "First rows"};
inline constexpr Message VoltageColumn{"電圧の列", "Voltage column"};
inline constexpr Message CurrentColumn{"電流の列", "Current column"};
inline constexpr Message VoltageUnit{"電圧の単位", "Voltage unit"};
inline constexpr Message CurrentUnit{"電流の単位", "Current unit"};
inline constexpr Message Convention{"電流の向き", "Current sign"};
inline constexpr Message LoadConvention{"負荷の向き (発電中 I < 0)", "Load convention (I < 0 while delivering power)"};
inline constexpr Message GeneratorConvention{"発電の向き (発電中 I > 0)", "Generator convention (I > 0 while delivering power)"};
inline constexpr Message Assumed{"（仮定）", " (assumed)"};
inline constexpr Message HoldNote{"チェックしたパラメーターは欄の値のまま固定します。",
                                  "A checked parameter is held at its field's value."};
inline constexpr Message Hold{"固定", "hold"};
inline constexpr Message ResultCaption{"フィットの結果", "Fit result"};
inline constexpr Message Copy{"コピー", "Copy"};
inline constexpr Message Close{"閉じる", "Close"};
inline constexpr Message Residuals{"残差 (測定 − フィット) と電圧", "Residuals (measured − fitted) against voltage"};
inline constexpr Message FittedLegend{"フィットした曲線", "Fitted curve"};
inline constexpr Message Fitting{"フィット中です", "Fitting"};
inline constexpr Message NotDetermined{"データからは決まらない", "not determined by the data"};
inline constexpr Message AtBound{"範囲の端", "at its bound"};
inline constexpr Message Held{"固定", "held"};
inline constexpr Message Points{"点の数", "Points"};
inline constexpr Message MeasuredFigures{"測定曲線", "Measured curve"};
inline constexpr Message FittedFigures{"フィットしたセル", "Fitted cell"};
} // namespace pagemessages

} // namespace cellsim
