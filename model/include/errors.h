#pragma once
// The one error hierarchy of the program. Every error carries the message that
// the error box shows (before the box's own "." rule, see ErrorBoxText).

#include <cstdint>
#include <exception>
#include <string>

namespace cellsim {

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const char* what() const noexcept override;
    const std::string& Message() const noexcept { return m_message; }
    // The class name as the user-facing tools print it ("EZeroDivide", ...).
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string m_message;
};

// A text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

// Errors made from processor faults; Code() holds the fault's status bits.
class EExternal : public Exception {
public:
    EExternal(std::string message, std::uint32_t code) : Exception(std::move(message)), m_code(code) {}
    std::uint32_t Code() const noexcept { return m_code; }
    const char* ClassName() const noexcept override { return "EExternal"; }

private:
    std::uint32_t m_code;
};

class EMathError : public EExternal {
public:
    using EExternal::EExternal;
    const char* ClassName() const noexcept override { return "EMathError"; }
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp();
    const char* ClassName() const noexcept override { return "EInvalidOp"; }
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide();
    const char* ClassName() const noexcept override { return "EZeroDivide"; }
};

class EOverflow : public EMathError {
public:
    EOverflow();
    const char* ClassName() const noexcept override { return "EOverflow"; }
};

// A current scan that provably never ends: its current no longer changes, or
// its balance stays +∞ whatever the current. The message names the voltage,
// written with the given decimal separator.
class EScanNeverEnds : public Exception {
public:
    explicit EScanNeverEnds(double voltage, char separator = '.');
    double Voltage() const noexcept { return m_voltage; }
    const char* ClassName() const noexcept override { return "EScanNeverEnds"; }

private:
    double m_voltage;
};

// A run ended at the user's request.
class ERunCancelled : public Exception {
public:
    ERunCancelled();
    const char* ClassName() const noexcept override { return "ERunCancelled"; }
};

// The text an error box shows for a message: a "." is appended when the
// message is not empty and its last character lies above the full stop
// (U+002E). In UTF-8 every byte of a multi-byte character is above it, so
// looking at the last byte decides for any character.
std::string ErrorBoxText(const std::string& message);

} // namespace cellsim
