#pragma once
// Shared helpers for the model tests: parameter sets built from field texts
// the way the window builds them, and a math-error report counter.

#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cellparameters.h"
#include "exponential.h"
#include "numbertext.h"

namespace fixture {

// The seven field texts: the initial ones, with "field=text" overrides
// (fields named 1..7 as Edit1..Edit7).
inline std::array<QString, 7> FieldTexts(const QStringList& overrides)
{
    std::array<QString, 7> texts;
    for (int k = 0; k < 7; ++k)
        texts[k] = QString::fromStdString(cellsim::DefaultEnteredText(k, '.'));
    for (const QString& o : overrides) {
        const auto parts = o.split('=');
        texts[parts[0].toInt() - 1] = parts[1];
    }
    return texts;
}

inline cellsim::TCellParameters Parameters(const QStringList& overrides = {})
{
    const auto texts = FieldTexts(overrides);
    std::string utf8[cellsim::ParameterCount];
    for (int k = 0; k < cellsim::ParameterCount; ++k)
        utf8[k] = texts[k].toStdString();
    return cellsim::CellParametersFromTexts(utf8, '.');
}

// Counts math-error reports while alive.
class ReportCounter {
public:
    ReportCounter() { s_count = 0; m_previous = cellsim::InstallMathErrorHandler(&Count); }
    ~ReportCounter() { cellsim::InstallMathErrorHandler(m_previous); }
    std::uint64_t count() const { return s_count; }

private:
    static void Count(const char*, std::uint64_t count) { s_count += count; }
    static inline std::uint64_t s_count = 0;
    cellsim::MathErrorHandler m_previous;
};

} // namespace fixture
