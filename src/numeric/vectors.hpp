// Dot products and lengths of single-precision vectors, summed in double: the one
// way every pass projects a point on a normal and measures a direction.
#pragma once

#include <cmath>

namespace zelk {

// a . b over d components, each product and the sum in double.
inline double dot(const float* a, const float* b, int d) {
    double s = 0.0;
    for (int k = 0; k < d; ++k) s += static_cast<double>(a[k]) * b[k];
    return s;
}

// |v|: the square root of the double sum of squares, rounded to single precision.
inline float length(const float* v, int d) {
    return static_cast<float>(std::sqrt(dot(v, v, d)));
}

}  // namespace zelk
