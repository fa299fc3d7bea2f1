#include "fit.h"

// The global search and the local solver, kept apart:
//
// Global search. For fixed n and Rs, Iph, I0 and Gsh enter the diode
// equation linearly once the measured current is put in for I, so a grid
// over (n, Rs) (n log-spaced over its whole range, Rs = 0 and log-spaced up
// to its bound) gives, node by node, a bounded linear least-squares fit of
// the other three: a cheap start for every region of the range. The nodes
// are ranked by that implicit residual, the best ones (and the best of each
// n) re-ranked by the true-current RMSE, and the best few distinct starts
// refined by the local solver; then the best result again with Rs and Gsh on
// their bounds, since the best fit often lies there. Where the grid's best
// node has the largest n, the series resistance may dominate the curve: a
// second grid, whose linear fit is reweighted towards the current's residual
// and whose Rs is refined row by row, gives starts near each n's own Rs.
//
// Local solver. Levenberg–Marquardt on the true-current residuals, with
// Marquardt's scaling by the diagonal of JᵀJ, Nielsen's damping rule and
// box bounds by projection (a variable on its bound whose gradient points
// outward stays there); a polish tries the undamped step where the damped
// ones end. The
// Jacobian is exact, by implicit differentiation of the diode equation.
//
// Parameters inside: θ = (Jph [A/cm²], ln J0, Gsh [S], Rs [Ω], 1/n). With
// 1/n in place of n the valley of equal fits along which n and ln J0 trade
// (ln J0 ≈ c − V/(n·Vt) keeps the diode current at a voltage V) is a
// straight line, which Gauss–Newton steps follow, not a curve they zig-zag
// across. Gsh ≥ 0 reaches "no shunt" (Gsh = 0) as a plain bound. Sums run
// over the points sorted by voltage, then file order, so they add up in the
// same order on every target; residuals are divided by the largest |I|.
//
// Objectives. The logarithm, the relative difference and weights change
// only the residual of each point and its Jacobian row (the current's times
// a factor), and the grid's linear fit weighs its rows the same way (the
// logarithm's by 1/|I|, its linearisation): the search itself is the same.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

#include "fitmath.h"
#include "onediode.h"

namespace cellsim::fit {

namespace {

std::string FitErrorText(EFitError::Kind kind, Language language)
{
    const bool en = language == Language::English;
    switch (kind) {
    case EFitError::Kind::TooFewPoints:
        return en ? "The curve has too few points: the fit needs more points than free parameters"
                  : "点が少なすぎます。当てはめには自由なパラメータの数より多い点が必要です";
    case EFitError::Kind::AllVoltagesEqual:
        return en ? "All points have the same voltage" : "すべての点の電圧が同じです";
    case EFitError::Kind::NotFinite:
        return en ? "A voltage or current is not a finite number" : "電圧または電流に有限でない値があります";
    case EFitError::Kind::SizeMismatch:
        return en ? "The numbers of voltages and currents differ" : "電圧と電流の個数が異なります";
    case EFitError::Kind::BadHeldValue:
        return en ? "A held value lies outside the physical range" : "固定した値が物理的な範囲の外にあります";
    case EFitError::Kind::NoFiniteFit:
        return en ? "No parameters in the search ranges give a finite error on these points"
                  : "探索範囲のどのパラメータでも、これらの点との誤差が有限になりません";
    case EFitError::Kind::BadSigma:
        return en ? "The standard deviations must be one per point, each above 0 and finite"
                  : "標準偏差は点ごとに 1 つずつ、0 より大きい有限の数でなければなりません";
    case EFitError::Kind::BadCurrentFloor:
        return en ? "The current floor must be above 0 and finite" : "電流の下限は 0 より大きい有限の数でなければなりません";
    }
    return {};
}

} // namespace

EFitError::EFitError(Kind kind) : Exception(FitErrorText(kind, Language::Japanese)), m_kind(kind) {}

std::string EFitError::Text(Language language) const { return FitErrorText(m_kind, language); }

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr int P = FitParameterCount;
using Vector = std::array<double, P>;
using Matrix = std::array<std::array<double, P>, P>;

// The grid of the global search.
constexpr int GridDiodeFactors = 16;
constexpr int GridSeriesResistances = 16;  // Rs = 0 and 15 log-spaced
constexpr double GridSmallestSeriesFraction = 1e-6; // of the range's bound
// The second grid, for curves whose series resistance dominates: passes of
// its linear fit reweighted towards the current's residual, golden sections
// of each n's best Rs, and the rows apart of its starts.
constexpr int GridReweightings = 2;
constexpr int GridSeriesSections = 8;
constexpr std::size_t StartRowsApart = 4;
// Nodes re-ranked by the true-current RMSE, and starts refined.
constexpr int RankedNodes = 40;
constexpr int Starts = 3;
// The grid and the refinement of the starts use at most this many points
// (evenly by index of the sorted points); the best results are then
// refined on all of them.
constexpr std::size_t SearchPoints = 200;
// Local solver: at most this many iterations from a start of the search
// (and PolishIterations for the best result: on curves that determine the
// parameters poorly it creeps along a long, curved valley of nearly equal
// fits); it stops when an accepted step lowers the cost by less than this
// fraction, or when the damping grows past its limit (no step lowers the
// cost any more).
constexpr int MaximumIterations = 50;
constexpr int PolishIterations = 5000;
// Successive pairs of steps whose directions agree this closely (cosine)
// are stretched, by up to this factor.
constexpr double CreepingCosine = 0.9;
constexpr double MaximumExtrapolation = 1024;
constexpr int UnstretchedAfterFailure = 2;
// The least damping: far below the diagonal of JᵀJ, so that along a flat
// valley, whose curvature may lie many orders below the diagonal, the steps
// are Gauss–Newton's; a trace is kept for the Cholesky factors.
constexpr double SmallestDamping = 1e-18;
// The damping of a polish's undamped probe, and how many probes one polish
// takes at most.
constexpr double ProbeDamping = 1e-15;
constexpr int MostProbes = 20;
constexpr double RelativeCostChange = 1e-15;
constexpr double MaximumDamping = 1e16;

struct Points {
    std::vector<double> v;
    std::vector<double> i; // [A]
    // The model currents of the last evaluation on these points: starts for
    // the next, whose parameters are mostly close.
    mutable std::vector<double> last;
    // Objectives other than the plain current: each residual's factor
    // (Current, Relative: 1/σ or 1/max(|I|, floor); Log: 1 or |I|/σ), ln|I|
    // for Log, and the factor of the grid's linear fit (its rows are
    // currents: Log's divided by |I| too).
    std::vector<double> w;
    std::vector<double> logAbs;
    std::vector<double> lw;
};

struct Problem {
    double area;
    double temperature;
    double thermalVoltage;
    double scale;     // largest |I| [A]
    double rsMax;     // [Ω]
    double gMax;      // [S]
    Vector lower;
    Vector upper;
    std::array<bool, P> held{};
    Vector heldTheta{};     // θ of the held values
    std::optional<double> heldJ0; // exactly as given
    std::optional<double> heldRsh;
    std::optional<double> heldN;
    std::function<void()> monitor;
    std::uint64_t evaluations = 0;
    FitObjective objective = FitObjective::Current;
    bool plain = true;    // Current, no standard deviations: residuals (model − measured)/scale
    bool weighted = false;
    double floor = 0;     // [A]
    FitIntervals intervals = FitIntervals::Linear;
    // Points evaluated since the monitor was last called: a large curve calls
    // it between evaluations too, so Cancel is felt within one of them.
    std::size_t pointsSinceMonitor = 0;
};

// Points evaluated between two calls of the monitor inside an iteration.
constexpr std::size_t MonitorEveryPoints = 100000;

// The cell that θ describes (held J0 and Rsh exactly as given).
DiodeCell CellOf(const Problem& pr, const Vector& t)
{
    const double j0 = pr.heldJ0 ? *pr.heldJ0 : Exp(t[FitJ0]);
    double g = t[FitRsh];
    if (pr.heldRsh)
        g = std::isinf(*pr.heldRsh) ? 0.0 : 1 / *pr.heldRsh;
    const double n = pr.heldN ? *pr.heldN : 1 / t[FitN];
    return {t[FitJph] * pr.area, j0 * pr.area, g, t[FitRs], n, pr.temperature};
}

// The residuals (model − measured)/scale and, when asked, the Jacobian
// ∂r/∂θ (one row per point). Returns ½Σr²; +∞ where the model fails.
double Residuals(Problem& pr, const Points& pts, const Vector& t, std::vector<double>& r,
                 std::vector<Vector>* jacobian)
{
    ++pr.evaluations;
    pr.pointsSinceMonitor += pts.v.size();
    if (pr.pointsSinceMonitor >= MonitorEveryPoints && pr.monitor) {
        pr.pointsSinceMonitor = 0;
        pr.monitor();
    }
    const DiodeCell cell = CellOf(pr, t);
    const double a = cell.DiodeFactor * pr.thermalVoltage;
    const double logI0 = Log(cell.SaturationCurrent);
    const std::size_t n = pts.v.size();
    r.resize(n);
    if (jacobian)
        jacobian->resize(n);
    double cost = 0;
    const bool warm = pts.last.size() == n;
    if (!warm)
        pts.last.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double current = warm ? ModelCurrentNear(cell, pts.v[k], pts.last[k]) : ModelCurrent(cell, pts.v[k]);
        pts.last[k] = current;
        double rk;
        double factor = 1; // the Jacobian's below, of the plain residual, to this one's
        if (pr.plain) {
            rk = (current - pts.i[k]) / pr.scale;
        } else if (pr.objective == FitObjective::Log) {
            // The model current in the measured one's direction; the other
            // sign, or nearer 0 than the floor, counts as the floor: the
            // cost stays continuous and never gains by a change of sign.
            const double along = pts.i[k] > 0 ? current : 0.0 - current;
            const bool counted = along > pr.floor;
            rk = (Log(counted ? along : pr.floor) - pts.logAbs[k]) * pts.w[k];
            factor = counted ? pts.w[k] * pr.scale / current : 0.0;
        } else {
            rk = (current - pts.i[k]) * pts.w[k];
            factor = pts.w[k] * pr.scale;
        }
        if (!std::isfinite(rk))
            return Infinity;
        r[k] = rk;
        cost += rk * rk;
        if (jacobian) {
            const double vd = pts.v[k] - current * cell.SeriesResistance;
            const double x = vd / a;
            const double e = x > 700 ? Exp(x + logI0) : cell.SaturationCurrent * Exp(x);
            const double slope = e / a + cell.ShuntConductance;
            const double d = (1 + cell.SeriesResistance * slope) * pr.scale;
            Vector& row = (*jacobian)[k];
            row[FitJph] = -pr.area / d;
            row[FitJ0] = (e - cell.SaturationCurrent) / d;
            row[FitRsh] = vd / d;
            row[FitRs] = -current * slope / d;
            row[FitN] = e * x * cell.DiodeFactor / d; // ∂/∂(1/n) = −n²·∂/∂n
            if (!pr.plain)
                for (double& c : row)
                    c = c * factor;
            for (double& c : row)
                if (!std::isfinite(c))
                    c = 0;
        }
    }
    return 0.5 * cost;
}

