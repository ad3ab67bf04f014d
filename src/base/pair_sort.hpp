#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// The sort shortcut of the hot paths. rsort's order of equal keys is part of the
// results, but a caller that reads only the keys and what equal keys share cannot
// tell two orders of equal keys apart. PairSorter sorts (key, companion) pairs by a
// radix sort of the key's order-preserving bits (equal keys in no order a caller may
// rely on); a caller then checks, with sameWithin, that the equal keys are
// interchangeable for what it reads, and otherwise restores the input and runs rsort
// on it.
//
// Work tables are sized at construction for the longest list; nothing is
// allocated per call.
class PairSorter {
  public:
    explicit PairSorter(int capacity);
    int capacity() const { return capacity_; }

    // Sorts keys[0..n-1] ascending with companions[0..n-1] (each in 0..2^31-1) and
    // keeps a copy of the input for restore. Returns false, leaving both untouched,
    // when a key is not a number (rsort's order is then the only answer).
    bool sort(float* keys, int n, int* companions);
    // Puts back the input of the last sort.
    void restore(float* keys, int* companions) const;

  private:
    int capacity_;
    int n_ = 0;
    std::vector<uint64_t> packed_, spare_;
    std::vector<float> inputKeys_;
    std::vector<int> inputCompanions_;
};

// True when every run of equal keys in the sorted keys[0..n-1] has identical key
// bits (so +0 and -0 together fail) and one value of tag[] along the run: the runs'
// entries are then interchangeable for a caller that reads only keys and tags.
bool sameWithin(const float* keys, const int* tag, int n);

// The first two values rsort would leave in values[0..n-1] (the two smallest; with
// n = 1 second is left alone), found by one scan. Returns false when a value is not
// a number: where the sort leaves one depends on its order, so the sort decides.
bool twoSmallest(const float* values, int n, float& first, float& second);

}  // namespace zelk
