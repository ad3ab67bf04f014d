// The LAPACK routines the system calls, declared once.
#pragma once

#include <cstddef>

// LAPACK single-precision routines (Fortran calling convention, hidden string lengths).
extern "C" {
void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
            float* work, const int* lwork, int* info, size_t jobzLen, size_t uploLen);
void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, float* a,
             const int* lda, float* s, float* u, const int* ldu, float* vt, const int* ldvt,
             float* work, const int* lwork, int* info, size_t jobuLen, size_t jobvtLen);
}