double Cost(Problem& pr, const Points& pts, const Vector& t)
{
    std::vector<double> r;
    return Residuals(pr, pts, t, r, nullptr);
}

// Solves A x = b for the variables in `use` by Cholesky; false where A is
// not positive definite there.
bool SolveSymmetric(Matrix a, Vector b, const std::array<bool, P>& use, Vector& x)
{
    std::array<int, P> idx{};
    int m = 0;
    for (int j = 0; j < P; ++j)
        if (use[j])
            idx[m++] = j;
    double l[P][P] = {};
    for (int p = 0; p < m; ++p) {
        for (int q = 0; q <= p; ++q) {
            double s = a[idx[p]][idx[q]];
            for (int k = 0; k < q; ++k)
                s -= l[p][k] * l[q][k];
            if (p == q) {
                if (!(s > 0))
                    return false;
                l[p][p] = Sqrt(s);
            } else {
                l[p][q] = s / l[q][q];
            }
        }
    }
    double y[P] = {};
    for (int p = 0; p < m; ++p) {
        double s = b[idx[p]];
        for (int k = 0; k < p; ++k)
            s -= l[p][k] * y[k];
        y[p] = s / l[p][p];
    }
    x = Vector{};
    for (int p = m - 1; p >= 0; --p) {
        double s = y[p];
        for (int k = p + 1; k < m; ++k)
            s -= l[k][p] * x[idx[k]];
        x[idx[p]] = s / l[p][p];
    }
    return true;
}

struct LocalResult {
    Vector theta;
    double cost;
};

// Levenberg–Marquardt from t over the variables in `free`, within the box.
LocalResult Refine(Problem& pr, const Points& pts, Vector t, const std::array<bool, P>& free,
                   int maximumIterations = MaximumIterations)
{
    for (int j = 0; j < P; ++j)
        t[j] = std::clamp(t[j], pr.lower[j], pr.upper[j]);
    std::vector<double> r;
    std::vector<double> rNew;
    std::vector<Vector> jac;
    std::vector<Vector> jacNew;
    double cost = Residuals(pr, pts, t, r, &jac);
    if (!std::isfinite(cost))
        return {t, cost};
    double lambda = 1e-3;
    double rejectionFactor = 2;
    const bool polishing = maximumIterations > MaximumIterations;
    int probes = 0;
    bool probing = false;
    // Iterations left whose creeping steps are not stretched, after a
    // stretch that gained nothing.
    int unstretched = 0;
    Vector lastTwo{};
    Vector twoBack{};
    bool haveTwoBack = false;
    for (int iteration = 0; iteration < maximumIterations; ++iteration) {
        if (iteration % 16 == 0 && pr.monitor)
            pr.monitor();
        Matrix h{};
        Vector g{};
        for (std::size_t k = 0; k < r.size(); ++k) {
            const Vector& row = jac[k];
            for (int p = 0; p < P; ++p) {
                if (!free[p])
                    continue;
                g[p] += row[p] * r[k];
                for (int q = 0; q <= p; ++q)
                    if (free[q])
                        h[p][q] += row[p] * row[q];
            }
        }
        std::array<bool, P> use{};
        double largestDiagonal = 0;
        for (int p = 0; p < P; ++p) {
            for (int q = 0; q < p; ++q)
                h[q][p] = h[p][q];
            // A variable on its bound whose descent direction points outward
            // stays on the bound this step.
            const bool outward =
                (t[p] <= pr.lower[p] && g[p] > 0) || (t[p] >= pr.upper[p] && g[p] < 0);
            use[p] = free[p] && !outward;
            if (use[p])
                largestDiagonal = std::max(largestDiagonal, h[p][p]);
        }
        if (largestDiagonal == 0)
            break;
        bool accepted = false;
        bool converged = false;
        bool probeFailed = false;
        while (lambda <= MaximumDamping) {
            Matrix damped = h;
            Vector minusG{};
            for (int p = 0; p < P; ++p) {
                damped[p][p] += lambda * std::max(h[p][p], 1e-12 * largestDiagonal);
                minusG[p] = -g[p];
            }
            Vector step;
            bool solved = SolveSymmetric(damped, minusG, use, step);
            if (solved) {
                // A variable on its bound whose step would leave the box
                // stays on the bound, and the step of the others is solved
                // without it: clamping it would bend the step away from the
                // one the model predicts, and the damping would grow.
                std::array<bool, P> inside = use;
                bool pinned = false;
                bool any = false;
                for (int p = 0; p < P; ++p) {
                    if (use[p] && ((t[p] <= pr.lower[p] && step[p] < 0) || (t[p] >= pr.upper[p] && step[p] > 0))) {
                        inside[p] = false;
                        pinned = true;
                    }
                    any = any || inside[p];
                }
                if (pinned)
                    solved = any && SolveSymmetric(damped, minusG, inside, step);
            }
            if (!solved) {
                if (probing) {
                    probeFailed = true;
                    break;
                }
                lambda *= 4;
                continue;
            }
            Vector next = t;
            bool moved = false;
            for (int p = 0; p < P; ++p) {
                if (!use[p])
                    continue;
                next[p] = std::clamp(t[p] + step[p], pr.lower[p], pr.upper[p]);
                moved = moved || next[p] != t[p];
            }
            if (!moved) {
                converged = true;
                break;
            }
            const double nextCost = Residuals(pr, pts, next, rNew, &jacNew);
            if (nextCost < cost) {
                // The gain against the reduction that the Gauss–Newton model
                // predicts for the step taken sets the next damping.
                double linear = 0;
                double quadratic = 0;
                for (int p = 0; p < P; ++p) {
                    const double dp = next[p] - t[p];
                    linear += g[p] * dp;
                    for (int q = 0; q < P; ++q)
                        quadratic += dp * h[p][q] * (next[q] - t[q]);
                }
                const double predicted = -linear - 0.5 * quadratic;
                const double gain = predicted > 0 ? (cost - nextCost) / predicted : 0.0;
                const double previousCost = cost;
                // Two steps together in the scaled norm, against the last
                // two: across a narrow valley the steps zig-zag, and the sums
                // of pairs point along it.
                const Vector origin = haveTwoBack ? twoBack : t;
                twoBack = t;
                haveTwoBack = true;
                Vector two{};
                double dot = 0;
                double norm = 0;
                double lastNorm = 0;
                for (int p = 0; p < P; ++p) {
                    two[p] = (next[p] - origin[p]) * Sqrt(std::max(h[p][p], 1e-12 * largestDiagonal));
                    dot += two[p] * lastTwo[p];
                    norm += two[p] * two[p];
                    lastNorm += lastTwo[p] * lastTwo[p];
                }
                const bool creeping = dot > CreepingCosine * Sqrt(norm * lastNorm);
                lastTwo = two;
                t = next;
                cost = nextCost;
                r.swap(rNew);
                jac.swap(jacNew);
                // Creeping: the Gauss–Newton steps keep their direction and
                // shrink only slowly (a flat valley where the curvature of
                // the residuals, which JᵀJ leaves out, matters). Longer
                // steps along it, doubled while they lower the cost.
                // A stretch that fails costs an evaluation; after one, the
                // next few creeping steps go unstretched.
                if (creeping && unstretched > 0) {
                    --unstretched;
                } else if (creeping) {
                    unstretched = UnstretchedAfterFailure;
                    for (double factor = 2; factor <= MaximumExtrapolation; factor *= 2) {
                        Vector far = t;
                        for (int p = 0; p < P; ++p)
                            if (use[p])
                                far[p] = std::clamp(origin[p] + factor * (next[p] - origin[p]), pr.lower[p], pr.upper[p]);
                        const double farCost = Residuals(pr, pts, far, rNew, &jacNew);
                        if (!(farCost < cost))
                            break;
                        unstretched = 0;
                        t = far;
                        cost = farCost;
                        r.swap(rNew);
                        jac.swap(jacNew);
                    }
                }
                converged = previousCost - cost <= RelativeCostChange * previousCost;
                // Nielsen's rule: less damping the better the model
                // predicted the step, at most a third as much; after a
                // rejection, twice as much, then four times, eight times….
                const double c = 2 * gain - 1;
                lambda = std::max(lambda * std::max(1.0 / 3, 1 - c * c * c), SmallestDamping);
                rejectionFactor = 2;
                accepted = true;
                break;
            }
            if (probing) {
                // The undamped step did not lower the cost either.
                probeFailed = true;
                break;
            }
            lambda *= rejectionFactor;
            rejectionFactor *= 2;
        }
        if (accepted)
            probing = false;
        // Where the damped steps find nothing more, a polish tries the
        // undamped Gauss–Newton step once: Marquardt's damping, relative to
        // the diagonal of JᵀJ, shortens a step along a valley whose
        // curvature is many orders below the diagonal to nearly nothing,
        // so that its gain falls below the cost's rounding.
        if ((!accepted || converged) && polishing && !probeFailed && probes < MostProbes) {
            ++probes;
            probing = true;
            lambda = ProbeDamping;
            continue;
        }
        if (!accepted || converged)
            break;
    }
    return {t, cost};
}

