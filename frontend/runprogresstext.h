#pragma once
// The progress box of a long run: when it comes up and what it says.

#include <chrono>
#include <cstdint>
#include <string>

#include "messages.h"

namespace cellsim {

// A run still going after this long gets the box; shorter runs show nothing.
inline constexpr std::chrono::milliseconds RunProgressShowAfter{300};

// The box's message and its button: ProgressMessage and ProgressCancel (messages.h).

// "電圧: 0.1230 V": the voltage reached, written like the figures.
std::string RunProgressVoltageText(double voltage, char separator, Language language = Language::Japanese);
// "点の数: 123".
std::string RunProgressPointsText(std::uint64_t points, Language language = Language::Japanese);

} // namespace cellsim
