// The LAPACK routines the system calls, declared once.
#pragma once

#include <cstddef>

// LAPACK single-precision routines (Fortran calling convention, hidden string lengths).
extern "C" {
// With lwork at -1 nothing is decomposed: the suggested work length comes back in work[0], which
// symmetricEigenWorkLength reads. Otherwise a is overwritten, with the eigenvectors for jobz "V",
// so a caller that still needs its matrix copies it first. The trailing lengths go by value, 1 for
// a one-letter option.
void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
            float* work, const int* lwork, int* info, size_t jobzLen, size_t uploLen);
void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, float* a,
             const int* lda, float* s, float* u, const int* ldu, float* vt, const int* ldvt,
             float* work, const int* lwork, int* info, size_t jobuLen, size_t jobvtLen);
// The steps sgesvd takes for a tall matrix without left vectors.
void sgeqrf_(const int* m, const int* n, float* a, const int* lda, float* tau, float* work,
             const int* lwork, int* info);
void slaset_(const char* uplo, const int* m, const int* n, const float* alpha, const float* beta,
             float* a, const int* lda, size_t uploLen);
void sgebrd_(const int* m, const int* n, float* a, const int* lda, float* d, float* e, float* tauq,
             float* taup, float* work, const int* lwork, int* info);
void sorgbr_(const char* vect, const int* m, const int* n, const int* k, float* a, const int* lda,
             const float* tau, float* work, const int* lwork, int* info, size_t vectLen);
void sbdsqr_(const char* uplo, const int* n, const int* ncvt, const int* nru, const int* ncc,
             float* d, float* e, float* vt, const int* ldvt, float* u, const int* ldu, float* c,
             const int* ldc, float* work, int* info, size_t uploLen);
// SteppedEigen takes "E" for its convergence tests and "P", which is E times the base, for ssyev's
// scaling bounds; exchanging them would change the results.
float slamch_(const char* cmach, size_t cmachLen);
// The steps ssyev takes for eigenvectors, and the auxiliary routines of its
// tridiagonal iteration.
float slansy_(const char* norm, const char* uplo, const int* n, const float* a, const int* lda,
              float* work, size_t normLen, size_t uploLen);
// The reflectors stay in a and their scalars in tau; both must reach sorgtr unchanged.
void ssytrd_(const char* uplo, const int* n, float* a, const int* lda, float* d, float* e,
             float* tau, float* work, const int* lwork, int* info, size_t uploLen);
void sorgtr_(const char* uplo, const int* n, float* a, const int* lda, const float* tau,
             float* work, const int* lwork, int* info, size_t uploLen);
// Reads the reflectors in v, so factorBlock must run before endBlock's sorg2r overwrites them.
void slarft_(const char* direct, const char* storev, const int* n, const int* k, const float* v,
             const int* ldv, const float* tau, float* t, const int* ldt, size_t directLen,
             size_t storevLen);
// v and t are only read, so workers can share them while each updates its own columns of c; work
// is written, so each worker needs its own part. For side "L", ldwork must be at least n.
void slarfb_(const char* side, const char* trans, const char* direct, const char* storev,
             const int* m, const int* n, const int* k, const float* v, const int* ldv,
             const float* t, const int* ldt, float* c, const int* ldc, float* work,
             const int* ldwork, size_t sideLen, size_t transLen, size_t directLen,
             size_t storevLen);
void sorg2r_(const int* m, const int* n, const int* k, float* a, const int* lda, const float* tau,
             float* work, int* info);
float slanst_(const char* norm, const int* n, const float* d, const float* e, size_t normLen);
// Multiplies by cto / cfrom in steps that avoid overflow; iterate undoes its scaling by exchanging
// the two.
void slascl_(const char* type, const int* kl, const int* ku, const float* cfrom, const float* cto,
             const int* m, const int* n, float* a, const int* lda, int* info, size_t typeLen);
// rt1 is the eigenvalue of larger magnitude, so -3 comes before 2, and (cs1, sn1) is its unit
// eigenvector.
void slaev2_(const float* a, const float* b, const float* c, float* rt1, float* rt2, float* cs1,
             float* sn1);
void slartg_(const float* f, const float* g, float* c, float* s, float* r);
float slapy2_(const float* x, const float* y);
// Fortran strings have no terminator, so "SORGQR" is passed with nameLen 6.
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2,
            const int* n3, const int* n4, size_t nameLen, size_t optsLen);
}
