#pragma once
// Included first in every file of the WebAssembly build (cmake/wasm.cmake).
// The libc++ 13 that Debian's emscripten 3.1.6 ships lacks std::bit_cast
// (C++20, libc++ 14); this supplies it from clang's builtin, with the same
// contract, so the sources use the standard name on every target.
#include <version>

#if defined(__cplusplus) && !defined(__cpp_lib_bit_cast)
#include <type_traits>
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
