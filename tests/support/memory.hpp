#pragma once

#include <cstddef>

namespace tamblewick::testing {

// The process's resident size now, in kB.
long resident_kb();

// The bytes the allocator has handed out and not had back.
std::size_t heap_in_use();

// The peak resident size in kB: the kernel's high-water mark, which
// restart_peak_rss can lower again, or the run's peak where there is none.
long peak_rss_kb();

// Lets the peak resident size start again from the current one, so that a
// later peak is that of what ran since (Linux; elsewhere the peak of the
// whole run is kept, which only makes a bound looser).
void restart_peak_rss();

}  // namespace tamblewick::testing