// The points used by the search: all of them, or an even choice by index.
Points Subsample(const Points& pts)
{
    const std::size_t n = pts.v.size();
    if (n <= SearchPoints)
        return pts;
    Points s;
    for (std::size_t k = 0; k < SearchPoints; ++k) {
        const std::size_t index = k * (n - 1) / (SearchPoints - 1);
        s.v.push_back(pts.v[index]);
        s.i.push_back(pts.i[index]);
        if (!pts.w.empty()) {
            s.w.push_back(pts.w[index]);
            s.logAbs.push_back(pts.logAbs[index]);
            s.lw.push_back(pts.lw[index]);
        }
    }
    return s;
}

// The bounded linear fit of Iph, I0 and Gsh at fixed n and Rs to the
// implicit equation with the measured currents put in:
//   I_k ≈ I0·(e^(x_k) − 1) + vd_k·Gsh − Iph,  vd_k = V_k − I_k·Rs, x_k = vd_k/a.
// Returns θ and the implicit sum of squares (scaled); +∞ when nothing fits.
// Work space of LinearStart, kept across the grid's nodes.
struct GridScratch {
    std::vector<double> x;
    std::vector<double> vd;
    std::array<std::vector<double>, 3> col;
    std::vector<double> y;
    std::vector<double> growth;
    std::vector<double> weight;
};

