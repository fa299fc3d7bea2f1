#pragma once
// The program's texts in both of its languages, in one table below the front
// ends: the window, the page and ivsweep each pick a language and take their
// texts from here. Japanese is the program's own and the default.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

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

// "ja" or "en", and back: anything but "en" (any case) reads as Japanese.
const char* LanguageCode(Language language);
Language LanguageFromCode(std::string_view code);

// ---- The window and the page: fields, chart, menu, boxes

// What the window shows for an input field: the caption on its button, the
// unit label beside the field (empty for none), and the field's full name
// with its unit, which names the field for screen readers and, in English,
// where the caption is a short form, is its tooltip.
struct FieldMessages {
    Message Caption;
    Message UnitLabel;
    Message FullName;
    Message Name; // without the unit, for the saved data's keys
};

// The seven input fields in field order.
inline constexpr FieldMessages ParameterFieldMessages[] = {
    {{"光電流密度", "Jph"}, {"mＡ/ｃｍ2", "mA/cm2"}, {"光電流密度 (mA/cm2)", "Photocurrent density (mA/cm2)"}, {"光電流密度", "Photocurrent density"}},
    {{"太陽電池表面積", "Area"}, {"ｃｍ2", "cm2"}, {"太陽電池表面積 (cm2)", "Cell area (cm2)"}, {"太陽電池表面積", "Cell area"}},
    {{"逆飽和電流密度", "J0"}, {"Ａ/ｃｍ2", "A/cm2"}, {"逆飽和電流密度 (A/cm2)", "Saturation current density (A/cm2)"}, {"逆飽和電流密度", "Saturation current density"}},
    {{"Rsh", "Rsh"}, {"ｋΩ", "kΩ"}, {"Rsh (kΩ)", "Shunt resistance (kΩ)"}, {"Rsh", "Shunt resistance"}},
    {{"Ｒｓ", "Rs"}, {"Ω", "Ω"}, {"Ｒｓ (Ω)", "Series resistance (Ω)"}, {"Ｒｓ", "Series resistance"}},
    {{"ダイオード因子", "n"}, {"", ""}, {"ダイオード因子", "Diode factor"}, {"ダイオード因子", "Diode factor"}},
    {{"絶対温度", "T"}, {"Ｋ", "K"}, {"絶対温度 (K)", "Absolute temperature (K)"}, {"絶対温度", "Absolute temperature"}},
};

// The five result fields in field order.
inline constexpr FieldMessages FigureFieldMessages[] = {
    {{"Ｖｏｃ", "Voc"}, {"Ｖ", "V"}, {"Ｖｏｃ (V)", "Open-circuit voltage (V)"}, {"Ｖｏｃ", "Open-circuit voltage"}},
    {{"Ｉｓｃ", "Isc"}, {"ｍＡ", "mA"}, {"Ｉｓｃ (mA)", "Short-circuit current (mA)"}, {"Ｉｓｃ", "Short-circuit current"}},
    {{"Ｐｍａｘ", "Pmax"}, {"ｍＷ", "mW"}, {"Ｐｍａｘ (mW)", "Maximum power (mW)"}, {"Ｐｍａｘ", "Maximum power"}},
    {{"Ｆ．Ｆ．", "FF"}, {"", ""}, {"Ｆ．Ｆ．", "Fill factor"}, {"Ｆ．Ｆ．", "Fill factor"}},
    {{"変換効率", "Eff"}, {"％", "%"}, {"変換効率 (%)", "Efficiency (%)"}, {"変換効率", "Efficiency"}},
};

// The chart.
inline constexpr Message ChartTitle{"太陽電池のＩ-Ｖ特性", "I-V characteristic of the solar cell"};
inline constexpr Message VoltageAxisTitle{"電圧", "Voltage"};
inline constexpr Message CurrentAxisTitle{"電流", "Current"};
inline constexpr Message PowerAxisTitle{"電力 (mW)", "Power (mW)"};
// The legend's name of the area (the other parameters go by their symbols).
inline constexpr Message AreaLegendName{"面積", "Area"};

// The chart's description for screen readers: its axes, the runs and points
// it shows, the modes in force, and the measured curve's points (their
// number and file) and the fitted curve when they are shown.
std::string ChartDescription(std::size_t runs, std::size_t points, bool compare, bool power, Language language,
                             std::size_t measuredPoints = 0, std::string_view measuredName = {},
                             bool fitted = false);

// The chart's context menu, in menu order, and its name.
inline constexpr Message ChartMenuName{"グラフ", "Chart"};
inline constexpr Message ClearChartItem{"グラフを消去", "Clear chart"};
inline constexpr Message CompareRunsItem{"実行ごとに別の曲線", "A curve for each run"};
inline constexpr Message ShowPowerItem{"出力電力を表示", "Show output power"};
inline constexpr Message CopyImageItem{"画像をコピー", "Copy image"};
inline constexpr Message SaveImageItem{"画像を保存...", "Save image..."};
inline constexpr Message SaveDataItem{"データを保存...", "Save data..."};
// The last item switches to the other language, so it is written in the
// language it offers' reader's terms: no Japanese in English mode.
inline constexpr Message LanguageItem{"English で表示", "Show in Japanese"};

// The save dialogs: their captions and file-type filters.
inline constexpr Message SaveImageCaption{"画像を保存", "Save image"};
inline constexpr Message SaveDataCaption{"データを保存", "Save data"};
inline constexpr Message PngFilter{"PNG 画像 (*.png)", "PNG image (*.png)"};
inline constexpr Message SvgFilter{"SVG 画像 (*.svg)", "SVG image (*.svg)"};
inline constexpr Message CsvFilter{"CSV ファイル (*.csv)", "CSV file (*.csv)"};

