// The memory a test uses: resident and peak resident set size.
#include "support/memory.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tamblewick::testing {

// Reads memory figures from Linux's /proc and from the C library's allocator; here the second
// field of statm, in pages, is turned into kB, so 250 pages of 4096 bytes give 1000.
long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps on their own are not part of uordblks, so hblkhd is added.
  return info.uordblks + info.hblkhd;
}

long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // stol skips the blanks before the number and stops at the unit after it.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void restart_peak_rss() {
  // Writing 5 tells the kernel to reset the high-water mark that peak_rss_kb reads.
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace tamblewick::testing
