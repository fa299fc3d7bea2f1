/*
 * Builds the sentences that carry a number, a name or an error text, in English or Japanese as the
 * Language argument says. Numbers that need a particular format mostly arrive as finished text and
 * are inserted unchanged. A caught error goes through ErrorText, which finds its kind, and for
 * English on to EnglishErrorText, which recognises the model's Japanese message by its class name
 * and cuts the variable part out with Between. RunEndText takes the same path for a run's end.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "messages.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "diode.h"
#include "errors.h"
#include "exportnumber.h"
#include "fit.h"
#include "measuredcurve.h"

namespace cellsim {

namespace {

// The part of text between prefix and suffix, when text is made of them.
bool Between(std::string_view text, std::string_view prefix, std::string_view suffix, std::string_view& part)
{
    // The length test keeps prefix and suffix from sharing characters. Both the convert prefix and
    // its suffix begin with a quote, so a text that is only the suffix would pass both other tests
    // with one quote counted twice, and the subtraction below would wrap around. On false, part is
    // left as it was.
    if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix))
        return false;
    // The part is a view into text, not a copy, so it holds only as long as text does. An empty
    // part is a match too: two quotes with nothing between them give "".
    part = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return true;
}

// The model's Japanese messages, whose parts the English sentences take.
constexpr std::string_view ConvertPrefix = "'";
// These literals must equal the model's messages byte for byte, spaces included. If the wording
// differs, Between fails and an English reader gets the Japanese message.
constexpr std::string_view ConvertSuffix = "' は浮動小数点数ではありません";
constexpr std::string_view ScanPrefix = "電圧 ";
constexpr std::string_view ScanSuffix = " V での電流の走査は終了できません";

// The class name chooses the sentence; the message serves only to supply the quoted text or the
// voltage. For the classes with a fixed sentence the message is not looked at, so it may be empty.
std::string EnglishErrorText(std::string_view className, const std::string& message)
{
    std::string_view part;
    // Class and shape must both match. With 'abc' in the Japanese message, part is abc and the
    // result is "'abc' is not a valid floating point value". A message of this class in another
    // shape falls through to the end and is returned as it came.
    if (className == "EConvertError" && Between(message, ConvertPrefix, ConvertSuffix, part))
        return std::string(1, '\'').append(part).append("' is not a valid floating point value");
    if (className == "EScanNeverEnds" && Between(message, ScanPrefix, ScanSuffix, part))
        return std::string("The current scan at a voltage of ").append(part).append(" V cannot end");
    if (className == "EInvalidOp")
        return "Invalid floating point operation";
    if (className == "EZeroDivide")
        return "Floating point division by zero";
    if (className == "EOverflow")
        return "Floating point overflow";
    if (className == "ERunCancelled")
        return "The calculation was cancelled";
    // Reached by unknown classes, an empty class name and messages of another shape. A text that
    // is already English therefore passes through intact.
    return message;
}

} // namespace

// The result points to a string literal, so the caller never frees it. LanguageFromCode turns
// either code back into the same language.
const char* LanguageCode(Language language) { return language == Language::English ? "en" : "ja"; }

Language LanguageFromCode(std::string_view code)
{
    // The length must be exactly 2, so "en-US" and an empty code both give Japanese. The size test
    // comes first because the indexing after it needs two characters.
    if (code.size() == 2 && (code[0] == 'e' || code[0] == 'E') && (code[1] == 'n' || code[1] == 'N'))
        return Language::English;
    return Language::Japanese;
}

std::string ChartDescription(std::size_t runs, std::size_t points, bool compare, bool power, Language language,
                             std::size_t measuredPoints, std::string_view measuredName, bool fitted)
{
    // The name decides whether a measured curve is mentioned. With an empty name, measuredPoints
    // and fitted have no effect, so a caller with a curve to describe must pass a name that is not
    // empty.
    const bool measured = !measuredName.empty();
    if (language == Language::English)
        return "I-V characteristic, voltage (V) across, current (A) up. " + std::to_string(runs) + " runs, " +
               std::to_string(points) + " points" + (compare ? ", a curve for each run" : "") +
               (power ? ", output power (mW) on the right axis" : "") +
               (measured ? ". Measured curve \"" + std::string(measuredName) + "\": " +
                               std::to_string(measuredPoints) + " points as circles" +
                               (fitted ? ", with the fitted cell's curve" : "")
                         : std::string());
    return "横軸 電圧 (V)、縦軸 電流 (A) の I-V 特性。実行 " + std::to_string(runs) + " 回、点の数 " +
           std::to_string(points) + (compare ? "、実行ごとに別の曲線" : "") +
           (power ? "、出力電力 (mW) を右の軸に表示" : "") +
           (measured ? "。測定データ「" + std::string(measuredName) + "」の点 " +
                           std::to_string(measuredPoints) + " 個を丸で表示" +
                           (fitted ? "、フィットしたセルの曲線つき" : "")
                     : std::string());
}

std::string SaveFailedText(std::string_view fileName, std::string_view reason, Language language)
{
    if (language == Language::English)
        return "Could not save the file \"" + std::string(fileName) + "\": " + std::string(reason);
    return "ファイル「" + std::string(fileName) + "」を保存できませんでした: " + std::string(reason);
}

// The voltage is inserted as given; its digits and decimal separator are the caller's choice.
std::string ProgressVoltageText(std::string_view voltageText, Language language)
{
    return std::string(language == Language::English ? "Voltage: " : "電圧: ") + std::string(voltageText) + " V";
}

std::string ProgressPointsText(std::uint64_t points, Language language)
{
    return std::string(language == Language::English ? "Points: " : "点の数: ") + std::to_string(points);
}

std::string ErrorText(std::string_view className, const std::string& message, Language language)
{
    return language == Language::English ? EnglishErrorText(className, message) : message;
}

std::string ErrorText(const std::exception& error, Language language)
{
    // The fit's and the reader's errors write each language's sentence themselves.
    if (const auto* fitError = dynamic_cast<const fit::EFitError*>(&error))
        return fitError->Text(language);
    if (const auto* readError = dynamic_cast<const fit::EMeasuredCurveError*>(&error))
        return readError->Text(language);
    // This comes after the two errors above because it has only a class name and a Japanese
    // message to work from, while those give a whole sentence per language. Any other exception
    // ends at what(), which is the same in both languages.
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return ErrorText(own->ClassName(), own->Message(), language);
    return error.what();
}

std::string UsageHintText(std::string_view program, Language language)
{
    // The quoted command is the same in both languages and is built once: for ivfit it is 'ivfit
    // --help', quotes included.
    std::string help;
    help.append(1, '\'').append(program).append(" --help'");
    if (language == Language::English)
        return std::string("Try ").append(help).append(" for more information.");
    return std::string("詳しくは ").append(help).append(" を実行してください。");
}

std::string UnknownOptionText(std::string_view argument, Language language)
{
    // A literal and a string_view have no operator+, so the argument is copied into a std::string
    // first. The same copy is made throughout these functions.
    return (language == Language::English ? "unknown option: " : "知らないオプションです: ") + std::string(argument);
}

std::string MissingValueText(std::string_view option, Language language)
{
    // The option stands last in English and first in Japanese, so whole sentences are chosen here
    // and not just a lead-in.
    return language == Language::English ? "missing value for " + std::string(option)
                                         : std::string(option) + " の値がありません";
}

std::string UnexpectedArgumentText(std::string_view argument, Language language)
{
    return (language == Language::English ? "unexpected argument: " : "余分な引数です: ") + std::string(argument);
}

std::string BatchProgressLine(std::size_t done, std::size_t total, double perSecond, double secondsLeft,
                              Language language)
{
    char rate[32], left[32];
    // The buffer size bounds the write, so a very large value is cut to 31 characters. The decimal
    // point follows the C locale.
    std::snprintf(rate, sizeof rate, "%.1f", perSecond);
    // Rounded to whole seconds: with 12 of 40 files done at 3.2 files/s, 28 / 3.2 = 8.75 s left
    // reads "about 9 s left".
    std::snprintf(left, sizeof left, "%.0f", secondsLeft);
    const std::string count = std::to_string(done) + "/" + std::to_string(total);
    return language == Language::English
               ? count + " files, " + rate + " files/s, about " + left + " s left"
               : count + " ファイル、毎秒 " + rate + " ファイル、残り約 " + left + " 秒";
}

std::string BatchProgressText(std::size_t done, std::size_t total, double perSecond, double secondsLeft,
                              Language language)
{
    return "ivfit: " + BatchProgressLine(done, total, perSecond, secondsLeft, language);
}

std::string BatchCountText(std::size_t curves, std::size_t failed, Language language)
{
    // Only a count of exactly 1 takes the singular, so 0 gives "0 curves". failed is part of
    // curves and is not subtracted from it; when it is 0 the second half is dropped.
    if (language == Language::English)
        return std::to_string(curves) + (curves == 1 ? " curve" : " curves") +
               (failed ? ", " + std::to_string(failed) + " not fitted" : std::string());
    return std::to_string(curves) + " 本の曲線" +
           (failed ? "、" + std::to_string(failed) + " 本はフィットできませんでした" : std::string());
}

std::string BatchFailedText(std::size_t failed, std::size_t total, Language language)
{
    // The numbers change places between the languages: failed comes first in English, total first
    // in Japanese. failed is not tested here, so the caller decides whether the line is worth
    // printing; 0 would read "0 of 40 curves were not fitted".
    return language == Language::English
               ? "ivfit: " + std::to_string(failed) + " of " + std::to_string(total) +
                     " curves were not fitted (status error)"
               : "ivfit: " + std::to_string(total) + " 曲線のうち " + std::to_string(failed) +
                     " 曲線をフィットできませんでした (status error)";
}

std::string NoConditionsText(std::string_view conditionsFile, Language language)
{
    return language == Language::English ? "no line for this file in " + std::string(conditionsFile)
                                         : std::string(conditionsFile) + " にこのファイルの行がありません";
}

std::string ConditionsFileText(std::string_view conditionsFile, std::size_t line, std::string_view reason,
                               Language language)
{
    const std::string where = line == 0 ? std::string(conditionsFile)
                              : language == Language::English
                                  ? std::string(conditionsFile) + ", line " + std::to_string(line)
                                  : std::string(conditionsFile) + " の " + std::to_string(line) + " 行目";
    return where + ": " + std::string(reason);
}

std::string OptionTakesText(std::string_view option, const Message& values, std::string_view given,
                            Language language)
{
    const std::string o(option);
    // values brings both languages and the matching one is taken here. The Japanese text is placed
    // before "を指定します", so it has to be a noun phrase and not a sentence.
    return (language == Language::English ? o + " takes " + values.English : o + " には " + values.Japanese + "を指定します") +
           ": " + std::string(given);
}

std::string HoldTwiceText(std::string_view field, Language language)
{
    return language == Language::English ? "--hold given twice for " + std::string(field)
                                         : "--hold で " + std::string(field) + " が二度指定されています";
}

std::string NotANumberOptionText(std::string_view optionText, Language language)
{
    // optionText is the option together with its value, as in "--hold n=abc", since nothing else
    // in the line names the option.
    return std::string(optionText) + (language == Language::English ? ": not a number" : ": 数値ではありません");
}

std::string CannotOpenFileText(std::string_view file, std::string_view reason, Language language)
{
    const std::string f(file), r(reason);
    return language == Language::English ? f + ": cannot open: " + r : f + " を開けません: " + r;
}

std::string CannotReadFileText(std::string_view file, std::string_view reason, Language language)
{
    const std::string f(file), r(reason);
    return language == Language::English ? f + ": cannot read: " + r : f + " を読めません: " + r;
}

std::string ReaderAssumedText(std::string_view file, std::string_view assumed, Language language)
{
    const std::string f(file), a(assumed);
    return language == Language::English ? f + ": the reader had to assume: " + a
                                         : f + " の読み取りで仮定が必要でした: " + a;
}

std::string FitTableFileText(std::string_view file, std::string_view block, Language language)
{
    const std::string f(file), b(block);
    if (language == Language::English)
        return "file: " + f + (b.empty() ? "" : " (block \"" + b + "\")");
    return "ファイル: " + f + (b.empty() ? "" : "（ブロック「" + b + "」）");
}

std::string FitTableReadingText(std::size_t points, int voltageColumn, int currentColumn, std::string_view voltageUnit,
                                std::string_view currentUnit, bool loadConvention, Language language)
{
    // The column numbers are printed as they come, without adding 1, so the caller must pass them
    // counted from 1.
    const std::string n = std::to_string(points), v = std::to_string(voltageColumn),
                      i = std::to_string(currentColumn), vu(voltageUnit), iu(currentUnit);
    if (language == Language::English)
        return n + " points, columns " + v + " and " + i + ", " + vu + " and " + iu + ", " +
               (loadConvention ? "load" : "generator") + " convention";
    return n + " 点、列 " + v + " と " + i + "、単位 " + vu + " と " + iu + "、" + (loadConvention ? "負荷" : "発電") +
           "の符号";
}

std::string ModelConstantsText(Language language)
{
    // The digits are made from the constants themselves, so the line follows any change to them.
    // Only the separator between the two depends on the language.
    const std::string values = "q = " + ExactNumber(ElementaryCharge) + " C" +
                               (language == Language::English ? ", " : "、") + "k = " +
                               ExactNumber(BoltzmannConstant) + " J/K";
    if (language == Language::English)
        return "constants: " + values + " (the model's; n is fitted with them)";
    return "定数: " + values + " (モデルの値。n はこの値でフィットしたもの)";
}

std::string RunEndText(bool cancelled, std::string_view className, const std::string& message, Language language)
{
    if (language == Language::English) {
        // Cancelling takes precedence: the class name and message are then ignored, whatever they
        // hold.
        if (cancelled)
            return "the run was cancelled before its last point; no figures";
        std::string text = "the run ended with an error";
        if (!className.empty())
            text += " (" + std::string(className) + ")";
        // The message is the model's Japanese text, so it is translated before the test for
        // emptiness. EZeroDivide with an empty message still gives "the run ended with an error
        // (EZeroDivide): Floating point division by zero; no figures".
        const std::string said = EnglishErrorText(className, message);
        if (!said.empty())
            text += ": " + said;
        return text + "; no figures";
    }
    if (cancelled)
        return "中止しました。指標はありません";
    std::string text = "エラーで終了しました";
    if (!className.empty())
        text += " (" + std::string(className) + ")";
    // Japanese uses the message itself, so an empty one leaves just the class name in parentheses
    // and no colon.
    if (!message.empty())
        text += ": " + message;
    return text + "。指標はありません";
}

// The five numbers are passed median first, then the quartiles, then the extremes. They all have
// the same type, so the compiler will not notice two that are swapped.
std::string BoxGroupDescription(std::string_view name, std::size_t count, std::string_view median,
                                std::string_view lowerQuartile, std::string_view upperQuartile,
                                std::string_view minimum, std::string_view maximum, Language language)
{
    const std::string n = std::to_string(count);
    if (language == Language::English)
        return std::string(name) + ": " + n + (count == 1 ? " curve" : " curves") + ", median " + std::string(median) +
               ", quartiles " + std::string(lowerQuartile) + " to " + std::string(upperQuartile) + ", range " +
               std::string(minimum) + " to " + std::string(maximum);
    return std::string(name) + " 曲線 " + n + " 本 (中央値 " + std::string(median) + "、四分位 " +
           std::string(lowerQuartile) + "〜" + std::string(upperQuartile) + "、範囲 " + std::string(minimum) + "〜" +
           std::string(maximum) + ")";
}

} // namespace cellsim

namespace cellsim::measured {

std::string FitElapsedText(double seconds, Language language)
{
    // The finite test has to come before the cast, because converting NaN or infinity to an
    // integer is undefined. Rounding down counts a second only once it is complete, so 0.9 reads
    // 0.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    if (language == Language::English)
        return "Time so far: " + std::to_string(whole) + " s";
    return "経過時間: " + std::to_string(whole) + " 秒";
}

std::string FitStageText(int stage, Language language)
{
    // The limit is taken from the table's size, so a stage added there is accepted here at once.
    // With four names, stages 0 to 3 are valid, and 4 or -1 falls back to entry 0.
    const Message& name = FitStageNames[stage >= 0 && stage < static_cast<int>(std::size(FitStageNames)) ? stage : 0];
    return std::string(language == Language::English ? "Stage: " : "段階: ") + name.In(language);
}

std::string IrradianceText(std::string_view milliwattsText, Language language)
{
    // The unit depends on the language as well: plain "cm2" in English, a superscript in Japanese.
    return std::string(language == Language::English ? "irradiance: " : "照射強度: ") + std::string(milliwattsText) +
           (language == Language::English ? " mW/cm2" : " mW/cm²");
}

std::string FieldErrorText(int field, std::string_view error, Language language)
{
    // The index is checked before the table is read; with seven fields, 7 or -1 gives "?" as the
    // name and the error is still shown.
    const std::string name = field >= 0 && field < static_cast<int>(std::size(ParameterFieldMessages))
                                 ? ParameterFieldMessages[field].Name.In(language)
                                 : "?";
    if (language == Language::English)
        return "The " + name + " field: " + std::string(error);
    return "「" + name + "」の欄: " + std::string(error);
}

std::string VoltageRangeText(const std::string& from, const std::string& to, std::size_t outside, Language language)
{
    // The unit is written once, after the upper end, so from and to must come without one. Either
    // may be a sign for an open side instead of a number.
    const std::string range = from + " … " + to + " V";
    if (language == Language::English)
        return "Voltage range: " + range + " (" + std::to_string(outside) + " points outside it left out of the fit)";
    return "電圧の範囲: " + range + " (範囲外の " + std::to_string(outside) + " 点はフィットに使いません)";
}

std::string StatedAreaOfferText(std::string_view areaText, Language language)
{
    if (language == Language::English)
        return "Use the file's area, " + std::string(areaText) + " cm²";
    return "ファイルに記載の面積 " + std::string(areaText) + " cm² を使う";
}

std::string LeftOutLinesText(const std::vector<std::size_t>& lines, Language language)
{
    const bool english = language == Language::English;
    // The singular depends on the full number of lines, not on how many are shown. An empty list
    // gives the opening word alone.
    std::string text = english ? (lines.size() == 1 ? "line " : "lines ") : "行 ";
    const std::size_t shown = std::min(lines.size(), LeftOutLinesShown);
    for (std::size_t k = 0; k < shown; ++k) {
        if (k > 0)
            text += english ? (k + 1 == shown && shown == lines.size() ? " and " : ", ") : "、";
        text += std::to_string(lines[k]);
    }
    // For 13 lines the loop writes the first 10 and this adds " and 3 more". The numbers keep the
    // order of the vector; nothing is sorted here.
    if (lines.size() > shown)
        text += english ? " and " + std::to_string(lines.size() - shown) + " more"
                        : " ほか " + std::to_string(lines.size() - shown) + " 行";
    return text;
}

std::string AreaUsedText(std::string_view usedText, std::string_view statedText, bool fromFile, Language language)
{
    // With fromFile set, usedText is ignored and only the stated area is printed. Otherwise both
    // are shown, so the reader can see that they differ.
    if (language == Language::English)
        return fromFile ? "Area: the file's, " + std::string(statedText) + " cm²"
                        : "Area: the field's " + std::string(usedText) + " cm², not the file's " +
                              std::string(statedText) + " cm²";
    return fromFile ? "面積: ファイルに記載の " + std::string(statedText) + " cm² を使いました"
                    : "面積: 入力欄の " + std::string(usedText) + " cm² を使いました (ファイルに記載の面積は " +
                          std::string(statedText) + " cm²)";
}


} // namespace cellsim::measured