// "ファイル「name」を保存できませんでした: reason".
std::string SaveFailedText(std::string_view fileName, std::string_view reason, Language language);
// The page's image copy and save failures; reason is the browser's.
inline constexpr Message CopyImageFailed{"画像をクリップボードにコピーできませんでした: ",
                                         "Could not copy the image to the clipboard: "};
inline constexpr Message CopyImageUnsupported{"このブラウザーでは画像をコピーできません",
                                              "This browser cannot copy images"};
inline constexpr Message SaveImageFailed{"画像を保存できませんでした: ", "Could not save the image: "};

// The progress box of a long run.
inline constexpr Message ProgressMessage{"計算中です", "Calculating"};
inline constexpr Message ProgressCancel{"キャンセル", "Cancel"};
// "電圧: 0.1230 V" with the voltage as written; "点の数: 123".
std::string ProgressVoltageText(std::string_view voltageText, Language language);
std::string ProgressPointsText(std::uint64_t points, Language language);

// ---- Errors

// An error object that carries no message of its own.
inline constexpr Message UnknownError{"不明なエラー", "Unknown error"};

// The text of an error in a language, before the box's "." rule, made from
// what the error is: its class name ("EConvertError", empty for an error
// from outside the model) and its own message, the model's Japanese text, of
// which the parts (the quoted field text, the voltage) are taken. In
// Japanese it is the message itself; a message the model did not write (an
// error from outside the model, or one a front end made in its language) is
// kept as it is in both.
std::string ErrorText(std::string_view className, const std::string& message, Language language);
// The same for a caught error; the fit's and the measured-curve reader's
// errors (fit::EFitError, fit::EMeasuredCurveError) give their own Text in
// the language, which their class name and message alone cannot.
std::string ErrorText(const std::exception& error, Language language);

// What a saved run without figures says of its end: the run was cancelled,
// or ended with an error (its class name, and its text in the language):
// "エラーで終了しました (EInvalidOp): 不正な浮動小数点数演算命令。指標はありません".
std::string RunEndText(bool cancelled, std::string_view className, const std::string& message, Language language);
inline constexpr Message RunEndKey{"end (終了)", "end"};

// ---- The sections of other features follow, each under a heading naming it.

// --- Touch, keyboard and announcements ---------------------------------

// The chart menu's item, offered when the menu was opened by touch.
inline constexpr Message UndoZoomMenuText{"ズームを元に戻す", "Undo zoom"};
// What a screen reader hears when a run was cancelled.
inline constexpr Message RunCancelledText{"実行をキャンセルしました。", "The run was cancelled."};
// The heading a screen reader finds at the top of the page.
inline constexpr Message PageHeadingText{"太陽電池のＩ-Ｖ特性", "I-V characteristic of a solar cell"};

// --- The command-line programs: usage errors ------------------------------

// The programs' --help texts; a script reads the defaults from the English
// one (--help --lang en), whose "(default 10)" stays as it is.
inline constexpr Message IvsweepHelp{
    "使い方: ivsweep [オプション]\n"
    "一ダイオードモデルの太陽電池の I-V 掃引を 1 回行い、性能指標を表示します。\n"
    "パラメータはウィンドウの入力欄に入力するテキストで、単位も入力欄と同じです:\n"
    "  --photocurrent-density, --jph TEXT        [mA/cm2]  (既定 10)\n"
    "  --area TEXT                               [cm2]     (既定 0.5)\n"
    "  --saturation-current-density, --j0 TEXT   [A/cm2]   (既定 1e-13)\n"
    "  --shunt-resistance, --rsh TEXT            [kOhm]    (既定 50)\n"
    "  --series-resistance, --rs TEXT            [Ohm]     (既定 10)\n"
    "  --diode-factor, --n TEXT                            (既定 1)\n"
    "  --temperature, --t TEXT                   [K]       (既定 300)\n"
    "  --decimal-separator C    入力と出力のテキストの小数点 (1 文字。既定: 入力は\n"
    "                           ロケールによらず \".\"、出力はロケールの小数点)\n"
    "  --format table|csv|json  出力の形式 (既定 table)\n"
    "  --literal                電流を 1 刻みずつ走査します (遅い。比較用)\n"
    "  --lang ja|en             メッセージの言語 (既定 ja)\n"
    "  --help                   この説明\n"
    "  --version                プログラムの名前と版\n"
    "終了状態: 0 完了、1 実行に失敗 (メッセージは標準エラー出力)、2 使い方の誤り、\n"
    "130 Ctrl-C で中断 (--format json ではそれまでの点を出力)。\n",
    "usage: ivsweep [options]\n"
    "Runs one I-V sweep of the one-diode solar cell model and prints the figures of merit.\n"
    "Field values are texts as typed in the window, in the window's units:\n"
    "  --photocurrent-density, --jph TEXT        [mA/cm2]  (default 10)\n"
    "  --area TEXT                               [cm2]     (default 0.5)\n"
    "  --saturation-current-density, --j0 TEXT   [A/cm2]   (default 1e-13)\n"
    "  --shunt-resistance, --rsh TEXT            [kOhm]    (default 50)\n"
    "  --series-resistance, --rs TEXT            [Ohm]     (default 10)\n"
    "  --diode-factor, --n TEXT                            (default 1)\n"
    "  --temperature, --t TEXT                   [K]       (default 300)\n"
    "  --decimal-separator C    one character, of the texts given and printed (default:\n"
    "                           \".\" in the texts given, whatever the locale; the\n"
    "                           locale's, else \".\", in the texts printed)\n"
    "  --format table|csv|json  output (default table)\n"
    "  --literal                scan one current step at a time (slow; for comparison)\n"
    "  --lang ja|en             the language of the run's messages (default ja)\n"
    "  --help                   this text\n"
    "  --version                the program's name and version\n"
    "Exit status: 0 done, 1 the run failed (message on stderr), 2 bad usage,\n"
    "130 interrupted by Ctrl-C (with --format json, the points so far are printed).\n"};
