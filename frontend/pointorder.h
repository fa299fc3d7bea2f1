#pragma once
// Where a new point goes in a series whose X values ascend.

#include <cstddef>
#include <vector>

namespace cellsim {

// The index at which x is inserted into xs (ascending): after every value
// less than or equal to x, compared exactly as doubles, so points with equal
// X keep the order in which they arrived. A value not smaller than the last
// is appended at constant cost; otherwise the place is found by scanning back
// from the end, which is short for the points of a later run merged into an
// earlier one. A NaN is not below the last value and is appended.
//   {} , 1 -> 0      {0, 1, 2}, 1 -> 2      {1, 2}, 0 -> 0      {0}, -0.0 -> 1
std::size_t PointInsertionIndex(const std::vector<double>& xs, double x);

} // namespace cellsim
