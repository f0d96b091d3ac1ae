#pragma once

#include <cstdint>

namespace tamblewick {

// The bytes this process can still take before memory runs out, as the
// system tells them: the least of what its control group allows beyond
// what the group uses (memory.max less memory.current, at every level up
// to the root), the system's MemAvailable, and the address space the
// limit RLIMIT_AS leaves beyond what the process maps, less what the
// threads of a search on `threads` map of it beside the caller (a stack
// and an arena of their own each).
// UINT64_MAX when none of them is known.
std::uint64_t memory_available(unsigned threads);

// At most `threads` (at least one), as many as give half or less of
// the address space RLIMIT_AS leaves to their stacks and arenas: each maps
// tens of MiB whether or not it uses them, and under a tight limit fewer
// threads leave room for more states.
unsigned threads_memory_allows(unsigned threads);

}  // namespace tamblewick
