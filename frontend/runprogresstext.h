#pragma once
// The progress box of a long run: when it comes up and what it says.

#include <chrono>
#include <cstdint>
#include <string>

namespace cellsim {

// A run still going after this long gets the box; shorter runs show nothing.
inline constexpr std::chrono::milliseconds RunProgressShowAfter{300};

inline constexpr const char* RunProgressMessage = "計算中です";
inline constexpr const char* RunProgressCancelCaption = "キャンセル";

// "電圧: 0.1230 V": the voltage reached, written like the figures.
std::string RunProgressVoltageText(double voltage, char separator);
// "点の数: 123".
std::string RunProgressPointsText(std::uint64_t points);

} // namespace cellsim
