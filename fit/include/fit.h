#pragma once
// The least-squares fit of the one-diode model to a measured curve, in the
// "true current" form: at each measured voltage the model current is the
// exact solution of the continuous equation (onediode.h), and the fit
// minimises the sum of squares of the objective's residuals (FitObjective;
// for the current, RMSE = sqrt(Σ (I_model(V_i) − I_i)² / N)). The five parameters of
// the fields Jph, J0, Rsh, Rs and n are free unless held; the area and the
// temperature are given. The search is global over the stated ranges and
// deterministic: no random restarts, no threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "errors.h"
#include "fitlanguage.h"

namespace cellsim::fit {

// The five fitted parameters, in field order.
enum FitParameter { FitJph = 0, FitJ0 = 1, FitRsh = 2, FitRs = 3, FitN = 4 };
inline constexpr int FitParameterCount = 5;

// Model units, as TCellParameters holds them: Jph [A/cm²], J0 [A/cm²],
// Rsh [Ω] (+infinity: no shunt), Rs [Ω], n.
using FitValues = std::array<double, FitParameterCount>;

// What the fit minimises, as sums of squares of residuals per point:
// Current: I_measured − I_model; Log: ln|I_measured| − ln|I_model| (points
// with |I_measured| below the current floor left out; a model current of the
// other sign, or nearer 0 than the floor, counted at the floor); Relative:
// (I_measured − I_model) / max(|I_measured|, floor). With standard deviations
// σ per point (weighted least squares) the residuals are in units of σ:
// (I_measured − I_model)/σ for Current and Relative, the logarithm's times
// |I_measured|/σ for Log.
enum class FitObjective { Current, Log, Relative };

// The stages of a fit, in the order they begin. Reading the file is the
// front end's own stage before the fit; the fit reports the other three.
enum class FitStage { Reading = 0, Search = 1, Refinement = 2, Uncertainties = 3 };

// The 95 % intervals: Linear from the Jacobian at the optimum; Profile where
// the cost, the other free parameters re-fitted, stays within the F-quantile
// (χ² with σ) of its minimum.
enum class FitIntervals { Linear, Profile };

struct FitOptions {
    double Area = 0.5;          // [cm²], never fitted
    double Temperature = 300;   // [K], never fitted
    // A held parameter stays at this value (model units).
    std::array<std::optional<double>, FitParameterCount> Held{};
    // Called now and then during the fit; it may throw (ERunCancelled) to end
    // the fit, which then leaves nothing behind.
    std::function<void()> Monitor;
    FitObjective Objective = FitObjective::Current;
    // [A], > 0; without it DefaultCurrentFloor of the currents. Only Log and
    // Relative use it.
    std::optional<double> CurrentFloor;
    // Standard deviations of the currents [A], > 0 and finite, one per
    // point in the order given; empty: every point alike.
    std::vector<double> Sigmas;
    // Called when a stage begins (Search, Refinement, Uncertainties; a
    // refinement alone, RefineFit, begins with Refinement), on the fit's
    // thread; it may throw like Monitor.
    std::function<void(FitStage)> Stage;
    FitIntervals Intervals = FitIntervals::Linear;
};

// Ten times the finest current step: the smallest nonzero difference
// between two of the currents (the instrument's resolution, as the file
// shows it); the largest |I| · 2^-52 when all are equal.
double DefaultCurrentFloor(const std::vector<double>& currents);

// A point the objective left out, by its index in the order given; reason
// "below-current-floor" (|I_measured| below the floor) or "sign" (the
// fitted model current has the other sign and was counted at the floor).
struct FitLeftOut {
    std::size_t Index = 0;
    std::string Reason;
};

// The search ranges (the physical bounds are J0 > 0, Rsh > 0, Rs ≥ 0, n > 0).
inline constexpr double MinimumDiodeFactor = 0.3;
inline constexpr double MaximumDiodeFactor = 10;
inline constexpr double MinimumSaturationCurrentDensity = 1e-40; // [A/cm²]

// Where a parameter's best value lies on the edge of its range.
enum class AtBound { None, Lower, Upper, Infinity };

struct FitResult {
    FitValues Values{};
    std::array<bool, FitParameterCount> Held{};
    std::array<AtBound, FitParameterCount> Bound{};
    double Rmse = 0;                  // [A]
    // From the Jacobian at the optimum with N − p degrees of freedom; J0 and
    // Rsh in logarithms (their standard errors are of ln J0 and ln Rsh, their
    // intervals back in model units); weighted, from χ² with the normal
    // quantile and no rescaling by the residuals. Nothing where the data does not
    // determine the parameter (JᵀJ singular, an interval crossing a bound)
    // or for a held one.
    std::array<std::optional<double>, FitParameterCount> StandardError{};
    std::array<std::optional<std::pair<double, double>>, FitParameterCount> Interval95{};
    // Correlations of the free, determined parameters (1 on the diagonal).
    std::array<std::array<std::optional<double>, FitParameterCount>, FitParameterCount> Correlation{};
    // In the order of the points given.
    std::vector<double> ModelCurrents; // [A]
    std::vector<double> Residuals;     // measured − model [A], the sign of every output
    // Objective evaluations (each: one model current per point).
    std::uint64_t Evaluations = 0;
    FitObjective Objective = FitObjective::Current;
    bool Weighted = false;   // standard deviations given: intervals from χ², not rescaled
    double CurrentFloor = 0; // [A], the floor used (Log and Relative), 0 for Current
    // The objective's sum of squares at the values: [A²] for Current
    // unweighted, else dimensionless (χ² when weighted).
    double Cost = 0;
    std::vector<FitLeftOut> LeftOut; // by index
    // Which intervals Interval95 holds. Profile: the standard errors and
    // correlations stay the linear ones; Interval95 holds the profile
    // interval where both ends were found, and ProfileEnd each end found
    // (lower, upper; model units). An end whose search reached the end of
    // the parameter's range (Rsh at infinity, Rs at 0, …) still within the
    // threshold is open: nothing there, IntervalOpen set.
    FitIntervals Intervals = FitIntervals::Linear;
    std::array<std::array<std::optional<double>, 2>, FitParameterCount> ProfileEnd{};
    std::array<std::array<bool, 2>, FitParameterCount> IntervalOpen{};
};

// The free parameters whose best value lies on a bound or at infinity
// (FitResult::Bound): every interval of the others holds only with them
// there.
std::vector<int> ConditionalParameters(const FitResult& result);
// The free parameters with an open end of their profile interval.
std::vector<int> OpenIntervalParameters(const FitResult& result);

// Points the fit cannot work with. Message() is the Japanese text;
// Text(language) gives either language.
class EFitError : public Exception {
public:
    enum class Kind {
        TooFewPoints,     // not more points than free parameters
        AllVoltagesEqual,
        NotFinite,        // a voltage or current that is not finite
        SizeMismatch,     // different numbers of voltages and currents
        BadHeldValue,     // a held value outside the physical range
        NoFiniteFit,      // the best cost found is not finite
        BadSigma,         // a standard deviation not above 0 or not finite, or not one per point
        BadCurrentFloor,  // a current floor not above 0 or not finite
    };
    explicit EFitError(Kind kind);
    Kind ErrorKind() const noexcept { return m_kind; }
    std::string Text(Language language) const;
    const char* ClassName() const noexcept override { return "EFitError"; }

private:
    Kind m_kind;
};

// Fits the model to the points (voltage [V], current [A], load convention,
// any order; at least as many points as free parameters plus one). Throws
// cellsim::Exception subclasses on a fit that cannot be made (EFitError).
FitResult FitMeasuredCurve(const std::vector<double>& voltages, const std::vector<double>& currents,
                           const FitOptions& options);

// The local solver alone, from the given values (model units; held ones
// as in the options): the best fit near them, not over the whole range. For
// comparing the global search with other searches, and to refine a fit the
// user has adjusted.
FitResult RefineFit(const std::vector<double>& voltages, const std::vector<double>& currents,
                    const FitOptions& options, const FitValues& start);

// The RMSE, model currents and residuals of given values on the points,
// with the same arithmetic the fit uses: for values rounded to texts.
struct Evaluation {
    double Rmse = 0;
    std::vector<double> ModelCurrents;
    std::vector<double> Residuals; // measured − model [A]
};
Evaluation EvaluateFit(const std::vector<double>& voltages, const std::vector<double>& currents,
                       const FitValues& values, double area, double temperature);

// The 0.975 quantile of Student's t distribution with the given degrees of
// freedom (≥ 1), to about 10^-13: the factor of the 95 % intervals.
double StudentQuantile975(long degreesOfFreedom);

// The largest cost (FitResult::Cost's sum of squares) inside the profile
// intervals of a fit whose least cost is minimumCost, with the given free
// parameters and points: χ²_min + 3.84 when weighted, else
// S_min · (1 + F(1, N − p; 0.95)/(N − p)) with F(1, ν; 0.95) = t(0.975, ν)².
double ProfileThreshold(double minimumCost, std::size_t points, int freeParameters, bool weighted);

} // namespace cellsim::fit
