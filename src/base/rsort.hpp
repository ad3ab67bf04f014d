// rsort, the one sort of the system, used wherever legislators, roll calls or
// candidate cuts are put in order.
#pragma once

namespace zelk {

// rsort: sorts keys[0..n-1] ascending in place and applies the same rearrangement
// to companions[0..n-1]. A quicksort whose pivot position moves through a fixed
// cycle of fractions, finished by straight insertion on short segments. The order
// it leaves equal keys in is part of the system's results: equal keys are never
// exchanged by the partition or moved by the insertion, but a partition can carry
// one of two equal keys past the other. With n <= 0 nothing happens.
void rsort(float* keys, int n, int* companions);

}  // namespace zelk