inline constexpr Message IvfitHelp{
    "使い方: ivfit FILE [オプション]\n"
    "      ivfit FILE... | FOLDER... [オプション]   (複数の曲線)\n"
    "測定した I-V 曲線 (FILE。- は標準入力) に一ダイオードモデルをフィットし、\n"
    "パラメータをウィンドウの入力欄に入力するテキストとして表示します。\n"
    "  --area TEXT            太陽電池表面積 [cm2]。フィットしません (既定 0.5)\n"
    "  --temperature TEXT     絶対温度 [K]。フィットしません (既定 300)\n"
    "  --irradiance MW_CM2    測定時の照射強度 [mW/cm2]。測定と連続解の変換効率に\n"
    "                         使います (既定 100)\n"
    "  --hold FIELD=TEXT      パラメータをテキストの値に固定します。例 --hold n=1、\n"
    "                         --hold Rs=0。FIELD は表の記号 (Jph、J0、Rsh、Rs、n)\n"
    "                         または ivsweep の長い名前 (series-resistance)。\n"
    "                         大文字と小文字は区別しません\n"
    "  --columns V,I          電圧と電流の列の番号 (1 から)\n"
    "  --voltage-unit U       V または mV\n"
    "  --current-unit U       A、mA、uA、nA、pA、A/cm2、mA/cm2、uA/cm2、A/m2、mA/m2\n"
    "  --block K              ファイルの K 番目のブロックを読みます (1 から。JSON の\n"
    "                         reading.blocks に一覧)。既定は最も長いブロック\n"
    "  --objective current|log|relative  最小にする量: 電流の差 (既定)、電流の対数\n"
    "                         の差 (暗電流の曲線の既定)、電流の相対差\n"
    "  --current-floor A      log と relative の電流の下限 [A]。指定しなければファイルの\n"
    "                         最も細かい電流刻みの 10 倍。log はこれ未満の点を除きます\n"
    "  --sigma-column K       電流の標準偏差の列 (1 から。電流の列と同じ単位)。\n"
    "                         重み付き最小二乗法、区間は χ² から\n"
    "  --voltage-range MIN:MAX  この電圧 [V] の範囲の点だけをフィットします\n"
    "                         (どちらかは空でもよい。例 --voltage-range :0.6)\n"
    "  --intervals linear|profile  95 % 区間: ヤコビアンからの線形近似 (既定) または\n"
    "                         プロファイル尤度 (他のパラメータをフィットし直した\n"
    "                         残差の二乗和が F 分位点以内の範囲)\n"
    "  --strict               読み取りで仮定が必要なときはフィットしません\n"
    "                         (終了状態 1。決めるオプションを示します)\n"
    "  --convention load|generator   電流の符号 (load: 発電中 I < 0)\n"
    "  --delimiter C          , ; tab space のいずれか (既定: ファイルから判定)\n"
    "  --decimal-comma        ファイルの数値の小数点はコンマ\n"
    "  --decimal-separator C  入力と出力のテキストの小数点 (既定: 入力はロケールに\n"
    "                         よらず \".\"、出力はロケールの小数点)\n"
    "  --format table|json|csv  出力の形式 (既定 table)。複数の曲線では既定は csv\n"
    "  --lang ja|en           テキストの言語 (既定 ja)\n"
    "複数の曲線 (二つ以上の FILE、フォルダ、または --batch): 各ファイルのすべての\n"
    "ブロックを 1 行ずつ、入力の順に出力します (csv は 1 曲線 1 行の表、json は\n"
    "1 曲線 1 行の JSON)。\n"
    "  --batch                ファイルが一つでも複数の曲線として扱います\n"
    "  --recursive            フォルダの下のフォルダも読みます\n"
    "  --jobs N               同時にフィットする数 (既定: プロセッサの数)\n"
    "  --conditions FILE      ファイルごとの条件 (CSV: file,area_cm2,temperature_K\n"
    "                         [,irradiance_mW_cm2])\n"
    "  --summary FILE         グループごとの集計 (個数、最小、四分位、中央値、最大)\n"
    "                         を CSV で書きます\n"
    "  --group REGEX          ファイル名の最初の括弧の部分でグループに分けます\n"
    "  --help, --version\n"
    "終了状態: 0 完了、1 ファイルを読めないかフィットできない (メッセージは標準\n"
    "エラー出力。複数の曲線ではその曲線の行に error)、2 使い方の誤り、\n"
    "130 Ctrl-C で中断。\n",
    "usage: ivfit FILE [options]\n"
    "       ivfit FILE... | FOLDER... [options]   (many curves)\n"
    "Fits the one-diode solar cell model to a measured I-V curve (FILE, or - for\n"
    "standard input) and prints the parameters as texts to type into the window.\n"
    "  --area TEXT            cell area [cm2], never fitted (default 0.5)\n"
    "  --temperature TEXT     temperature [K], never fitted (default 300)\n"
    "  --irradiance MW_CM2    the light's power density the curve was measured\n"
    "                         under [mW/cm2], for the measured and the continuous\n"
    "                         efficiency (default 100)\n"
    "  --hold FIELD=TEXT      hold a parameter at a field text, e.g. --hold n=1,\n"
    "                         --hold Rs=0; FIELD is the table's symbol (Jph, J0,\n"
    "                         Rsh, Rs or n) or a long name as ivsweep takes it\n"
    "                         (series-resistance), in any case\n"
    "  --columns V,I          1-based numbers of the voltage and the current column\n"
    "  --voltage-unit U       V or mV\n"
    "  --current-unit U       A, mA, uA, nA, pA, A/cm2, mA/cm2, uA/cm2, A/m2 or mA/m2\n"
    "  --block K              read the file's block K (1-based; JSON reading.blocks\n"
    "                         lists them); default the longest\n"
    "  --objective current|log|relative  what the fit minimises: the current's\n"
    "                         differences (default), its logarithm's (the default\n"
    "                         for a dark curve) or the relative differences\n"
    "  --current-floor A      current floor of log and relative [A]; without it ten\n"
    "                         times the file's finest current step; log leaves\n"
    "                         out the points below it\n"
    "  --sigma-column K       column of the current's standard deviations (1-based,\n"
    "                         the current column's unit): weighted least squares,\n"
    "                         intervals from chi-square\n"
    "  --voltage-range MIN:MAX  fit only the points in this voltage range [V]\n"
    "                         (either side may be empty, e.g. --voltage-range :0.6)\n"
    "  --intervals linear|profile  95 % intervals: linearised (default) or profile\n"
    "                         likelihood (where the sum of squares, the others\n"
    "                         re-fitted, stays within the F-quantile)\n"
    "  --strict               refuse to fit on anything the reader had to assume\n"
    "                         (exit 1, naming the options that settle it)\n"
    "  --convention load|generator   sign of the current (load: I < 0 delivers power)\n"
    "  --delimiter C          , ; tab or space (default: found from the file)\n"
    "  --decimal-comma        the file's numbers have a decimal comma\n"
    "  --decimal-separator C  of the field texts given and printed (default: \".\" in\n"
    "                         those given, whatever the locale; the locale's, else\n"
    "                         \".\", in those printed)\n"
    "  --format table|json|csv  output (default table); csv for many curves\n"
    "  --lang ja|en           language of the texts (default ja)\n"
    "Many curves (more than one FILE, a FOLDER, or --batch): every block of every\n"
    "file, a row each, in input order (csv: a table of a row per curve; json: a\n"
    "JSON document per line).\n"
    "  --batch                many curves even from one file\n"
    "  --recursive            a folder's folders too\n"
    "  --jobs N               fits at once (default: the number of processors)\n"
    "  --conditions FILE      conditions per file (CSV: file,area_cm2,temperature_K\n"
    "                         [,irradiance_mW_cm2])\n"
    "  --summary FILE         writes per group the count, minimum, quartiles, median\n"
    "                         and maximum of each figure and parameter as CSV\n"
    "  --group REGEX          groups by the first capture group of the file name\n"
    "  --help, --version\n"
    "Exit status: 0 done, 1 the file could not be read or fitted (message on\n"
    "stderr; with many curves: any curve's row says error), 2 bad usage,\n"
    "130 interrupted by Ctrl-C.\n"};

