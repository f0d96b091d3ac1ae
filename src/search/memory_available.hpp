#pragma once

#include <cstdint>

namespace tamblewick {

// The bytes this process can still take before memory runs out, as the
// system tells them: the least of what its control group allows beyond
// what the group uses (memory.max less memory.current, at every level up
// to the root), the system's MemAvailable, and the address space the
// limit RLIMIT_AS leaves beyond what the process maps, less what `threads`
// new threads map of it (a stack and an arena of their own each).
// UINT64_MAX when none of them is known.
std::uint64_t memory_available(unsigned threads);

}  // namespace tamblewick
