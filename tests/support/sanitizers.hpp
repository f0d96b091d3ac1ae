#pragma once

// Whether the tests were built with AddressSanitizer, whose quarantine
// keeps freed memory and whose checks slow a search many times: memory
// bounds are not asked of that build, and the longest searches are cut.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMBLEWICK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TAMBLEWICK_ADDRESS_SANITIZER)
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = true;
#else
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = false;
#endif
