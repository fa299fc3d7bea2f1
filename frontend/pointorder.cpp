/*
 * Finds where a new X value belongs in an ascending series; the insertion is the caller's.
 */
#include "pointorder.h"

namespace cellsim {

std::size_t PointInsertionIndex(const std::vector<double>& xs, double x)
{
    std::size_t index = xs.size();
    if (index > 0 && !(x >= xs.back())) {
        while (index > 0 && xs[index - 1] > x)
            --index;
    }
    return index;
}

} // namespace cellsim
