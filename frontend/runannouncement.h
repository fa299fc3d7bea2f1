#pragma once
// What a screen reader hears when a run ends, and what the result fields
// say of themselves: the figures with their names and units, or that the
// run failed or was cancelled. The same sentences in every front end.

#include <array>
#include <string>

#include "messages.h"
#include "runrecord.h"

namespace cellsim {

// One figure with its name and unit: "Voc 0.6540 V" (Japanese: the field's
// caption, "Ｖｏｃ 0.6540 V"); "FF 0.7696" for the dimensionless one.
std::string FigureAnnouncement(int figure, const std::string& text, Language language);

// The five figures of a completed run, in field order:
// "Voc 0.6540 V, Isc -4.9900 mA, Pmax 2.5116 mW, FF 0.7696, Eff 5.0233 %."
std::string RunFiguresAnnouncement(const std::array<std::string, FigureCount>& texts, Language language);

// A run that an error ended, with the error's own text:
// "The run failed: …" / "実行できませんでした: …".
std::string RunFailedAnnouncement(const std::string& message, Language language);

} // namespace cellsim
