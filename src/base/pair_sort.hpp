#pragma once

#include <cstdint>
#include <memory>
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
// Each pair is packed into one 64-bit word, the key's order-preserving bits above
// the companion, and the words are sorted: where the build has Highway, by its
// vector quicksort, otherwise by a radix sort of the key bits (stable, so equal keys
// keep their input order). Both give the words' own order when the companions of
// equal keys ascend in the input (as the positions 0..n-1 do), and a list of
// distinct words has only one sorted order, so the result never depends on which
// sort ran or on the sort's pivots.
//
// Work tables are sized at construction for the longest list; nothing is
// allocated per call.
class PairSorter {
  public:
    explicit PairSorter(int capacity);
    ~PairSorter();
    PairSorter(PairSorter&&) noexcept;
    PairSorter& operator=(PairSorter&&) noexcept;
    int capacity() const { return capacity_; }
    // True when the vector sort is built in and in use; tests switch it off to hold
    // it to the radix sort.
    bool vectorSort() const { return vector_ != nullptr && useVector_; }
    void setVectorSort(bool on) { useVector_ = on; }

    // Sorts keys[0..n-1] ascending with companions[0..n-1] (each in 0..2^31-1) and
    // keeps a copy of the input for restore. Returns false, leaving both untouched,
    // when a key is not a number (rsort's order is then the only answer).
    bool sort(float* keys, int n, int* companions);
    // Puts back the input of the last sort.
    void restore(float* keys, int* companions) const;

    // The sort of the pairs keys[p] = values[order[p]], companions order[p], where
    // order[0..n-1] holds indices into values (each in 0..2^31-1): sorts order so
    // that it lists the pairs ascending and writes the sorted keys into keys, the
    // same keys as sort() gives, equal keys again in no order a caller may rely on.
    // Gathers the pairs straight into the packed words, so no copy of a separate
    // input is made. Returns false, leaving order and keys untouched, when a value is
    // not a number. Keeps no copy for restore.
    bool sortGathered(const float* values, int n, int* order, float* keys);

  private:
    uint64_t* sortWords(uint64_t* a, int n);
    struct VectorSorter;
    int capacity_;
    int n_ = 0;
    std::unique_ptr<VectorSorter> vector_;
    bool useVector_ = true;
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
