// What the engine takes from the C++20 library that Emscripten 3.1.6's
// libc++ (LLVM 14) does not have yet, for the studio's module alone, which
// is built with it and without threads. Included ahead of every file of
// the tools layer in that build; a later libc++ has its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {

template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
  return unique_ptr<T>(new remove_extent_t<T>[size]);
}

// The operations the search uses, as the compiler's atomic built-ins.
template <class T>
class atomic_ref {
 public:
  explicit atomic_ref(T& object) : object_(&object) {}
  T load(memory_order order = memory_order_seq_cst) const noexcept {
    return __atomic_load_n(object_, static_cast<int>(order));
  }
  void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
    __atomic_store_n(object_, value, static_cast<int>(order));
  }
  T fetch_or(T bits, memory_order order = memory_order_seq_cst) const noexcept {
    return __atomic_fetch_or(object_, bits, static_cast<int>(order));
  }
  T fetch_and(T bits, memory_order order = memory_order_seq_cst) const noexcept {
    return __atomic_fetch_and(object_, bits, static_cast<int>(order));
  }

 private:
  T* object_;
};

}  // namespace std
#endif