// ivfit's words for the objective: its name after "objective", the floor
// and the cost; the note on a dark curve fitted on the logarithm.
inline constexpr Message ObjectiveCaption{"最小にする量", "objective"};
inline constexpr Message ObjectiveNames[3] = {
    {"電流の差", "current"}, {"電流の対数の差", "log of the current"}, {"電流の相対差", "relative current"}};
inline constexpr Message WeightedCaption{"（標準偏差で重み付け）", " (weighted by the standard deviations)"};
inline constexpr Message CurrentFloorCaption{"電流の下限", "current floor"};
inline constexpr Message CostCaption{"残差の二乗和", "sum of squares"};
// Between the items of a list on one line.
inline constexpr Message ListSeparator{"、", ", "};
// The notes on the intervals, before the parameters' symbols: a parameter
// on a bound or at infinity (the intervals hold only with it there), and a
// profile interval open on a side (its search reached the end of the range).
inline constexpr Message IntervalsConditionalNote{"区間は次のパラメータが境界または無限大にあるという条件付きです: ",
                                                  "the intervals are conditional on these parameters at their bound or "
                                                  "at infinity: "};
inline constexpr Message IntervalOpenNote{"プロファイル区間の片側が探索範囲の端まで開いています: ",
                                          "a profile interval stays open up to the end of the search range: "};
// ivfit's caption of the intervals' kind.
inline constexpr Message ProfileIntervalsCaption{"95 % 区間: プロファイル尤度", "95 % intervals: profile likelihood"};
inline constexpr Message ObjectiveLogDarkNote{
    "暗電流の曲線なので、電流の対数の差を最小にしました (--objective current で電流の差)",
    "a dark curve: the fit minimised the differences of the current's logarithm (--objective current for the "
    "current's)"};

// A usage error is two lines: "PROGRAM: reason" and this hint.
std::string UsageHintText(std::string_view program, Language language);
// "unknown option: --fast".
std::string UnknownOptionText(std::string_view argument, Language language);
// "missing value for --area".
std::string MissingValueText(std::string_view option, Language language);
// "unexpected argument: 10" (ivsweep takes no file).
std::string UnexpectedArgumentText(std::string_view argument, Language language);
inline constexpr Message NoFileGiven{"ファイルが指定されていません", "no file given"};
// What an option takes, for "--format takes table, csv or json: xml".
inline constexpr Message FormatValues{"table、csv、json のいずれか", "table, csv or json"};
inline constexpr Message LanguageValues{"ja か en", "ja or en"};
inline constexpr Message DecimalSeparatorValues{"数字、符号、指数の文字、空白以外の ASCII 文字 1 つ",
                                                "one ASCII character that is not a digit, a sign, an exponent letter "
                                                "or a blank"};