std::pair<Vector, double> LinearStart(const Problem& pr, const Points& pts, double n, double rs, GridScratch& scratch,
                                      int reweightings = 0)
{
    const std::size_t m = pts.v.size();
    const double a = n * pr.thermalVoltage;
    std::vector<double>& x = scratch.x;
    std::vector<double>& vd = scratch.vd;
    x.resize(m);
    vd.resize(m);
    double xMax = -Infinity;
    for (std::size_t k = 0; k < m; ++k) {
        vd[k] = pts.v[k] - pts.i[k] * rs;
        x[k] = vd[k] / a;
        xMax = std::max(xMax, x[k]);
    }
    // The exponential column divided by e^shift keeps it in range; I0 is
    // then its coefficient times e^-shift.
    const double shift = xMax > 600 ? xMax : 0;
    std::array<std::vector<double>, 3>& col = scratch.col;
    for (auto& c : col)
        c.resize(m);
    std::vector<double>& y = scratch.y;
    y.resize(m);
    std::vector<double>& growth = scratch.growth; // e^(x − shift)
    growth.resize(m);
    const DiodeCell held = CellOf(pr, pr.heldTheta);
    for (std::size_t k = 0; k < m; ++k) {
        // A row in the objective's units: divided by the scale (the plain
        // current), else times the point's factor.
        const auto unit = [&](double current) { return pr.plain ? current / pr.scale : current * pts.lw[k]; };
        col[0][k] = unit(-pr.area);
        // Times the area: the coefficient is the density J0, whose bound
        // is a density bound at every area.
        const double em1 = shift == 0 ? ExpM1(x[k]) : 0.0;
        growth[k] = shift == 0 ? em1 + 1 : Exp(x[k] - shift);
        col[1][k] = unit(pr.area * (shift == 0 ? em1 : growth[k] - Exp(-shift)));
        col[2][k] = unit(vd[k]);
        y[k] = unit(pts.i[k]);
        if (pr.held[FitJph])
            y[k] += unit(held.Photocurrent);
        if (pr.held[FitJ0])
            y[k] -= unit(held.SaturationCurrent * ExpM1(std::min(x[k], 700.0)));
        if (pr.held[FitRsh])
            y[k] -= unit(held.ShuntConductance * vd[k]);
    }
    const double j0Lower = MinimumSaturationCurrentDensity * Exp(shift);
    // Coefficient bounds: Jph free, J0 ≥ its bound, 0 ≤ Gsh ≤ gMax.
    const std::array<double, 3> lo{-Infinity, j0Lower, 0};
    const std::array<double, 3> hi{Infinity, Infinity, pr.gMax};
    const std::array<bool, 3> freeColumn{!pr.held[FitJph], !pr.held[FitJ0], !pr.held[FitRsh]};

    // The rows of the implicit equation, each divided by 1 + Rs·(its
    // diode's and shunt's conductance) at the coefficients of the pass
    // before: the implicit residual is the current's times that factor, so
    // where Rs matters the unweighted fit ranks nodes by points whose
    // current errors it magnifies (the far forward ones), and favours a too
    // small Rs with a too large n over the node nearest the optimum.
    std::vector<double>& weight = scratch.weight;
    std::array<double, 3> bestBeta{};
    const auto solve = [&](bool weighted) {
        // The sums of products of the columns and the measured side, once; each
        // active set then solves its normal equations from them.
        double gram[3][3] = {};
        double side[3] = {};
        double yy = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const double wk = weighted ? weight[k] : 1.0;
            double row[3];
            for (int c = 0; c < 3; ++c)
                row[c] = weighted ? col[c][k] * wk : col[c][k];
            const double yk = weighted ? y[k] * wk : y[k];
            for (int c = 0; c < 3; ++c) {
                side[c] += row[c] * yk;
                for (int d = 0; d <= c; ++d)
                    gram[c][d] += row[c] * row[d];
            }
            yy += yk * yk;
        }
        for (int c = 0; c < 3; ++c)
            for (int d = 0; d < c; ++d)
                gram[d][c] = gram[c][d];
        std::array<double, 3> norm{};
        for (int c = 0; c < 3; ++c)
            norm[c] = gram[c][c] > 0 ? Sqrt(gram[c][c]) : 1;

        // Every active set: each free coefficient free, or on one of its
        // bounds. They are compared by the sum of squares from the sums (the
        // last bits may cancel, which only matters between nearly equal sets);
        // the chosen one's is then summed point by point.
        double bestValue = Infinity;
        bestBeta = {};
        bool found = false;
        for (int mode1 = 0; mode1 < 2; ++mode1)
            for (int mode2 = 0; mode2 < 3; ++mode2) {
                const std::array<int, 3> mode{0, mode1, mode2};
                std::array<double, 3> beta{0, 0, 0};
                std::array<bool, 3> solve{};
                bool skip = false;
                for (int c = 0; c < 3; ++c) {
                    if (!freeColumn[c]) {
                        skip = skip || mode[c] != 0;
                        continue;
                    }
                    if (mode[c] == 0)
                        solve[c] = true;
                    else
                        beta[c] = mode[c] == 1 ? lo[c] : hi[c];
                }
                if (skip)
                    continue;
                // Normal equations of the solved coefficients with the columns
                // scaled to unit norm; the fixed ones move to the right side.
                Matrix h{};
                Vector g{};
                std::array<bool, P> use{};
                for (int c = 0; c < 3; ++c) {
                    if (!solve[c])
                        continue;
                    use[c] = true;
                    double rhs = side[c];
                    for (int d = 0; d < 3; ++d)
                        if (!solve[d] && freeColumn[d])
                            rhs -= gram[c][d] * beta[d];
                    g[c] = rhs / norm[c];
                    for (int d = 0; d < 3; ++d)
                        if (solve[d])
                            h[c][d] = gram[c][d] / (norm[c] * norm[d]);
                    h[c][c] += 1e-13; // a tiny ridge: nearly parallel columns still solve
                }
                Vector solution{};
                if ((use[0] || use[1] || use[2]) && !SolveSymmetric(h, g, use, solution))
                    continue;
                bool feasible = true;
                for (int c = 0; c < 3; ++c) {
                    if (!solve[c])
                        continue;
                    beta[c] = solution[c] / norm[c];
                    feasible = feasible && beta[c] >= lo[c] && beta[c] <= hi[c] && std::isfinite(beta[c]);
                }
                if (!feasible)
                    continue;
                double value = yy;
                for (int c = 0; c < 3; ++c) {
                    if (!freeColumn[c])
                        continue;
                    value -= 2 * beta[c] * side[c];
                    for (int d = 0; d < 3; ++d)
                        if (freeColumn[d])
                            value += beta[c] * gram[c][d] * beta[d];
                }
                if (!found || value < bestValue) {
                    found = true;
                    bestValue = value;
                    bestBeta = beta;
                }
            }
        return found;
    };
    bool found = solve(false);
    bool reweighted = false;
    for (int pass = 0; found && rs > 0 && pass < reweightings; ++pass) {
        const double i0 = pr.held[FitJ0] ? 0.0 : bestBeta[1] * pr.area;
        const double g = pr.held[FitRsh] ? held.ShuntConductance : bestBeta[2];
        weight.resize(m);
        for (std::size_t k = 0; k < m; ++k) {
            const double diode = pr.held[FitJ0] ? held.SaturationCurrent * Exp(std::min(x[k], 700.0))
                                                : i0 * growth[k];
            const double w = 1 / (1 + rs * (diode / a + g));
            weight[k] = std::isfinite(w) ? w : 0.0;
        }
        const std::array<double, 3> previous = bestBeta;
        if (!solve(true)) {
            bestBeta = previous;
            break;
        }
        reweighted = true;
    }
    if (!found)
        return {pr.heldTheta, Infinity};
    double best = 0;
    for (std::size_t k = 0; k < m; ++k) {
        double e = y[k];
        for (int c = 0; c < 3; ++c)
            if (freeColumn[c])
                e -= bestBeta[c] * col[c][k];
        if (reweighted)
            e = e * weight[k];
        best += e * e;
    }
    Vector t = pr.heldTheta;
    t[FitN] = 1 / n;
    t[FitRs] = rs;
    if (freeColumn[0])
        t[FitJph] = bestBeta[0];
    if (freeColumn[1])
        t[FitJ0] = std::max(Log(bestBeta[1]) - shift, pr.lower[FitJ0]);
    if (freeColumn[2])
        t[FitRsh] = bestBeta[2];
    return {t, best};
}

// A node of the search's grid: θ from the linear fit, its implicit
// residual, its true cost once ranked, and its row (its n).
struct Node {
    Vector theta;
    double implicit;
    double cost;
    std::size_t row;
};

// Each n's best node of the grid whose linear fit is reweighted towards the
// current's residual, its Rs then refined between its neighbours on the grid
// by golden section on ln Rs.
std::vector<Node> SeriesResistanceRows(const Problem& pr, const Points& search, const std::vector<double>& diodeFactors,
                                       const std::vector<double>& seriesResistances, GridScratch& scratch)
{
    std::vector<Node> rows;
    for (std::size_t row = 0; row < diodeFactors.size(); ++row) {
        if (pr.monitor)
            pr.monitor();
        const double n = diodeFactors[row];
        std::optional<Node> best;
        std::size_t bestColumn = 0;
        for (std::size_t column = 0; column < seriesResistances.size(); ++column) {
            auto [theta, implicit] = LinearStart(pr, search, n, seriesResistances[column], scratch, GridReweightings);
            if (std::isfinite(implicit) && (!best || implicit < best->implicit)) {
                best = Node{theta, implicit, Infinity, row};
                bestColumn = column;
            }
        }
        if (!best)
            continue;
        const double rs = seriesResistances[bestColumn];
        if (rs > 0) {
            // Neighbours on the grid; the first nonzero Rs has none below,
            // the bound none above.
            const double ratio = seriesResistances.size() > 2 ? seriesResistances[2] / seriesResistances[1] : 1.0;
            double lo = Log(bestColumn >= 2 ? seriesResistances[bestColumn - 1] : rs / ratio);
            double hi = Log(bestColumn + 1 < seriesResistances.size() ? seriesResistances[bestColumn + 1] : rs);
            constexpr double Golden = 0.6180339887498949;
            const auto at = [&](double x) { return LinearStart(pr, search, n, Exp(x), scratch, GridReweightings); };
            const auto keep = [&](const std::pair<Vector, double>& f) {
                if (f.second < best->implicit) {
                    best->theta = f.first;
                    best->implicit = f.second;
                }
            };
            double x1 = hi - Golden * (hi - lo);
            double x2 = lo + Golden * (hi - lo);
            auto f1 = at(x1);
            auto f2 = at(x2);
            keep(f1);
            keep(f2);
            for (int k = 0; k < GridSeriesSections; ++k) {
                if (f1.second < f2.second) {
                    hi = x2;
                    x2 = x1;
                    f2 = f1;
                    x1 = hi - Golden * (hi - lo);
                    f1 = at(x1);
                    keep(f1);
                } else {
                    lo = x1;
                    x1 = x2;
                    f1 = f2;
                    x2 = lo + Golden * (hi - lo);
                    f2 = at(x2);
                    keep(f2);
                }
            }
        }
        rows.push_back(*best);
    }
    return rows;
}

// Values in model units from θ.
FitValues ValuesOf(const Problem& pr, const Vector& t)
{
    FitValues v;
    v[FitJph] = t[FitJph];
    v[FitJ0] = pr.heldJ0 ? *pr.heldJ0 : Exp(t[FitJ0]);
    v[FitRsh] = pr.heldRsh ? *pr.heldRsh : (t[FitRsh] == 0 ? Infinity : 1 / t[FitRsh]);
    v[FitRs] = t[FitRs];
    // The range's ends exactly where 1/n lies on its bounds.
    v[FitN] = pr.heldN                        ? *pr.heldN
              : t[FitN] >= pr.upper[FitN] ? MinimumDiodeFactor
              : t[FitN] <= pr.lower[FitN] ? MaximumDiodeFactor
                                          : 1 / t[FitN];
    return v;
}

