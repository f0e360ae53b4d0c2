// Marks a hot loop's function for several machine-code versions (AVX-512, AVX2, baseline), the
// best of which the loader picks for the processor at hand. Only x86-64 has these versions;
// elsewhere the compiler's baseline for the target serves alone. ThreadSanitizer cannot run the
// loader's chooser before its own start-up, so its builds keep the baseline version alone.
#pragma once

#if defined(__x86_64__) && !defined(DUOSCOPE_TSAN)
#define DUOSCOPE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define DUOSCOPE_VECTOR_CLONES
#endif
