// How much memory the process can still take: its control group, the system and its address space.
#include "search/memory_available.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace tamblewick {

namespace {

constexpr std::uint64_t UNKNOWN = std::numeric_limits<std::uint64_t>::max();
// A thread's stack and the arena its allocations come from: address space
// it maps whether or not it uses it.
constexpr std::uint64_t THREAD_MAPPING = std::uint64_t{72} << 20;

// The first number in the file, or UNKNOWN ("max", no file).
std::uint64_t number_in(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t number = 0;
  return file >> number ? number : UNKNOWN;
}

// What the process's control group and each group above it allow beyond
// what it uses (cgroup v2).
std::uint64_t group_room() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  if (path.empty()) return UNKNOWN;
  std::uint64_t room = UNKNOWN;
  for (;;) {
    const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const std::uint64_t most = number_in(folder + "/memory.max");
    const std::uint64_t used = number_in(folder + "/memory.current");
    if (most != UNKNOWN && used != UNKNOWN) room = std::min(room, most > used ? most - used : 0);
    if (path == "/" || path.empty()) return room;
    path.erase(path.rfind('/'));
    if (path.empty()) path = "/";
  }
}

// MemAvailable in /proc/meminfo.
std::uint64_t system_room() {
  std::ifstream info("/proc/meminfo");
  std::string key;
  std::uint64_t kb = 0;
  while (info >> key >> kb) {
    if (key == "MemAvailable:") return kb * 1024;
    info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return UNKNOWN;
}

// The address space RLIMIT_AS leaves beyond what the process maps now.
std::uint64_t address_room() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
  const std::uint64_t pages = number_in("/proc/self/statm");
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t mapped =
      pages == UNKNOWN || page <= 0 ? 0 : pages * static_cast<std::uint64_t>(page);
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

}  // namespace

std::uint64_t memory_available(unsigned threads) {
  std::uint64_t address = address_room();
  if (address != UNKNOWN) {
    const std::uint64_t mapped =
        (std::max(1u, threads) - 1) * THREAD_MAPPING;  // the caller's are mapped
    address = address > mapped ? address - mapped : 0;
  }
  return std::min({group_room(), system_room(), address});
}

unsigned threads_memory_allows(unsigned threads) {
  const std::uint64_t address = address_room();
  if (address == UNKNOWN) return std::max(1u, threads);
  const std::uint64_t most = std::max<std::uint64_t>(1, address / 2 / THREAD_MAPPING);
  return static_cast<unsigned>(std::min<std::uint64_t>(std::max(1u, threads), most));
}

}  // namespace tamblewick