// Student's t: P(|T| < t) for ν degrees of freedom, by the finite sums for
// whole ν (with θ = atan(t/√ν)).
double Atan(double x)
{
    // atan x = π/2 − atan(1/x) for x > 1; halving the angle twice,
    // atan x = 2·atan(x/(1 + √(1 + x²))), brings x below 0.2, where the
    // series converges quickly.
    constexpr double HalfPi = 1.5707963267948966;
    if (x < 0)
        return -Atan(-x);
    if (x > 1)
        return HalfPi - Atan(1 / x);
    double factor = 1;
    for (int k = 0; k < 2; ++k) {
        x = x / (1 + Sqrt(1 + x * x));
        factor *= 2;
    }
    const double x2 = x * x;
    double sum = 0;
    for (int k = 29; k >= 0; --k)
        sum = 1.0 / (2 * k + 1) - x2 * sum;
    return factor * x * sum;
}

double StudentCentralProbability(double t, long nu)
{
    constexpr double TwoOverPi = 0.63661977236758134;
    const double c2 = nu / (nu + t * t); // cos²θ
    const double s = t / Sqrt(nu + t * t); // sinθ
    if (nu % 2 == 0) {
        double term = 1;
        double sum = 1;
        for (long k = 2; k <= nu - 2; k += 2) {
            term *= c2 * (k - 1) / k;
            sum += term;
        }
        return s * sum;
    }
    const double theta = Atan(t / Sqrt(static_cast<double>(nu)));
    if (nu == 1)
        return TwoOverPi * theta;
    double term = 1;
    double sum = 1;
    for (long k = 3; k <= nu - 2; k += 2) {
        term *= c2 * (k - 1) / k;
        sum += term;
    }
    return TwoOverPi * (theta + s * Sqrt(c2) * sum);
}

} // namespace

// The 0.975 quantile of Student's t with ν degrees of freedom: by bisection
// on the finite sums up to 1000, beyond by the Cornish–Fisher expansion
// around the normal quantile (its next term is below 10^-14 there).
double StudentQuantile975(long nu)
{
    if (nu > 1000) {
        constexpr double z = 1.959963984540054;
        const double z2 = z * z;
        const double g1 = (z2 + 1) * z / 4;
        const double g2 = ((5 * z2 + 16) * z2 + 3) * z / 96;
        const double g3 = (((3 * z2 + 19) * z2 + 17) * z2 - 15) * z / 384;
        const double g4 = ((((79 * z2 + 776) * z2 + 1482) * z2 - 1920) * z2 - 945) * z / 92160;
        const double d = static_cast<double>(nu);
        return z + (g1 + (g2 + (g3 + g4 / d) / d) / d) / d;
    }
    double lo = 1.9;
    double hi = 13;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi)
            break;
        if (StudentCentralProbability(mid, nu) < 0.95)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

double ProfileThreshold(double minimumCost, std::size_t points, int freeParameters, bool weighted)
{
    // Weighted, the cost is χ²: Δχ² = z(0.975)² for one parameter. Else σ²
    // is estimated from the residuals, and the likelihood ratio of one
    // parameter gives the F-quantile: S ≤ S_min (1 + F(1, N − p; 0.95)/(N − p)).
    constexpr double z = 1.959963984540054;
    if (weighted)
        return minimumCost + z * z;
    const long dof = static_cast<long>(points) - freeParameters;
    if (dof <= 0)
        return minimumCost;
    const double t = StudentQuantile975(dof);
    return minimumCost * (1 + t * t / static_cast<double>(dof));
}

