// The symmetric eigen-decomposition with eigenvectors in steps, so that its longest
// parts, building and turning the vectors, can be shared among workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

// The eigenvalues and eigenvectors of a symmetric matrix, bit for bit those of
// LAPACK's ssyev('V', 'L') with the work table SymmetricEigen gives it, on any
// number of workers.
//
// ssyev reduces the matrix to tridiagonal form (ssytrd), builds the orthogonal
// matrix of the reduction (sorgtr) and runs the implicit QL/QR iteration on the
// tridiagonal matrix (ssteqr), which turns the columns of that matrix by one plane
// rotation after another. Here the library's ssytrd reduces; the build repeats
// sorgtr and its sorgqr step for step, calling the library's sorg2r, slarft and
// slarfb, each block update in parts of whole columns (slarfb updates every column
// on its own); the iteration runs step for step as LAPACK 3.11's ssteqr, calling
// the library's auxiliary routines (slanst, slascl, slaev2, slartg, slapy2,
// slamch), but instead of turning the columns after each sweep it records the
// rotations and the final column swaps. The iteration's values never depend on the
// vectors, so they come out the same. Each row of the vectors is turned on its own,
// the same operations in the same order for every element as LAPACK's slasr gives
// it, and turnRows() applies the record to a block of rows; blocks can run on any
// threads in any order, and their bounds never change a bit.
//
// When ssyev would scale the matrix (its largest magnitude below sqrt(safe minimum
// / precision) or above the reciprocal), the matrix holds a NaN, n is 1, or the
// library is not reference LAPACK 3.11 over reference BLAS (whose bits the steps
// repeat), reduce() calls ssyev itself and nothing is left to build or turn.
//
// Tables are sized at construction for the largest order; nothing is allocated per
// call. When the record fills up during an iteration (it holds 1.25 n^2 rotations,
// more than the iteration usually needs), prepare() turns all rows itself and
// starts the record again, which changes nothing in the results.
class SteppedEigen {
  public:
    // For orders up to maxOrder, the turning shared among up to `workers`; room for
    // `rotations` in the record (0: 1.25 maxOrder^2).
    explicit SteppedEigen(int maxOrder, unsigned workers = 1, size_t rotations = 0);

    // Step 1: the matrix of order n (column-major, leading dimension lda, lower
    // triangle read, left unchanged) -> the eigenvalues ascending in w, and in z
    // (leading dimension ldz >= n) the vectors still to be turned. Returns ssyev's
    // info (0 on success; -1 when n exceeds the order given at construction).
    int prepare(int n, const float* a, int lda, float* w, float* z, int ldz);
    // Step 1 in two parts, for callers who share out the building of the vectors
    // too. reduce() is prepare() up to the reduction to tridiagonal form; finish()
    // builds the orthogonal matrix of the reduction as sorgtr does, each of its block
    // updates (slarfb, in which every column is updated on its own) cut into up to
    // `workers` parts of whole columns, run through forEach(count, body), which must
    // call body(part, worker) once for every part in [0, count) with a worker below
    // the count given at construction, no two parts at once on one worker. Then it
    // runs the iteration. Returns what prepare() returns.
    int reduce(int n, const float* a, int lda, float* w, float* z, int ldz);
    template <class ForEach>
    int finish(unsigned workers, ForEach&& forEach) {
        if (!reduced_) return info_;
        for (int i = beginBuild(); i >= 1; i -= blockSize_) {
            const int parts = factorBlock(i, workers);
            forEach(parts, [this, i, parts](int part, unsigned worker) {
                updateBlock(i, part, parts, worker);
            });
            endBlock(i);
        }
        return iterateAfterBuild();
    }

    // Step 2: the number of row blocks into which to share the turning among
    // `workers` (at most the count given at construction; 0 when nothing is left).
    int rowBlocks(unsigned workers) const;
    // Turns block `block` of the rows of z, of `blocks` from rowBlocks(); every
    // block once, each on a different `worker` (below the count given at
    // construction) from any other block turned at the same time.
    void turnRows(int block, int blocks, unsigned worker);

    // The turning's AVX2 body where the processor has it (else, or when off, the
    // one built for every processor: the same bits).
    bool wideVectors = true;

    // Both steps on the calling thread.
    int decompose(int n, const float* a, int lda, float* w, float* z, int ldz);

    // One entry of the record: `count` rotations of neighbouring columns from column
    // `first` on, forwards or backwards, their cosines and sines at `offset` in the
    // tables; or the swap of columns `first` and `count`.
    enum Kind : int32_t { forward, backward, swap };
    struct Entry {
        int32_t kind, first, count, offset;
    };

  private:
    int iterate(int n, float* d, float* e);
    // The steps of sorgtr and its sorgqr, on Q's trailing n - 1 columns: the shift of
    // the reflectors and the unblocked last columns, then one block at a time from
    // block start i (one-based) down: its triangular factor, the update of the
    // columns after it in parts, and its own columns.
    int beginBuild();
    int factorBlock(int i, unsigned workers);
    void updateBlock(int i, int part, int parts, unsigned worker);
    void endBlock(int i);
    int iterateAfterBuild();
    // Room for `count` more rotations, the rows turned first when the record is full.
    void makeRoom(int count);
    // Records the entry whose rotations (if any) were written at the used end.
    void record(Kind kind, int first, int count);
    void turnAll();

    // Rows turned at a time, copied out: 64 rows of 1879 columns fill half of a
    // megabyte.
    static constexpr int chunkRows = 64;

    int maxOrder_;
    unsigned workers_;
    bool referenceLibrary_;    // the library whose ssyev the steps repeat
    std::vector<float> work_;  // ssytrd's and sorgtr's work table, e and tau first
    std::vector<float> cosines_, sines_;
    std::vector<Entry> entries_;
    std::vector<float> chunks_;  // per worker: chunkRows x maxOrder_
    // The build's block size, its block factor (blockSize_ x blockSize_) and, per
    // worker, the update's work table (maxOrder_ x blockSize_).
    int blockSize_ = 1, roomBlockSize_ = 1;
    std::vector<float> factor_, updateWork_;
    bool reduced_ = false;  // reduce() left the build and the iteration to do
    int info_ = 0;
    size_t rotations_ = 0;  // used part of cosines_ and sines_
    float* z_ = nullptr;
    float* w_ = nullptr;
    int n_ = 0, ldz_ = 0;
};

}  // namespace zelk
