// The processor features the vector code may use, and a few operations on
// vectors of doubles written once for both widths. SSE2 is the baseline of
// x86-64; 256-bit vectors are for functions compiled for AVX (CPU_WIDE_TARGET)
// and chosen at run time (cpu_wide_available).
//
// Code meant for both widths is a template over the vector type, built from
// the compiler's own vector operators and the overloads below, all forced
// inline. None of it names a processor feature, so the 256-bit instantiation
// compiles inside a CPU_WIDE_TARGET function and the 128-bit one anywhere.
// The AVX intrinsics could not be used so: each carries the AVX target
// itself, and will not inline into a template that does not.
//
// Every operation is the IEEE operation lane by lane, the same bits in either
// width; nothing here contracts into a multiply-add.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// 256-bit vectors. Not on Windows: its compilers keep the stack only 16-byte
// aligned, and spills of 256-bit registers there have been known to fault.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define CPU_WIDE 1
#include <immintrin.h>
#define CPU_WIDE_TARGET __attribute__((target("avx")))
#else
#define CPU_WIDE 0
#endif

// Inlined even at -O0, so that the 256-bit forms never stand as functions of
// their own outside an AVX caller.
#define CPU_INLINE inline __attribute__((always_inline))

// A function that returns a 256-bit vector is, as a function of its own,
// compiled without AVX, and the compilers warn that its calling convention
// would then differ. Every such function here and in the files that include
// this one is static and inlined, so it has none. The warning is raised as
// late as the end of the file, where a push and pop around the templates no
// longer reach, so it is off for the whole file. (256-bit arguments go by
// reference: GCC notes those whatever the warning's setting.)
#pragma GCC diagnostic ignored "-Wpsabi"

// Whether the processor runs CPU_WIDE_TARGET code; asked once.
static inline bool cpu_wide_available() {
#if CPU_WIDE
    static const bool available = __builtin_cpu_supports("avx");
    return available;
#else
    return false;
#endif
}

// Two doubles, or four with CPU_WIDE. Without SSE2, the compiler's own
// pairs, which it takes apart into scalar operations where it must.
#if defined(__SSE2__)
using CpuF64x2 = __m128d;
#else
typedef double CpuF64x2 __attribute__((vector_size(16)));
#endif
#if CPU_WIDE
using CpuF64x4 = __m256d;
#endif
typedef int64_t CpuI64x2 __attribute__((vector_size(16)));
typedef int64_t CpuI64x4 __attribute__((vector_size(32)));
typedef int32_t CpuI32x4 __attribute__((vector_size(16)));

// An unaligned load and store of a whole vector.
template <class V>
static CPU_INLINE V cpu_load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
static CPU_INLINE void cpu_store(double* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// Each lane of `yes` where `mask` is all ones, of `no` where it is zero.
static CPU_INLINE CpuF64x2 cpu_select(CpuF64x2 mask, CpuF64x2 yes, CpuF64x2 no) {
#if defined(__SSE2__)
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
#else
    CpuI64x2 m = reinterpret_cast<CpuI64x2>(mask);
    return reinterpret_cast<CpuF64x2>((m & reinterpret_cast<CpuI64x2>(yes)) | (~m & reinterpret_cast<CpuI64x2>(no)));
#endif
}

// Each pair of lanes swapped: (a, b) becomes (b, a).
static CPU_INLINE CpuF64x2 cpu_swap_pairs(CpuF64x2 v) { return __builtin_shufflevector(v, v, 1, 0); }

#if CPU_WIDE
// Bitwise, as the 128-bit form: a comparison of 64-bit lanes would be
// taken apart into scalar branches, since AVX has no 256-bit integer
// compare, while the logic operations stay in three vector instructions.
static CPU_INLINE CpuF64x4 cpu_select(const CpuF64x4& mask, const CpuF64x4& yes, const CpuF64x4& no) {
    CpuI64x4 m = reinterpret_cast<CpuI64x4>(mask);
    return reinterpret_cast<CpuF64x4>((m & reinterpret_cast<CpuI64x4>(yes)) | (~m & reinterpret_cast<CpuI64x4>(no)));
}

static CPU_INLINE CpuF64x4 cpu_swap_pairs(const CpuF64x4& v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }

// `low` in lanes 0, 1 and `high` in lanes 2, 3; and back.
static CPU_INLINE CpuF64x4 cpu_join(CpuF64x2 low, CpuF64x2 high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}
static CPU_INLINE CpuF64x2 cpu_low(const CpuF64x4& v) { return __builtin_shufflevector(v, v, 0, 1); }
static CPU_INLINE CpuF64x2 cpu_high(const CpuF64x4& v) { return __builtin_shufflevector(v, v, 2, 3); }

// Four 32-bit integers as doubles, exactly.
static CPU_INLINE CpuF64x4 cpu_from_i32(__m128i v) {
    return __builtin_convertvector(reinterpret_cast<CpuI32x4>(v), CpuF64x4);
}
#endif  // CPU_WIDE