namespace {

// Standard errors, intervals and correlations at the optimum.
void Uncertainties(Problem& pr, const Points& pts, const Vector& t, FitResult& result)
{
    const std::size_t n = pts.v.size();
    std::array<bool, P> use{};
    int free = 0;
    for (int p = 0; p < P; ++p) {
        if (result.Held[p])
            continue;
        ++free;
        use[p] = result.Bound[p] == AtBound::None;
    }
    if (static_cast<long>(n) - free <= 0)
        return;
    std::vector<double> r;
    std::vector<Vector> jac;
    Residuals(pr, pts, t, r, &jac);
    double ssr = 0;
    for (double x : r)
        ssr += x * x;
    // Columns for θ = (Jph, ln J0, ln Rsh, Rs, n): ∂/∂ln Rsh = −Gsh·∂/∂Gsh.
    Matrix h{};
    for (std::size_t k = 0; k < n; ++k) {
        Vector row = jac[k];
        row[FitRsh] *= -t[FitRsh];
        row[FitN] *= -t[FitN] * t[FitN];
        for (int p = 0; p < P; ++p)
            for (int q = 0; q < P; ++q)
                if (use[p] && use[q])
                    h[p][q] += row[p] * row[q];
    }
    // Pivoted Cholesky of the correlation form of JᵀJ; a pivot below the
    // threshold leaves its parameter (and those after it) undetermined.
    Vector scaleOf{};
    for (int p = 0; p < P; ++p) {
        if (use[p] && !(h[p][p] > 0))
            use[p] = false;
        scaleOf[p] = use[p] ? Sqrt(h[p][p]) : 1;
    }
    Matrix c{};
    for (int p = 0; p < P; ++p)
        for (int q = 0; q < P; ++q)
            c[p][q] = use[p] && use[q] ? h[p][q] / (scaleOf[p] * scaleOf[q]) : 0;
    {
        Matrix work = c;
        std::array<bool, P> done{};
        for (;;) {
            int pivot = -1;
            for (int p = 0; p < P; ++p)
                if (use[p] && !done[p] && (pivot < 0 || work[p][p] > work[pivot][pivot]))
                    pivot = p;
            if (pivot < 0)
                break;
            if (!(work[pivot][pivot] > 1e-12)) {
                for (int p = 0; p < P; ++p)
                    if (!done[p])
                        use[p] = false;
                break;
            }
            done[pivot] = true;
            const double d = work[pivot][pivot];
            for (int p = 0; p < P; ++p)
                for (int q = 0; q < P; ++q)
                    if (!done[p] && !done[q])
                        work[p][q] -= work[p][pivot] * work[pivot][q] / d;
        }
    }
    int determined = 0;
    for (int p = 0; p < P; ++p)
        determined += use[p];
    if (determined == 0)
        return;
    // The inverse of the determined block, column by column.
    Matrix inverse{};
    for (int q = 0; q < P; ++q) {
        if (!use[q])
            continue;
        Vector e{};
        e[q] = 1;
        Vector x;
        if (!SolveSymmetric(c, e, use, x))
            return;
        for (int p = 0; p < P; ++p)
            inverse[p][q] = x[p];
    }
    const long dof = static_cast<long>(n) - free;
    // J and the residuals are both divided by the scale, which cancels.
    // Weighted, they are in units of σ: the covariance is (JᵀJ)⁻¹ itself and
    // the interval's factor the normal quantile (Δχ² = 3.84 for one
    // parameter).
    const double s2 = pr.weighted ? 1.0 : ssr / static_cast<double>(dof);
    const double tq = pr.weighted ? 1.959963984540054 : StudentQuantile975(dof);
    Vector se{};
    for (int p = 0; p < P; ++p) {
        if (!use[p])
            continue;
        se[p] = Sqrt(s2 * inverse[p][p]) / scaleOf[p];
        const double centre = p == FitJ0 ? Log(result.Values[FitJ0])
                              : p == FitRsh ? Log(result.Values[FitRsh])
                                            : result.Values[p];
        double lo = centre - tq * se[p];
        double hi = centre + tq * se[p];
        if (p == FitJ0 || p == FitRsh) {
            lo = Exp(lo);
            hi = Exp(hi);
        }
        if (!std::isfinite(lo) || !std::isfinite(hi) || (p == FitRs && lo < 0) || (p == FitN && lo <= 0) ||
            (p == FitRsh && hi == Infinity)) {
            use[p] = false;
            continue;
        }
        result.StandardError[p] = se[p];
        result.Interval95[p] = std::make_pair(lo, hi);
    }
    // One value for each pair: the inverse computed column by column is
    // symmetric only to rounding.
    for (int p = 0; p < P; ++p)
        for (int q = p; q < P; ++q)
            if (use[p] && use[q])
                result.Correlation[p][q] = result.Correlation[q][p] =
                    p == q ? 1.0 : inverse[p][q] / Sqrt(inverse[p][p] * inverse[q][q]);
}

// A free parameter's change in θ for the first step of its profile: the
// linear interval's half-width, or without one a small part of its value
// or range.
double ProfileStep(const Problem& pr, const Vector& t, const FitResult& result, int p)
{
    double step = 0;
    if (const auto& se = result.StandardError[p]) {
        constexpr double z = 1.959963984540054;
        switch (p) {
        case FitRsh: step = z * *se * t[p]; break;        // of ln Rsh, Gsh = 1/Rsh
        case FitN: step = z * *se * t[p] * t[p]; break;   // of n, θ = 1/n
        default: step = z * *se;                          // Jph, ln J0, Rs
        }
    }
    if (step > 0 && std::isfinite(step))
        return step;
    switch (p) {
    case FitJph: return std::max(1e-3 * std::fabs(t[p]), 1e-6 * pr.scale / pr.area);
    case FitJ0: return 0.1;
    case FitRsh: return std::max(0.1 * t[p], 1e-6 * pr.gMax);
    case FitRs: return std::max(0.1 * t[p], 1e-6 * pr.rsMax);
    default: return 0.01 * t[p];
    }
}

// Profile-likelihood intervals: for each free parameter, where the cost with
// the other free parameters re-fitted by the local solver (from the nearest
// point inside) reaches ProfileThreshold. Searched in the solver's θ (ln J0,
// Gsh = 1/Rsh, 1/n): outward from the optimum by doubling steps until the
// cost passes the threshold, then by regula falsi (Illinois) to it. A side
// whose search reaches the end of the range still inside is open.
void ProfileIntervals(Problem& pr, const Points& pts, const Vector& t, FitResult& result)
{
    result.Intervals = FitIntervals::Profile;
    result.Interval95 = {};
    std::array<bool, P> freeMask{};
    int free = 0;
    for (int p = 0; p < P; ++p) {
        freeMask[p] = !pr.held[p];
        free += freeMask[p];
    }
    const std::size_t n = pts.v.size();
    if (static_cast<long>(n) - free <= 0)
        return;
    std::vector<double> r;
    // Residuals' cost is ½ Σ r² (scaled by the largest current when plain:
    // the threshold's ratio is the same).
    const double minimum = Residuals(pr, pts, t, r, nullptr);
    if (!std::isfinite(minimum))
        return;
    const double threshold = 0.5 * ProfileThreshold(2 * minimum, n, free, pr.weighted);
    constexpr int MaximumDoublings = 64;
    constexpr int MaximumRootSteps = 100;
    constexpr double RootTolerance = 1e-11; // of the threshold
    for (int p = 0; p < P; ++p) {
        if (!freeMask[p])
            continue;
        std::array<bool, P> mask = freeMask;
        mask[p] = false;
        const double firstStep = ProfileStep(pr, t, result, p);
        for (int side = 0; side < 2; ++side) {
            const double direction = side == 0 ? -1.0 : 1.0;
            const double end = side == 0 ? pr.lower[p] : pr.upper[p];
            // The cost with θ_p at c, the others re-fitted from `from`.
            const auto excess = [&](const Vector& from, double c, Vector& theta) {
                Vector start = from;
                start[p] = c;
                const LocalResult lr = Refine(pr, pts, start, mask);
                theta = lr.theta;
                return std::isfinite(lr.cost) ? lr.cost - threshold : Infinity;
            };
            Vector inside = t;
            double insideC = t[p];
            double insideF = minimum - threshold;
            double outsideC = 0;
            double outsideF = 0;
            bool closed = false;
            double h = firstStep;
            for (int k = 0; k < MaximumDoublings; ++k, h *= 2) {
                const double c = std::clamp(t[p] + direction * h, pr.lower[p], pr.upper[p]);
                Vector theta;
                const double f = excess(inside, c, theta);
                if (f > 0) {
                    closed = true;
                    outsideC = c;
                    outsideF = f;
                    break;
                }
                inside = theta;
                insideC = c;
                insideF = f;
                if (c == end)
                    break;
            }
            // The value of θ_p in model units, and on which side it lies.
            const bool reversed = p == FitRsh || p == FitN; // θ falls as the value grows
            const int which = reversed ? 1 - side : side;
            if (!closed) {
                result.IntervalOpen[p][which] = true;
                continue;
            }
            double bestC = std::fabs(insideF) <= outsideF ? insideC : outsideC;
            double bestF = std::min(std::fabs(insideF), outsideF);
            int retained = 0; // which end the last step kept twice: −1 inside, +1 outside
            for (int k = 0; k < MaximumRootSteps && bestF > RootTolerance * threshold; ++k) {
                double c = 0.5 * (insideC + outsideC);
                if (std::isfinite(outsideF)) {
                    const double secant = insideC - insideF * (outsideC - insideC) / (outsideF - insideF);
                    if ((secant - insideC) * (secant - outsideC) < 0)
                        c = secant;
                }
                if (c == insideC || c == outsideC)
                    break;
                Vector theta;
                const double f = excess(inside, c, theta);
                if (std::fabs(f) < bestF) {
                    bestF = std::fabs(f);
                    bestC = c;
                }
                if (f > 0) {
                    outsideC = c;
                    outsideF = f;
                    if (retained < 0)
                        insideF *= 0.5;
                    retained = -1;
                } else {
                    inside = theta;
                    insideC = c;
                    insideF = f;
                    if (retained > 0)
                        outsideF *= 0.5;
                    retained = 1;
                }
            }
            // An end that the search pressed against the range's end: the
            // re-fit there from inside lost the valley (the profile has
            // another branch within the threshold), so not an end.
            if (std::isfinite(end) && std::fabs(bestC - end) <= 1e-9 * std::max(1.0, std::fabs(end))) {
                result.IntervalOpen[p][which] = true;
                continue;
            }
            const double value = p == FitJ0 ? Exp(bestC) : reversed ? 1 / bestC : bestC;
            result.ProfileEnd[p][which] = value;
        }
        const auto& e = result.ProfileEnd[p];
        if (e[0] && e[1])
            result.Interval95[p] = std::make_pair(*e[0], *e[1]);
    }
}

// The points in summing order: by voltage, then by file order.
std::vector<std::size_t> SortedOrder(const std::vector<double>& voltages)
{
    std::vector<std::size_t> order(voltages.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return voltages[a] < voltages[b]; });
    return order;
}

} // namespace

std::vector<int> ConditionalParameters(const FitResult& result)
{
    std::vector<int> parameters;
    for (int p = 0; p < P; ++p)
        if (!result.Held[p] && result.Bound[p] != AtBound::None)
            parameters.push_back(p);
    return parameters;
}

std::vector<int> OpenIntervalParameters(const FitResult& result)
{
    std::vector<int> parameters;
    for (int p = 0; p < P; ++p)
        if (result.IntervalOpen[p][0] || result.IntervalOpen[p][1])
            parameters.push_back(p);
    return parameters;
}

double DefaultCurrentFloor(const std::vector<double>& currents)
{
    std::vector<double> sorted = currents;
    std::sort(sorted.begin(), sorted.end());
    double step = Infinity;
    double largest = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        largest = std::max(largest, std::fabs(sorted[k]));
        if (k > 0 && sorted[k] > sorted[k - 1])
            step = std::min(step, sorted[k] - sorted[k - 1]);
    }
    if (step == Infinity)
        return largest > 0 ? largest * 0x1p-52 : 0x1p-52;
    return 10 * step;
}

Evaluation EvaluateFit(const std::vector<double>& voltages, const std::vector<double>& currents,
                       const FitValues& values, double area, double temperature)
{
    const TCellParameters p{values[FitJph], area, values[FitJ0], values[FitRsh], values[FitRs], values[FitN],
                            temperature};
    const DiodeCell cell = DiodeCellFromParameters(p);
    const std::size_t n = voltages.size();
    Evaluation e;
    e.ModelCurrents.resize(n);
    e.Residuals.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        e.ModelCurrents[k] = ModelCurrent(cell, voltages[k]);
        e.Residuals[k] = currents[k] - e.ModelCurrents[k];
    }
    double sum = 0;
    for (std::size_t k : SortedOrder(voltages))
        sum += e.Residuals[k] * e.Residuals[k];
    e.Rmse = n == 0 ? 0 : Sqrt(sum / static_cast<double>(n));
    return e;
}

