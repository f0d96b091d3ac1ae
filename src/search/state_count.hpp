#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace tamblewick {

// A number of states, exact however large: a game the format allows can
// reach far more states than 64 bits count (20 rooms, 20 items with 22
// places each and 60 flags), but fewer than 2^192.
struct StateCount {
  std::array<std::uint64_t, 3> limbs{};  // least significant first

  StateCount() = default;
  StateCount(std::uint64_t value) : limbs{value, 0, 0} {}  // NOLINT: a count converts freely

  StateCount& operator+=(const StateCount& other) {
    unsigned carry = 0;
    for (std::size_t i = 0; i < limbs.size(); ++i) {
      const std::uint64_t sum = limbs[i] + other.limbs[i];
      const unsigned overflow = sum < limbs[i];
      limbs[i] = sum + carry;
      carry = overflow | (limbs[i] < sum);
    }
    return *this;
  }
  friend StateCount operator+(StateCount a, const StateCount& b) { return a += b; }
  // Doubling, for a variable a set leaves free.
  StateCount doubled() const {
    StateCount twice;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs.size(); ++i) {
      twice.limbs[i] = (limbs[i] << 1) | carry;
      carry = limbs[i] >> 63;
    }
    return twice;
  }
  bool fits_64() const { return limbs[1] == 0 && limbs[2] == 0; }
  std::uint64_t low() const { return limbs[0]; }

  friend bool operator==(const StateCount&, const StateCount&) = default;
  friend std::strong_ordering operator<=>(const StateCount& a, const StateCount& b) {
    for (std::size_t i = a.limbs.size(); i-- > 0;)
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] <=> b.limbs[i];
    return std::strong_ordering::equal;
  }
};

// Every digit, as an author may see it: "5834663357515333341275937067499520".
inline std::string to_string(StateCount count) {
  if (count == StateCount{}) return "0";
  std::string digits;
  while (count != StateCount{}) {
    // Long division by ten, 32 bits at a time, most significant first.
    std::uint64_t remainder = 0;
    for (std::size_t i = count.limbs.size(); i-- > 0;) {
      std::uint64_t quotient = 0;
      for (int half = 1; half >= 0; --half) {
        const std::uint64_t part =
            (remainder << 32) | ((count.limbs[i] >> (32 * half)) & 0xFFFFFFFF);
        quotient |= (part / 10) << (32 * half);
        remainder = part % 10;
      }
      count.limbs[i] = quotient;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  return digits;
}

}  // namespace tamblewick