inline constexpr Message HoldValues{"FIELD=TEXT (FIELD は Jph、J0、Rsh、Rs、n またはその長い名前)",
                                    "FIELD=TEXT with FIELD one of Jph, J0, Rsh, Rs, n or their long names"};
inline constexpr Message ColumnsValues{"1 から始まる異なる二つの列番号 (V,I の形)",
                                       "two different column numbers from 1, as V,I"};
inline constexpr Message VoltageUnitValues{"V か mV", "V or mV"};
inline constexpr Message CurrentUnitValues{"A、mA、uA、nA、pA、A/cm2、mA/cm2、uA/cm2、A/m2、mA/m2 のいずれか",
                                           "A, mA, uA, nA, pA, A/cm2, mA/cm2, uA/cm2, A/m2 or mA/m2"};
inline constexpr Message BlockValues{"1 から始まるブロック番号", "a block number from 1"};
inline constexpr Message IrradianceValues{"0 より大きい有限の数 (mW/cm2)", "a number above 0 and finite (mW/cm2)"};
inline constexpr Message ConventionValues{"load か generator", "load or generator"};
inline constexpr Message DelimiterValues{", ; tab space のいずれか", ", ; tab or space"};
inline constexpr Message IntervalsValues{"linear、profile のいずれか", "linear or profile"};
inline constexpr Message ObjectiveValues{"current、log、relative のいずれか", "current, log or relative"};
inline constexpr Message CurrentFloorValues{"0 より大きい有限の電流 [A]", "a finite current above 0 [A]"};
inline constexpr Message SigmaColumnValues{"電圧と電流の列以外の 1 から始まる列番号",
                                           "a column number from 1 other than the voltage's and the current's"};
inline constexpr Message JobsValues{"1 から始まるジョブの数", "a number of jobs from 1"};
inline constexpr Message GroupValues{"正規表現 (ECMAScript)", "a regular expression (ECMAScript)"};
inline constexpr Message BlockInBatchText{
    "複数の曲線のフィットではファイルのすべてのブロックを読みます。--block は使えません",
    "a batch reads every block of every file: --block does not apply"};
// A batch's words on standard error and in its rows.
// "ivfit: 12/40 files, 3.2 files/s, about 9 s left" (a terminal's progress line).
std::string BatchProgressText(std::size_t done, std::size_t total, double perSecond, double secondsLeft,
                              Language language);
// "ivfit: 3 of 40 curves were not fitted (status error)".
std::string BatchFailedText(std::size_t failed, std::size_t total, Language language);
// A row's message: the conditions file has no line for the file.
std::string NoConditionsText(std::string_view conditionsFile, Language language);
// A conditions file that cannot be read as file,area_cm2,temperature_K[,
// irradiance_mW_cm2]: the line (1-based; 0 for the file as a whole) and why.
std::string ConditionsFileText(std::string_view conditionsFile, std::size_t line, std::string_view reason,
                               Language language);
inline constexpr Message ConditionsHeaderReason{
    "見出しは file,area_cm2,temperature_K[,irradiance_mW_cm2] です",
    "its header is file,area_cm2,temperature_K[,irradiance_mW_cm2]"};
inline constexpr Message ConditionsValueReason{"面積、温度、照射強度は 0 より大きい有限の数です",
                                               "area, temperature and irradiance are finite numbers above 0"};
inline constexpr Message ConditionsTwiceReason{"同じファイルが二度あります", "the same file is there twice"};
inline constexpr Message SummaryWriteReason{"集計を書けません", "cannot write the summary"};
// The batch table of the window and the page: several measured files
// opened at once, a row per curve.
inline constexpr Message BatchTableTitle{"複数の曲線のフィット", "Fits of many curves"};
inline constexpr Message SaveTableCaption{"表を保存...", "Save table..."};
inline constexpr Message SaveTableTitle{"表を保存", "Save table"};
inline constexpr Message BatchGroupCaption{"グループ (ファイル名の正規表現):", "Group (regular expression on the file name):"};
inline constexpr Message BatchGroupError{"グループの正規表現が正しくありません", "The group's regular expression is not valid"};
inline constexpr Message BatchAllGroup{"(すべて)", "(all)"};
inline constexpr Message BatchRowsCaption{"曲線", "Curves"};
inline constexpr Message BoxPlotsCaption{"箱ひげ図", "Box plots"};
inline constexpr Message BoxPlotVoc{"Voc [V]", "Voc [V]"};
inline constexpr Message BoxPlotJsc{"Jsc [mA/cm²]", "Jsc [mA/cm²]"};
inline constexpr Message BoxPlotFillFactor{"FF", "FF"};
inline constexpr Message BoxPlotEfficiency{"効率 [%]", "Efficiency [%]"};
// The box plots in words (screen readers): a plot without values, and one
// group's five numbers, the numbers already as text.
inline constexpr Message BoxPlotNoValues{"値なし", "no values"};
std::string BoxGroupDescription(std::string_view name, std::size_t count, std::string_view median,
                                std::string_view lowerQuartile, std::string_view upperQuartile,
                                std::string_view minimum, std::string_view maximum, Language language);
inline constexpr Message BatchStatusOk{"ok", "ok"};
inline constexpr Message BatchStatusError{"エラー", "error"};
inline constexpr Message BatchCloseCaption{"閉じる", "Close"};
// "12/40 ファイル…" without the program's name: the window's and the page's
// progress line (BatchProgressText's words).
std::string BatchProgressLine(std::size_t done, std::size_t total, double perSecond, double secondsLeft,
                              Language language);
