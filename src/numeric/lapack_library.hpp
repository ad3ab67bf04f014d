#pragma once

#include <string>

namespace zelk {

// The LAPACK (and BLAS) the process runs with. The figures of a run depend on the
// library's last bits, so the same seed gives the same files only with the same
// library; Debian's alternatives can put another one behind liblapack.so.3 at run
// time, so the program asks the dynamic loader rather than trusting the build.
struct LapackLibrary {
    std::string lapackPath;               // the file that provides ssyev_, symbolic links resolved
    std::string blasPath;                 // the file that provides sgemm_
    int major = 0, minor = 0, patch = 0;  // LAPACK's own version (ilaver)
    bool openBlas = false;                // OpenBLAS provides the routines
    std::string openBlasConfig;           // its build description, when it does
    // One line, e.g. "reference LAPACK 3.11.0 (/usr/lib/.../liblapack.so.3), BLAS ...".
    std::string describe() const;
    // True for the library the golden figures were made with: reference LAPACK
    // 3.11.0 over reference BLAS.
    bool isReference() const;
};

// Looks the library up (once; later calls return the first answer) and pins the
// library's own threads to one where it has them (OpenBLAS, MKL): the program's
// parallelism is its own, and a threaded decomposition's last bits depend on its
// thread count. Called at the start of every run; writes nothing.
const LapackLibrary& lapackLibrary();

}  // namespace zelk