namespace {

// The problem in the fit's own terms; checks the input.
struct Setup {
    Problem pr;
    Points pts;
    std::array<bool, P> freeMask{};
    // Log: the points below the current floor, left out (indices as given).
    std::vector<std::size_t> belowFloor;
};

Setup MakeSetup(const std::vector<double>& voltages, const std::vector<double>& currents, const FitOptions& options)
{
    if (voltages.size() != currents.size())
        throw EFitError(EFitError::Kind::SizeMismatch);
    int free = 0;
    for (int p = 0; p < P; ++p)
        free += !options.Held[p].has_value();
    if (voltages.size() < static_cast<std::size_t>(free) + 1 || voltages.empty())
        throw EFitError(EFitError::Kind::TooFewPoints);
    for (std::size_t k = 0; k < voltages.size(); ++k)
        if (!std::isfinite(voltages[k]) || !std::isfinite(currents[k]))
            throw EFitError(EFitError::Kind::NotFinite);
    const bool weighted = !options.Sigmas.empty();
    if (weighted) {
        if (options.Sigmas.size() != voltages.size())
            throw EFitError(EFitError::Kind::BadSigma);
        for (double sigma : options.Sigmas)
            if (!(sigma > 0) || !std::isfinite(sigma))
                throw EFitError(EFitError::Kind::BadSigma);
    }
    if (options.CurrentFloor && (!(*options.CurrentFloor > 0) || !std::isfinite(*options.CurrentFloor)))
        throw EFitError(EFitError::Kind::BadCurrentFloor);

    Setup setup;
    Problem& pr = setup.pr;
    Points& pts = setup.pts;
    pr.area = options.Area;
    pr.temperature = options.Temperature;
    pr.thermalVoltage = ThermalVoltage(options.Temperature);
    pr.monitor = options.Monitor;
    pr.objective = options.Objective;
    pr.weighted = weighted;
    pr.plain = options.Objective == FitObjective::Current && !weighted;
    pr.intervals = options.Intervals;
    if (options.Objective != FitObjective::Current)
        pr.floor = options.CurrentFloor ? *options.CurrentFloor : DefaultCurrentFloor(currents);

    const std::vector<std::size_t> order = SortedOrder(voltages);
    for (std::size_t k : order) {
        const double current = currents[k];
        const double size = std::fabs(current);
        if (pr.objective == FitObjective::Log && !(size >= pr.floor)) {
            setup.belowFloor.push_back(k);
            continue;
        }
        pts.v.push_back(voltages[k]);
        pts.i.push_back(current);
        if (pr.plain)
            continue;
        const double sigma = weighted ? options.Sigmas[k] : 0.0;
        switch (pr.objective) {
        case FitObjective::Log:
            pts.w.push_back(weighted ? size / sigma : 1.0);
            pts.logAbs.push_back(Log(size));
            pts.lw.push_back(pts.w.back() / size);
            break;
        default:
            pts.w.push_back(1 / (weighted ? sigma : std::max(size, pr.floor)));
            pts.logAbs.push_back(0);
            pts.lw.push_back(pts.w.back());
        }
    }
    std::sort(setup.belowFloor.begin(), setup.belowFloor.end());
    if (pts.v.size() < static_cast<std::size_t>(free) + 1)
        throw EFitError(EFitError::Kind::TooFewPoints);
    const double span = pts.v.back() - pts.v.front();
    if (!(span > 0))
        throw EFitError(EFitError::Kind::AllVoltagesEqual);
    pr.scale = 0;
    for (double i : pts.i)
        pr.scale = std::max(pr.scale, std::fabs(i));
    if (pr.scale == 0)
        pr.scale = 1;
    pr.rsMax = 10 * (span / pr.scale);
    pr.gMax = 1000 / pr.rsMax;
    pr.lower = {-Infinity, Log(MinimumSaturationCurrentDensity), 0, 0, 1 / MaximumDiodeFactor};
    pr.upper = {Infinity, Infinity, pr.gMax, pr.rsMax, 1 / MinimumDiodeFactor};

    // Held values: fixed in θ, the box closed around them.
    for (int p = 0; p < P; ++p) {
        if (!options.Held[p])
            continue;
        const double value = *options.Held[p];
        pr.held[p] = true;
        double t = value;
        switch (p) {
        case FitJ0:
            if (!(value > 0) || !std::isfinite(value))
                throw EFitError(EFitError::Kind::BadHeldValue);
            pr.heldJ0 = value;
            t = Log(value);
            break;
        case FitRsh:
            if (!(value > 0))
                throw EFitError(EFitError::Kind::BadHeldValue);
            pr.heldRsh = value;
            t = std::isinf(value) ? 0.0 : 1 / value;
            break;
        case FitRs:
            if (!(value >= 0) || !std::isfinite(value))
                throw EFitError(EFitError::Kind::BadHeldValue);
            break;
        case FitN:
            if (!(value > 0) || !std::isfinite(value))
                throw EFitError(EFitError::Kind::BadHeldValue);
            pr.heldN = value;
            t = 1 / value;
            break;
        default:
            if (!std::isfinite(value))
                throw EFitError(EFitError::Kind::BadHeldValue);
        }
        pr.heldTheta[p] = t;
        pr.lower[p] = t;
        pr.upper[p] = t;
    }
    for (int p = 0; p < P; ++p)
        setup.freeMask[p] = !pr.held[p];
    return setup;
}

// The result at θ: values, bounds, the RMSE of the values as reported, and
// the uncertainties.
FitResult Finish(Problem& pr, const Points& pts, const Vector& theta, const std::vector<double>& voltages,
                 const std::vector<double>& currents, const std::vector<std::size_t>& belowFloor)
{
    FitResult result;
    result.Held = pr.held;
    result.Values = ValuesOf(pr, theta);
    for (int p = 0; p < P; ++p) {
        if (pr.held[p])
            continue;
        if (p == FitRsh && theta[p] == 0)
            result.Bound[p] = AtBound::Infinity;
        else if ((p == FitRsh || p == FitN) && theta[p] >= pr.upper[p])
            result.Bound[p] = AtBound::Lower; // the largest conductance or 1/n: the smallest Rsh or n
        else if (p == FitN && theta[p] <= pr.lower[p])
            result.Bound[p] = AtBound::Upper;
        else if (theta[p] <= pr.lower[p])
            result.Bound[p] = AtBound::Lower;
        else if (theta[p] >= pr.upper[p])
            result.Bound[p] = AtBound::Upper;
    }
    Evaluation e = EvaluateFit(voltages, currents, result.Values, pr.area, pr.temperature);
    result.Rmse = e.Rmse;
    result.Objective = pr.objective;
    result.Weighted = pr.weighted;
    result.CurrentFloor = pr.floor;
    if (pr.plain) {
        // Σ (I − I_model)², as the RMSE sums it.
        for (std::size_t k : SortedOrder(voltages))
            result.Cost += e.Residuals[k] * e.Residuals[k];
    } else {
        std::vector<double> r;
        Residuals(pr, pts, theta, r, nullptr);
        for (double x : r)
            result.Cost += x * x;
    }
    if (pr.objective == FitObjective::Log) {
        std::size_t next = 0; // through the points below the floor, in index order
        for (std::size_t k = 0; k < voltages.size(); ++k) {
            if (next < belowFloor.size() && belowFloor[next] == k) {
                result.LeftOut.push_back({k, "below-current-floor"});
                ++next;
            } else if (currents[k] > 0 ? !(e.ModelCurrents[k] > 0) : !(e.ModelCurrents[k] < 0)) {
                result.LeftOut.push_back({k, "sign"});
            }
        }
    }
    result.ModelCurrents = std::move(e.ModelCurrents);
    result.Residuals = std::move(e.Residuals);
    Uncertainties(pr, pts, theta, result);
    if (pr.intervals == FitIntervals::Profile)
        ProfileIntervals(pr, pts, theta, result);
    result.Evaluations = pr.evaluations;
    return result;
}
} // namespace

namespace {

void BeginStage(const FitOptions& options, FitStage stage)
{
    if (options.Stage)
        options.Stage(stage);
}

} // namespace