// "40 本の曲線、3 本はフィットできませんでした" / "40 curves, 3 not fitted": the
// table's status line.
std::string BatchCountText(std::size_t curves, std::size_t failed, Language language);
inline constexpr Message VoltageRangeValues{"MIN:MAX の形の電圧 [V] (どちらかは空でもよく、MIN ≤ MAX)",
                                            "voltages [V] as MIN:MAX (either side may be empty; MIN ≤ MAX)"};
// "--format takes table, csv or json: xml" / "--format には table、csv、json
// のいずれかを指定します: xml".
std::string OptionTakesText(std::string_view option, const Message& values, std::string_view given,
                            Language language);
// "--hold given twice for n".
std::string HoldTwiceText(std::string_view field, Language language);
inline constexpr Message NeverFittedText{"面積と温度はフィットしません。--area と --temperature で指定してください",
                                         "the area and the temperature are never fitted; give them with --area and "
                                         "--temperature"};
// "--hold n=abc: not a number".
std::string NotANumberOptionText(std::string_view optionText, Language language);
// Why a field's value cannot be the fit's input, in field order: after
// "--area 0: ".
inline constexpr Message ImpossibleInputReasons[7] = {
    {"光電流密度は有限の値でなければなりません", "the photocurrent density must be finite"},
    {"面積は 0 より大きい有限の値でなければなりません", "the area must be above 0 and finite"},
    {"逆飽和電流密度は 1e-40 A/cm2 以上の有限の値でなければなりません",
     "the saturation current density must be at least 1e-40 A/cm2 and finite"},
    {"シャント抵抗は 0 より大きくなければなりません", "the shunt resistance must be above 0"},
    {"直列抵抗は 0 以上の有限の値でなければなりません", "the series resistance must be 0 or above and finite"},
    {"ダイオード因子は 0.3 から 10 まででなければなりません", "the diode factor must lie between 0.3 and 10"},
    {"温度は 0 K より大きい有限の値でなければなりません", "the temperature must be above 0 K and finite"},
};
// ivfit's table ends with the model's constants, on which the fitted n
// depends: "constants: q = 1.602e-19 C, k = 1.381e-23 J/K (the model's)".
std::string ModelConstantsText(Language language);
// ivfit's table opens with the file ("file: iv.csv (block \"2\")",
// "ファイル: iv.csv（ブロック「2」）", no block part when the block is empty)
// and how it was read ("26 points, columns 1 and 2, V and mA, generator
// convention").
std::string FitTableFileText(std::string_view file, std::string_view block, Language language);
std::string FitTableReadingText(std::size_t points, int voltageColumn, int currentColumn, std::string_view voltageUnit,
                                std::string_view currentUnit, bool loadConvention, Language language);
// ivfit's notes on the fitted cell's sweep.
inline constexpr Message OpenCircuitBeyondSweepNote{
    "フィットしたセルの開放電圧は掃引の 1 V を超えるため、Voc は 1 V までの値です",
    "the fitted cell's open-circuit voltage lies beyond the sweep's 1 V: Voc reads the sweep's end"};
inline constexpr Message CoarseCurrentStepsNote{
    "掃引の電流刻み 10 µA はこのセルの電流に比べて粗いため、図の値は概数です",
    "the sweep's 10 µA current steps are coarse against this cell's current: its figures are rough"};
// ivfit's file: "iv.csv: cannot open: No such file or directory" /
// "iv.csv を開けません: …"; the same for a file that cannot be read.
std::string CannotOpenFileText(std::string_view file, std::string_view reason, Language language);
std::string CannotReadFileText(std::string_view file, std::string_view reason, Language language);
// What the reader assumed, refused by --strict: "iv.csv: the reader had to
// assume: block (--block)"; or only said before the table: "assumed: …".
std::string ReaderAssumedText(std::string_view file, std::string_view assumed, Language language);
inline constexpr Message AssumedNotice{"仮定: ", "assumed: "};
// Around the lines of the rows left out (measured::LeftOutLinesText), after
// "left-out": " (lines 3 and 9)".
inline constexpr Message LinesOpen{"（", " ("};
inline constexpr Message LinesClose{"）", ")"};
// A command line the option library could not take at all; its own
// (English) reason follows.
inline constexpr Message BadCommandLine{"コマンド行を解釈できません: ", "cannot read the command line: "};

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
// The measured files first (a source meter's .csv, a lab's .txt, .dat, .tsv,
// .prn, .lgt and .iv), then any file; the suffixes are the same in both.
inline constexpr Message MeasuredFilesFilter{"測定データ (*.csv *.txt *.dat *.tsv *.prn *.lgt *.iv)",
                                             "Measured data (*.csv *.txt *.dat *.tsv *.prn *.lgt *.iv)"};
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
inline constexpr Message BlockCaption{"ブロック", "Block"};
// A block in the list: its number, first and last line, points, direction.
inline constexpr Message BlockItem{"%1: %2–%3 行、%4 点、%5", "%1: lines %2–%3, %4 points, %5"};
inline constexpr Message RisingVoltage{"電圧が上がる", "voltage rising"};
inline constexpr Message FallingVoltage{"電圧が下がる", "voltage falling"};
inline constexpr Message ConstantVoltage{"電圧が変わらない", "voltage constant"};
// A file that states its area: the dialog offers it for the area field
// ("ファイルに記載の面積 4 cm² を使う", "Use the file's area, 4 cm²"; the
// area as a field text).
std::string StatedAreaOfferText(std::string_view areaText, Language language);
// Rows whose voltage or current is not a measurement (NaN, Inf, an
// overflow code), left out of the curve: the caption, then their lines,
// the first LeftOutLinesShown of them and how many more ("lines 7, 9 and
// 3 more"; "行 7、9 ほか 3 行").
inline constexpr Message LeftOutCaption{"測定値でない行 (NaN、Inf、オーバーフロー) を除きました:",
                                        "Rows left out as not measurements (NaN, Inf, overflow):"};
