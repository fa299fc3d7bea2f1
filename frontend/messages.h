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

// ---------------------------------------------------------------------------
// Measured curves and the fit: the chart menu's four items, the reading and
// hold dialogs, the result window and the saved data's measured block. The
// window and the page both take these.
namespace cellsim::measured {

// Chart menu items, after the existing six and a separator.
inline constexpr Message OpenMeasuredCaption{"測定データを開く...", "Open measured data..."};
inline constexpr Message FitCaption{"フィット", "Fit"};
inline constexpr Message CloseMeasuredCaption{"測定データを閉じる", "Close measured data"};
inline constexpr Message ShowAllCaption{"全体を表示", "Show all"};

// The file dialog and its name filters.
inline constexpr Message OpenMeasuredTitle{"測定データを開く", "Open measured data"};
inline constexpr Message TextFilesFilter{"テキスト ファイル (*.txt *.dat)", "Text files (*.txt *.dat)"};
inline constexpr Message CsvFilesFilter{"CSV ファイル (*.csv)", "CSV files (*.csv)"};
inline constexpr Message TsvFilesFilter{"TSV ファイル (*.tsv)", "TSV files (*.tsv)"};
inline constexpr Message AllFilesFilter{"すべてのファイル (*)", "All files (*)"};

// The reading dialog: what the reader assumed, to confirm or change.
inline constexpr Message ReadingTitle{"測定データの読み方", "Reading the measured data"};
inline constexpr Message ReadingIntro{"ファイルに書かれていないことを次のように仮定しました。確かめてください。",
                                      "The file does not say everything; the reader assumed what follows. Please check it."};
inline constexpr Message FirstRowsCaption{"ファイルの最初の行", "The file's first lines"};
inline constexpr Message VoltageColumnCaption{"電圧の列", "Voltage column"};
inline constexpr Message CurrentColumnCaption{"電流の列", "Current column"};
inline constexpr Message VoltageUnitCaption{"電圧の単位", "Voltage unit"};
inline constexpr Message CurrentUnitCaption{"電流の単位", "Current unit"};
inline constexpr Message ConventionCaption{"電流の符号", "Sign of the current"};
inline constexpr Message LoadConvention{"負荷 (発電中の電流が負)", "Load (current negative while delivering power)"};
inline constexpr Message GeneratorConvention{"発電 (発電中の電流が正)", "Generator (current positive while delivering power)"};
inline constexpr Message OkCaption{"OK", "OK"};
inline constexpr Message CancelCaption{"キャンセル", "Cancel"};

// The hold dialog before a fit.
inline constexpr Message HoldTitle{"フィット", "Fit"};
inline constexpr Message HoldIntro{"チェックしたパラメータは入力欄の値に固定し、ほかをフィットします。",
                                   "Checked parameters stay at their field's value; the others are fitted."};
inline constexpr Message FitRunningText{"フィット中です", "Fitting"};

// The result window.
inline constexpr Message FitResultTitle{"フィットの結果", "Fit result"};
inline constexpr Message CopyCaption{"コピー", "Copy"};
inline constexpr Message CloseCaption{"閉じる", "Close"};
inline constexpr Message FileCaption{"ファイル", "File"};
inline constexpr Message NotDetermined{"データから決まりません", "not determined by the data"};
inline constexpr Message AtItsBound{"範囲の端", "at its bound"};
inline constexpr Message AtInfinity{"無限大 (範囲の端)", "at infinity (its bound)"};
inline constexpr Message HeldText{"固定", "held"};
inline constexpr Message GivenText{"指定", "given"};
inline constexpr Message Interval95Caption{"95 % 区間", "95 % interval"};
inline constexpr Message MeasuredColumn{"測定", "measured"};
inline constexpr Message FittedColumn{"フィットしたセル", "fitted cell"};
inline constexpr Message OpenCircuitVoltageName{"開放電圧 Voc", "open-circuit voltage Voc"};
inline constexpr Message ShortCircuitCurrentName{"短絡電流 Isc", "short-circuit current Isc"};
inline constexpr Message MaximumPowerName{"最大出力 Pmax", "maximum power Pmax"};
inline constexpr Message FillFactorName{"曲線因子 FF", "fill factor FF"};
inline constexpr Message SweepFailedText{"フィットしたセルの掃引は失敗しました: ", "The sweep of the fitted cell failed: "};
inline constexpr Message ResidualTitle{"残差 (測定 − フィット)", "Residual (measured − fitted)"};
inline constexpr Message ResidualAxisTitle{"残差 (mA)", "Residual (mA)"};
inline constexpr Message VoltageAxisTitle{"電圧 (V)", "Voltage (V)"};

// Parameter names in the result text, in field order.
inline constexpr Message ParameterNames[7] = {
    {"光電流密度", "photocurrent density"},         {"太陽電池表面積", "cell area"},
    {"逆飽和電流密度", "saturation current density"}, {"シャント抵抗", "shunt resistance"},
    {"直列抵抗", "series resistance"},                  {"ダイオード因子", "diode factor"},
    {"絶対温度", "temperature"},
};

// Legend entries.
inline constexpr Message FittedLegend{"フィット", "fit"};
// "測定: name" / "measured: name": written by MeasuredLegendText.
inline constexpr Message MeasuredLegendPrefix{"測定: ", "measured: "};

} // namespace cellsim::measured

// ---------------------------------------------------------------------------
// Measured curves on the page: what only the web page says about them.
namespace cellsim::pagemessages {

// After a caption in the reading dialog whose value the reader assumed.
inline constexpr Message Assumed{"（仮定）", " (assumed)"};

} // namespace cellsim::pagemessages
