/*
 * Computes quantile summaries, the hysteresis of sweep pairs and group names taken from file
 * names. SummaryOf filters and sorts its own copy of the values before calling Quantile, which
 * relies on both steps. GroupPattern compiles its expression once, in the constructor, and GroupOf
 * only reads it.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace cellsim::batch {

namespace {

// The value at position p × (n − 1) of the sorted values, between its
// neighbours linearly.
double Quantile(const std::vector<double>& sorted, double p)
{
    // Needs at least one value, since size() - 1 would wrap around. For 10, 20, 30, 40 and p =
    // 0.25 the position is 0.75, which gives 17.5.
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    if (below + 1 >= sorted.size())
        return sorted.back();
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
}

} // namespace

FiveNumbers SummaryOf(std::vector<double> values)
{
    // NaN has to go before the sort, because it breaks the ordering std::sort requires.
    values.erase(std::remove_if(values.begin(), values.end(), [](double x) { return !std::isfinite(x); }),
                 values.end());
    FiveNumbers s;
    s.Count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.Minimum = values.front();
    s.LowerQuartile = Quantile(values, 0.25);
    s.Median = Quantile(values, 0.5);
    s.UpperQuartile = Quantile(values, 0.75);
    s.Maximum = values.back();
    return s;
}

std::vector<std::optional<double>> HysteresisIndices(const std::vector<std::string>& directions,
                                                     const std::vector<std::optional<double>>& efficiencies)
{
    std::vector<std::optional<double>> indices(directions.size());
    // Written as k + 1 < size so that empty lists do not wrap around.
    for (std::size_t k = 0; k + 1 < directions.size() && k + 1 < efficiencies.size(); ++k) {
        if (directions[k] != "up" || directions[k + 1] != "down")
            continue;
        const auto& forward = efficiencies[k];
        const auto& reverse = efficiencies[k + 1];
        // Efficiencies of 18 forward and 20 reverse give 0.1; the index is negative when the
        // forward one is larger and both are positive.
        if (forward && reverse && std::isfinite(*forward) && std::isfinite(*reverse) && *reverse != 0)
            indices[k + 1] = (*reverse - *forward) / *reverse;
        ++k; // the reverse sweep is taken: it cannot start a pair
    }
    return indices;
}

struct GroupPattern::Compiled {
    std::regex expression;
};

GroupPattern::GroupPattern(const std::string& pattern)
{
    // With an empty pattern the pointer stays null, which GroupOf takes as no grouping.
    if (!pattern.empty())
        m_compiled = std::make_shared<const Compiled>(Compiled{std::regex(pattern, std::regex::ECMAScript)});
}

std::string GroupPattern::GroupOf(const std::string& file) const
{
    if (!m_compiled)
        return {};
    std::smatch match;
    if (!std::regex_search(file, match, m_compiled->expression))
        return {};
    // match[0] is the whole match, so a size above 1 means the pattern has a group. On
    // "cell12.csv", "cell([0-9]+)" gives "12" and "cell[0-9]+" gives "cell12".
    return match.size() > 1 ? match[1].str() : match[0].str();
}

} // namespace cellsim::batch
