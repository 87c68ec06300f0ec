// Emscripten 3.1.6's standard library predates two C++20 pieces the code
// uses: std::bit_cast (the analysis' exact bit tricks) and std::atomic_ref
// (fields shared between threads). The compiler has the builtins that later
// libraries define them with. Forced into every translation unit of the
// browser build only.
#pragma once
#ifdef __cplusplus
#include <atomic>
#include <bit>
#include <type_traits>
namespace std {
#ifndef __cpp_lib_bit_cast
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    // The builtin copies the object representation, so both types must have the same size and be
    // trivially copyable; a double to a 32-bit integer fails here.
    static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}
#endif
#ifndef __cpp_lib_atomic_ref
// Holds only a pointer, so the object must outlive the reference, and copies refer to the same
// object.
template <class T>
class atomic_ref {
public:
    // A type whose size would need a lock is refused at compile time; the 0 asks about the usual
    // alignment for that size.
    static_assert(is_trivially_copyable_v<T> && __atomic_always_lock_free(sizeof(T), 0));
    explicit atomic_ref(T& object) noexcept : at_(&object) {}
    T load(memory_order order = memory_order_seq_cst) const noexcept { return __atomic_load_n(at_, to(order)); }
    void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
        __atomic_store_n(at_, value, to(order));
    }
    T exchange(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_exchange_n(at_, value, to(order));
    }
    // On a mismatch the builtin writes the value it found into expected, so a retry loop needs no
    // new load; false selects the strong form, which does not fail spuriously.
    bool compare_exchange_strong(T& expected, T desired, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_compare_exchange_n(at_, &expected, desired, false, to(order), failure(order));
    }
    T fetch_add(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_add(at_, value, to(order));
    }
    T fetch_sub(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_sub(at_, value, to(order));
    }

private:
    // The builtins take their own integer constants; an order not named here falls through to the
    // strongest.
    static constexpr int to(memory_order order) noexcept {
        return order == memory_order_relaxed   ? __ATOMIC_RELAXED
               : order == memory_order_consume ? __ATOMIC_CONSUME
               : order == memory_order_acquire ? __ATOMIC_ACQUIRE
               : order == memory_order_release ? __ATOMIC_RELEASE
               : order == memory_order_acq_rel ? __ATOMIC_ACQ_REL
                                               : __ATOMIC_SEQ_CST;
    }
    // A failed exchange only reads, so its order may not contain a release: release becomes
    // relaxed, acq_rel becomes acquire, and the others pass unchanged.
    static constexpr int failure(memory_order order) noexcept {
        return order == memory_order_release   ? __ATOMIC_RELAXED
               : order == memory_order_acq_rel ? __ATOMIC_ACQUIRE
                                               : to(order);
    }
    T* at_;
};
#endif
}  // namespace std
#endif