inline constexpr std::size_t LeftOutLinesShown = 10;
std::string LeftOutLinesText(const std::vector<std::size_t>& lines, Language language);
inline constexpr Message OkCaption{"OK", "OK"};
inline constexpr Message CancelCaption{"キャンセル", "Cancel"};

// The hold dialog before a fit.
inline constexpr Message HoldTitle{"フィット", "Fit"};
inline constexpr Message HoldIntro{"チェックしたパラメータは入力欄の値に固定し、ほかをフィットします。",
                                   "Checked parameters stay at their field's value; the others are fitted."};
inline constexpr Message FitRunningText{"フィット中です", "Fitting"};
// Below FitRunningText while a long fit runs: the whole seconds since it
// began (14.9 -> "経過時間: 14 秒", "Time so far: 14 s"); a negative or non-finite
// time reads as 0.
std::string FitElapsedText(double seconds, Language language);
// The stage a long fit is in, FitStageNames[k] for stage k: reading the file
// (the front end's), the global search, the local refinement, the
// uncertainties; FitStageText gives the line ("段階: 大域探索",
// "Stage: search"). Out of range: the first.
inline constexpr Message FitStageNames[4] = {
    {"ファイルの読み込み", "reading"},
    {"大域探索", "search"},
    {"精密化", "refinement"},
    {"不確かさの計算", "uncertainties"},
};
std::string FitStageText(int stage, Language language);
// A field the fit cannot read, named before its error, so the box says which
// of the seven it is: "「太陽電池表面積」の欄: 'abc' は…",
// "The Cell area field: 'abc' is …" (field in field order, error as written).
std::string FieldErrorText(int field, std::string_view error, Language language);
inline constexpr Message HoldInputsCaption{"フィットしない入力 (入力欄の値):", "Inputs, never fitted (the fields' values):"};
// A temperature below LowestPlausibleTemperature: taken, with this note
// (ivfit's notes too).
inline constexpr Message LowTemperatureNote{"温度が 150 K 未満です（°C で入力しましたか？）",
                                            "the temperature is below 150 K (typed in °C?)"};
inline constexpr Message NotePrefix{"注: ", "Note: "};
// An input the fit cannot take, per field (ImpossibleInputField).
inline constexpr Message ImpossibleInputText[7] = {
    {"光電流密度は有限の値にしてください", "The photocurrent density must be finite"},
    {"表面積は 0 より大きい有限の値にしてください", "The area must be above 0 and finite"},
    {"逆飽和電流密度は 1e-40 A/cm² 以上の有限の値にしてください",
     "The saturation current density must be at least 1e-40 A/cm² and finite"},
    {"シャント抵抗は 0 より大きくしてください", "The shunt resistance must be above 0"},
    {"直列抵抗は 0 以上の有限の値にしてください", "The series resistance must be 0 or above and finite"},
    {"ダイオード因子は 0.3 から 10 の間にしてください", "The diode factor must lie between 0.3 and 10"},
    {"温度は 0 K より大きい有限の値にしてください", "The temperature must be above 0 K and finite"},
};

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
// Before the field's text where the result shows the value rounded.
inline constexpr Message FieldTextCaption{"入力欄", "field"};
// ivfit's parameter table: its columns' captions.
inline constexpr Message TextColumn{"入力欄のテキスト", "field text"};
inline constexpr Message RoundedColumn{"値 (95 % 区間)", "value (95 % interval)"};
inline constexpr Message MeasuredColumn{"測定", "measured"};
inline constexpr Message FittedColumn{"フィットしたセル", "fitted cell"};
// The fitted cell's figures from the continuous solution over the whole
// curve, beside the sweep's (read from its points, up to 1 V).
inline constexpr Message ContinuousColumn{"フィットしたセル (連続解)", "fitted cell, continuous"};
inline constexpr Message OpenCircuitVoltageName{"開放電圧 Voc", "open-circuit voltage Voc"};
inline constexpr Message ShortCircuitCurrentName{"短絡電流 Isc", "short-circuit current Isc"};
inline constexpr Message MaximumPowerName{"最大出力 Pmax", "maximum power Pmax"};
inline constexpr Message FillFactorName{"曲線因子 FF", "fill factor FF"};
inline constexpr Message EfficiencyName{"変換効率 Eff", "efficiency Eff"};
// Notes on the fitted cell (ivfit's notes by key, the result text's lines
// after NotePrefix). Efficiencies above PlausibleEfficiencyLimit [%] are
// beyond any single-junction cell: most often a wrong area or irradiance.
inline constexpr Message OpenCircuitBeyondSweepNote{
    "フィットしたセルの開放電圧は掃引の 1 V を超えるため、Voc は 1 V までの値です",
    "the fitted cell's open-circuit voltage lies beyond the sweep's 1 V: Voc reads the sweep's end"};
inline constexpr Message CoarseCurrentStepsNote{
    "掃引の電流刻み 10 µA はこのセルの電流に比べて粗いため、図の値は概数です",
    "the sweep's 10 µA current steps are coarse against this cell's current: its figures are rough"};
inline constexpr double PlausibleEfficiencyLimit = 35;
inline constexpr Message ImplausibleEfficiencyNote{
    "フィットしたセルの変換効率が 35 % を超えています。面積と照射強度を確かめてください",
    "the fitted cell's efficiency is above 35 %, more than a single-junction cell gives: check the area and the "
    "irradiance"};
