/*
 * Finds out which LAPACK and BLAS the process has loaded and sets their threads to one where a
 * switch is found. The first call of lapackLibrary runs lookUp, which traces two routine addresses
 * back to their files, asks for the version and then probes for the switches. The record is kept
 * for the rest of the process; isReference judges it and describe puts it into words.
 */
#include "numeric/lapack_library.hpp"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "numeric/lapack.hpp"

extern "C" {
void ilaver_(int* major, int* minor, int* patch);
// Declared for its address alone, which lookUp traces to the BLAS file.
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
            const float* beta, float* c, const int* ldc, size_t transaLen, size_t transbLen);
}

namespace zelk {

namespace {

std::string fileOf(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return "(unknown)";
    char resolved[PATH_MAX];
    // Links are resolved because isReference matches directory names; if that fails, the loader's
    // own name for the file is returned.
    if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
    return info.dli_fname;
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

LapackLibrary lookUp() {
    LapackLibrary lib;
    lib.lapackPath = fileOf(reinterpret_cast<const void*>(&ssyev_));
    lib.blasPath = fileOf(reinterpret_cast<const void*>(&sgemm_));
    ilaver_(&lib.major, &lib.minor, &lib.patch);

    // The threading switches of the optimised libraries, found by name so that the
    // program links against none of them.
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) {
        lib.openBlas = true;
        set(1);
        using Config = char* (*)();
        if (auto config = reinterpret_cast<Config>(dlsym(RTLD_DEFAULT, "openblas_get_config"))) {
            if (const char* text = config()) lib.openBlasConfig = text;
        }
    }
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "MKL_Set_Num_Threads"))) {
        set(1);
    }
    // The file name also marks OpenBLAS when the switch is not found by name, so isReference is
    // false then too.
    if (contains(lib.lapackPath, "openblas") || contains(lib.blasPath, "openblas")) {
        lib.openBlas = true;
    }
    return lib;
}

}  // namespace

std::string LapackLibrary::describe() const {
    std::string name = openBlas        ? "OpenBLAS LAPACK "
                       : isReference() ? "reference LAPACK "
                                       : "LAPACK ";
    name += std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    name += " (" + lapackPath + "), BLAS (" + blasPath + ")";
    // The configuration is only read after set(1), hence the fixed thread count in this text.
    if (!openBlasConfig.empty()) name += ", " + openBlasConfig + ", 1 thread";
    return name;
}

// When this is false, SteppedEigen::reduce hands the whole decomposition to ssyev_.
bool LapackLibrary::isReference() const {
    // Debian's reference builds live in lapack/ and blas/ under the library
    // directory (the alternatives' targets).
    return !openBlas && major == 3 && minor == 11 && patch == 0 &&
           contains(lapackPath, "/lapack/liblapack.so") && contains(blasPath, "/blas/libblas.so");
}

const LapackLibrary& lapackLibrary() {
    // A local static is initialised once, even when several threads make the first call together.
    static const LapackLibrary lib = lookUp();
    return lib;
}

}  // namespace zelk
