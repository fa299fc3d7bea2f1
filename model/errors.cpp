/*
 * Each exception composes its message on construction and keeps it, so what() only hands out a
 * pointer, valid while the object lives and its message is unchanged.
 */
#include "errors.h"

#include "fpenv.h"
#include "numbertext.h"

namespace cellsim {

Exception::Exception(std::string message) : m_message(std::move(message)) {}

const char* Exception::what() const noexcept { return m_message.c_str(); }

EInvalidOp::EInvalidOp() : EMathError("不正な浮動小数点数演算命令", fp::InvalidFlag) {}
EZeroDivide::EZeroDivide() : EMathError("0 による浮動小数点数除算", fp::ZeroDivideFlag) {}
EOverflow::EOverflow() : EMathError("浮動小数点数のオーバーフロー", fp::OverflowFlag) {}

EScanNeverEnds::EScanNeverEnds(double voltage, char separator)
    : Exception("電圧 " + FormatNumber(FigurePattern, voltage, separator) + " V での電流の走査は終了できません"),
      m_voltage(voltage)
{
}

ERunCancelled::ERunCancelled() : Exception("計算を中止しました") {}

std::string ErrorBoxText(const std::string& message)
{
    // Without the cast, a signed char would make bytes from 0x80 up negative and Japanese UTF-8
    // text would get no period; a final '.' (0x2E) or '!' (0x21) adds none.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E)
        return message + ".";
    return message;
}

} // namespace cellsim
