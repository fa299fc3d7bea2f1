#pragma once
// What researchers publish of a group of curves: the five-number summary of
// each figure, and the hysteresis of forward and reverse sweeps.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cellsim::batch {

// Count, minimum, quartiles, median and maximum of the values given. The
// quartiles interpolate linearly between the sorted values (position
// p × (count − 1)), as numpy's percentile and pandas' quantile do by
// default, so a notebook gets the same numbers. Values that are not finite
// are not counted; with none, only the count (0) is set.
struct FiveNumbers {
    std::size_t Count = 0;
    std::optional<double> Minimum, LowerQuartile, Median, UpperQuartile, Maximum;
};
FiveNumbers SummaryOf(std::vector<double> values);

// The hysteresis index of each of a file's curves, in the file's order, from
// their directions ("up": a forward sweep, "down": a reverse one, as the
// reader names them) and efficiencies: a forward sweep followed directly by a
// reverse one is a pair, and the reverse one gets (η_reverse − η_forward) /
// η_reverse. Every other curve, and a pair with a missing, non-finite or zero
// reverse efficiency, gets nothing.
std::vector<std::optional<double>> HysteresisIndices(const std::vector<std::string>& directions,
                                                     const std::vector<std::optional<double>>& efficiencies);

// The group of a file: the first capture group of pattern (ECMAScript) in
// the file's name, searched anywhere in it; the whole match when the pattern
// has no group; "" when it does not match or no pattern is given. Throws
// std::regex_error for a pattern that is not one.
class GroupPattern {
public:
    explicit GroupPattern(const std::string& pattern);
    std::string GroupOf(const std::string& file) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> m_compiled;
};

} // namespace cellsim::batch
