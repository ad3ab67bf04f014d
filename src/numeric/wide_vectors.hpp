// Whether the processor running the program has AVX2, for the kernels that carry a
// second body compiled for it beside the one built for every processor.
#pragma once

namespace zelk {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZELK_HAVE_AVX2_BODIES 1
// Asked once, when first needed.
inline bool processorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#else
inline bool processorHasAvx2() {
    return false;
}
#endif

}  // namespace zelk
