// zav1pt's choice for a list in any order, found without sorting it whole: the
// roll-call searches fit many lists whose flags nobody reads.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pair_sort.hpp"
#include "cutpoint/cutpoint.hpp"

namespace zelk {

// The working tables of bucketedChoice, sized once for the longest list.
class BucketedChoiceWorkspace {
  public:
    explicit BucketedChoiceWorkspace(int capacity);

  private:
    friend bool bucketedChoice(const float*, const int32_t*, int, BucketedChoiceWorkspace&,
                               CutpointResult&);
    int capacity_;
    std::vector<int> tag_;  // each entry's bucket * 4 + class
    // Per bucket: its yeas, nays and entries in three 21-bit fields.
    std::vector<uint64_t> bucketCount_;
    std::vector<uint8_t> kept_;
    std::vector<float> keptValue_;
    std::vector<int> keptTag_;
    PairSorter sorter_;
};

// The result zav1pt gives in mode 0, with no flags written, for the list of the
// values[0..n-1] with the table codes code[0..n-1] (a yea, a nay, anything else no
// vote), sorted ascending by rsort: the same cut, fraction, counts and polarity, bit
// for bit. Returns false, leaving result alone, where it cannot settle that without
// the whole sort (the caller then sorts and calls zav1pt): a value that is not
// finite, a short or very long list, equal values with different bits or codes
// among the entries it sorts, more than 101 tied candidates or no unique nearest
// one, no yea or nay at all.
bool bucketedChoice(const float* values, const int32_t* code, int n, BucketedChoiceWorkspace& ws,
                    CutpointResult& result);

}  // namespace zelk