// The light the efficiencies are taken under, when not 100 mW/cm²
// ("照射強度: 50 mW/cm²", "irradiance: 50 mW/cm2"), the number as written.
std::string IrradianceText(std::string_view milliwattsText, Language language);
// In place of the measured Voc and FF of a curve that stops before I = 0.
inline constexpr Message EndsBeforeOpenCircuit{"開放電圧の手前で測定終了", "ends before open circuit"};
inline constexpr Message SweepFailedText{"フィットしたセルの掃引は失敗しました: ", "The sweep of the fitted cell failed: "};
// A dark curve's fit, in the result text: the objective without ivfit's option.
inline constexpr Message DarkObjectiveNote{"暗電流の曲線なので、電流の対数の差を最小にしました",
                                           "a dark curve: the fit minimised the differences of the current's logarithm"};
// The hold dialog's voltage window: two fields, either empty.
inline constexpr Message VoltageRangeCaption{"フィットする電圧の範囲 [V] (空欄は制限なし):",
                                             "Voltage range to fit [V] (empty: no limit):"};
inline constexpr Message VoltageFromName{"電圧の下限", "Lowest voltage"};
inline constexpr Message VoltageToName{"電圧の上限", "Highest voltage"};
// The hold dialog's choice of the 95 % intervals, beside the voltage window:
// linear (the default) or profile likelihood, as ivfit's --intervals.
inline constexpr Message IntervalsChoiceCaption{"95 % 区間:", "95 % intervals:"};
inline constexpr Message LinearIntervalsName{"線形", "linear"};
inline constexpr Message ProfileIntervalsName{"プロファイル尤度", "profile likelihood"};
inline constexpr Message NotAVoltageText{"は電圧 [V] の数値ではありません", "is not a voltage [V]"};
inline constexpr Message VoltageRangeOrderText{"下限が上限を超えています", "the lowest voltage is above the highest"};
// The result text's line on the window: "電圧の範囲: 0.1 … 0.6 V (範囲外の 5 点はフィットに使いません)";
// an open side is written "−∞" or "∞".
std::string VoltageRangeText(const std::string& from, const std::string& to, std::size_t outside, Language language);
inline constexpr Message ResidualTitle{"残差 (測定 − フィット)", "Residual (measured − fitted)"};
inline constexpr Message ResidualAxisTitle{"残差 (mA)", "Residual (mA)"};
inline constexpr Message VoltageAxisTitle{"電圧 (V)", "Voltage (V)"};
// The chart's current axis while a measured curve is open (its voltage axis
// takes VoltageAxisTitle): with units, as the residual plot's axes.
inline constexpr Message CurrentAxisTitle{"電流 (A)", "Current (A)"};

// The result text's line on the area of a file that states one: the
// area used, the file's ("面積: ファイルに記載の 4 cm² を使いました") or the
// field's beside the file's ("Area: the field's 0.5 cm², not the file's 4 cm²").
std::string AreaUsedText(std::string_view usedText, std::string_view statedText, bool fromFile, Language language);
// Parameter names in the result text, in field order.
inline constexpr Message ParameterNames[7] = {
    {"光電流密度", "photocurrent density"},         {"太陽電池表面積", "cell area"},
    {"逆飽和電流密度", "saturation current density"}, {"シャント抵抗", "shunt resistance"},
    {"直列抵抗", "series resistance"},                  {"ダイオード因子", "diode factor"},
    {"絶対温度", "temperature"},
};

// Legend entries.
inline constexpr Message FittedLegend{"フィット", "fit"};
// The first comment line's key of the saved data's measured block: ASCII
// "measured" in both, which the reader looks for.
inline constexpr Message MeasuredBlockKey{"measured (測定データ)", "measured"};
// The measured power (「出力電力を表示」), drawn as filled squares.
inline constexpr Message MeasuredPowerLegend{"測定の出力", "measured power"};
// "測定: name" / "measured: name": written by MeasuredLegendText.
inline constexpr Message MeasuredLegendPrefix{"測定: ", "measured: "};

} // namespace cellsim::measured

// ---------------------------------------------------------------------------
// Measured curves on the page: what only the web page says about them.
namespace cellsim::pagemessages {

// After a caption in the reading dialog whose value the reader assumed.
inline constexpr Message Assumed{"（仮定）", " (assumed)"};

} // namespace cellsim::pagemessages

// ---------------------------------------------------------------------------
// The Python package: what only it says (its other messages are the
// programs').
namespace cellsim::pythonmessages {

// A keyword's value that is neither a number nor a text.
inline constexpr Message NumberOrTextNeeded{"数値か入力欄のテキストが必要です", "a number or a field text is needed"};
// fit() given neither a curve nor two arrays, or both.
inline constexpr Message FitTakes{"fit() には MeasuredCurve か、電圧と電流の配列を渡してください",
                                  "fit() takes a MeasuredCurve, or voltage and current arrays"};
// Points given as an array of more than one dimension.
inline constexpr Message OneDimensional{"数値の 1 次元の配列が必要です", "a one-dimensional array of numbers is needed"};
// fit() of two arrays given an option that reads a file's rows.
inline constexpr Message ArraysTakeNoFileOption{
    "配列の当てはめには sigma_column と voltage_range は使えません（標準偏差は sigma= に配列で渡し、電圧の範囲は配列から選んでください）",
    "a fit of arrays takes no sigma_column or voltage_range (give the standard deviations as sigma=, and select the "
    "points of the voltage range from the arrays)"};
// fit() of a MeasuredCurve given standard deviations as an array.
inline constexpr Message SigmaOfArrays{"sigma= は配列の当てはめのためのものです（ファイルでは sigma_column で列を指定します）",
                                       "sigma= is for a fit of arrays (for a file, name the column with sigma_column)"};

} // namespace cellsim::pythonmessages