FitResult FitMeasuredCurve(const std::vector<double>& voltages, const std::vector<double>& currents,
                           const FitOptions& options)
{
    Setup setup = MakeSetup(voltages, currents, options);
    BeginStage(options, FitStage::Search);
    Problem& pr = setup.pr;
    const Points& pts = setup.pts;
    const std::array<bool, P>& freeMask = setup.freeMask;
    // The grid.
    const Points search = Subsample(pts);
    std::vector<double> diodeFactors;
    std::vector<double> seriesResistances;
    if (pr.held[FitN]) {
        diodeFactors.push_back(*pr.heldN);
    } else {
        const double step = Log(MaximumDiodeFactor / MinimumDiodeFactor) / (GridDiodeFactors - 1);
        for (int k = 0; k < GridDiodeFactors; ++k)
            diodeFactors.push_back(MinimumDiodeFactor * Exp(step * k));
    }
    if (pr.held[FitRs]) {
        seriesResistances.push_back(pr.heldTheta[FitRs]);
    } else {
        seriesResistances.push_back(0);
        const double step = -Log(GridSmallestSeriesFraction) / (GridSeriesResistances - 2);
        for (int k = 0; k < GridSeriesResistances - 1; ++k)
            seriesResistances.push_back(pr.rsMax * GridSmallestSeriesFraction * Exp(step * k));
        seriesResistances.back() = pr.rsMax;
    }
    std::vector<Node> nodes;
    GridScratch scratch;
    for (std::size_t row = 0; row < diodeFactors.size(); ++row) {
        if (pr.monitor)
            pr.monitor();
        for (double rs : seriesResistances) {
            auto [theta, implicit] = LinearStart(pr, search, diodeFactors[row], rs, scratch);
            if (std::isfinite(implicit))
                nodes.push_back({theta, implicit, Infinity, row});
        }
    }
    // Re-rank the best by the implicit residual, and the best of each n, by
    // the true-current cost.
    std::vector<std::size_t> byImplicit(nodes.size());
    std::iota(byImplicit.begin(), byImplicit.end(), std::size_t{0});
    std::stable_sort(byImplicit.begin(), byImplicit.end(),
                     [&](std::size_t a, std::size_t b) { return nodes[a].implicit < nodes[b].implicit; });
    std::vector<bool> chosen(nodes.size(), false);
    for (std::size_t k = 0; k < byImplicit.size() && k < static_cast<std::size_t>(RankedNodes); ++k)
        chosen[byImplicit[k]] = true;
    {
        std::vector<bool> rowSeen(diodeFactors.size(), false);
        for (std::size_t k : byImplicit)
            if (!rowSeen[nodes[k].row]) {
                rowSeen[nodes[k].row] = true;
                chosen[k] = true;
            }
    }
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < nodes.size(); ++k)
        if (chosen[k]) {
            nodes[k].cost = Cost(pr, search, nodes[k].theta);
            if (std::isfinite(nodes[k].cost))
                candidates.push_back(k);
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return nodes[a].cost < nodes[b].cost; });

    // Local refinement from the best starts, on the search points.
    BeginStage(options, FitStage::Refinement);
    std::vector<LocalResult> results;
    // The best node at the largest n: on a curve whose series resistance
    // dominates (Rs·|I| ≫ n·Vt), no node of the right n has an Rs near
    // enough to fit, since the grid's steps of Rs shift the diode's voltage
    // by far more than n·Vt; the grid then favours the gentlest diode, and
    // the local solver would creep from there along a long valley. A second
    // grid finds each n's own Rs; its best starts apart are refined after
    // the first grid's best.
    const bool seriesDominated = !pr.held[FitN] && !pr.held[FitRs] && !candidates.empty() &&
                                 nodes[candidates.front()].row + 1 == diodeFactors.size();
    if (seriesDominated) {
        results.push_back(Refine(pr, search, nodes[candidates.front()].theta, freeMask));
        const std::vector<Node> rows = SeriesResistanceRows(pr, search, diodeFactors, seriesResistances, scratch);
        std::vector<std::pair<double, std::size_t>> ranked;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const double cost = Cost(pr, search, rows[k].theta);
            if (std::isfinite(cost))
                ranked.push_back({cost, k});
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::size_t> taken;
        for (const auto& [cost, k] : ranked) {
            if (taken.size() >= static_cast<std::size_t>(Starts))
                break;
            bool apart = true;
            for (std::size_t other : taken) {
                const std::size_t a = rows[k].row;
                const std::size_t b = rows[other].row;
                apart = apart && (a > b ? a - b : b - a) >= StartRowsApart;
            }
            if (!apart)
                continue;
            taken.push_back(k);
            results.push_back(Refine(pr, search, rows[k].theta, freeMask));
        }
    } else {
        for (std::size_t k = 0; k < candidates.size() && k < static_cast<std::size_t>(Starts); ++k)
            results.push_back(Refine(pr, search, nodes[candidates[k]].theta, freeMask));
    }
    if (results.empty()) {
        Vector t = pr.heldTheta;
        if (!pr.held[FitN])
            t[FitN] = 1;
        if (!pr.held[FitJ0])
            t[FitJ0] = pr.lower[FitJ0];
        results.push_back(Refine(pr, search, t, freeMask));
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const LocalResult& a, const LocalResult& b) { return a.cost < b.cost; });
    // A bound is taken where leaving it gains no more than rounding: a
    // curve made without a shunt is reported so, not with a shunt of 10^20 Ω
    // that fits it better in the last bits.
    const auto preferBound = [&](const Points& on, LocalResult& best, const std::array<bool, P>& mask,
                                 const Vector& start) {
        const double roundingLevel = 1e-24 * static_cast<double>(on.v.size());
        const LocalResult onBound = Refine(pr, on, start, mask, PolishIterations);
        if (onBound.cost <= best.cost * (1 + 1e-12) + roundingLevel)
            best = onBound;
        // Free again from there: a search's short run first, polished only
        // where it already beats the best (mostly it falls back into the
        // best's valley from far away).
        LocalResult r = Refine(pr, on, onBound.theta, freeMask);
        if (r.cost < best.cost * (1 - 1e-12) - roundingLevel) {
            r = Refine(pr, on, r.theta, freeMask, PolishIterations);
            best = r;
        }
    };
    LocalResult best = Refine(pr, search, results.front().theta, freeMask, PolishIterations);
    // The best fit with Rs, Gsh or both on their lower bounds, and then
    // free again from there, where the free fit lies near them: Rs·|I|max
    // below a tenth of n·Vt, Gsh·(voltage span) below a tenth of |I|max.
    // (Farther away the bound would have to be a separate minimum, which the
    // grid's nodes at Rs = 0 and the projected steps reach.)
    const double a = (1 / best.theta[FitN]) * pr.thermalVoltage;
    const bool nearRs = best.theta[FitRs] * pr.scale <= 0.1 * a;
    const bool nearG = best.theta[FitRsh] * (search.v.back() - search.v.front()) <= 0.1 * pr.scale;
    for (int variant = 0; variant < 3; ++variant) {
        std::array<bool, P> mask = freeMask;
        Vector t = best.theta;
        if (variant != 1 && !pr.held[FitRs] && nearRs) {
            mask[FitRs] = false;
            t[FitRs] = 0;
        }
        if (variant != 0 && !pr.held[FitRsh] && nearG) {
            mask[FitRsh] = false;
            t[FitRsh] = 0;
        }
        if (variant == 2 && !(nearRs && nearG))
            continue;
        if (mask != freeMask)
            preferBound(search, best, mask, t);
    }
    if (search.v.size() != pts.v.size()) {
        // On every point: the best, free and, where it lies on a bound, on
        // that bound.
        std::array<bool, P> mask = freeMask;
        for (int p : {FitRs, FitRsh})
            if (best.theta[p] == 0)
                mask[p] = false;
        const Vector start = best.theta;
        best = Refine(pr, pts, start, freeMask, PolishIterations);
        if (mask != freeMask)
            preferBound(pts, best, mask, start);
    }

    BeginStage(options, FitStage::Uncertainties);
    FitResult result = Finish(pr, pts, best.theta, voltages, currents, setup.belowFloor);
    // A best cost that is not finite is no fit: never a result of inf.
    if (!std::isfinite(result.Rmse))
        throw EFitError(EFitError::Kind::NoFiniteFit);
    return result;
}

FitResult RefineFit(const std::vector<double>& voltages, const std::vector<double>& currents,
                    const FitOptions& options, const FitValues& start)
{
    Setup setup = MakeSetup(voltages, currents, options);
    Problem& pr = setup.pr;
    Vector t = pr.heldTheta;
    if (!pr.held[FitJph])
        t[FitJph] = start[FitJph];
    if (!pr.held[FitJ0])
        t[FitJ0] = Log(start[FitJ0]);
    if (!pr.held[FitRsh])
        t[FitRsh] = std::isinf(start[FitRsh]) ? 0.0 : 1 / start[FitRsh];
    if (!pr.held[FitRs])
        t[FitRs] = start[FitRs];
    if (!pr.held[FitN])
        t[FitN] = 1 / start[FitN];
    for (double x : t)
        if (x != x)
            throw EFitError(EFitError::Kind::BadHeldValue);
    BeginStage(options, FitStage::Refinement);
    const LocalResult r = Refine(pr, setup.pts, t, setup.freeMask, PolishIterations);
    BeginStage(options, FitStage::Uncertainties);
    return Finish(pr, setup.pts, r.theta, voltages, currents, setup.belowFloor);
}

} // namespace cellsim::fit
