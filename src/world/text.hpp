#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tamblewick {

// A text of single-byte characters with a fixed capacity. Assigning or
// appending beyond the capacity keeps the first characters: this is the one
// place where that cut is made.
template <std::size_t Capacity>
class Text {
  static_assert(Capacity > 0 && Capacity <= 255);

 public:
  static constexpr std::size_t capacity = Capacity;

  constexpr Text() = default;
  constexpr Text(std::string_view s) { assign(s); }  // NOLINT: texts convert freely

  template <std::size_t Other>
  constexpr Text(const Text<Other>& other) {  // NOLINT: a copy cut to this capacity
    assign(other.view());
  }

  constexpr Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  constexpr void assign(std::string_view s) {
    length_ = 0;
    append(s);
  }

  constexpr Text& append(std::string_view s) {
    const std::size_t kept = std::min(s.size(), Capacity - length_);
    std::copy_n(s.data(), kept, chars_.data() + length_);
    length_ += kept;
    return *this;
  }

  constexpr Text& append(char c) { return append(std::string_view(&c, 1)); }

  template <std::size_t Other>
  constexpr Text& append(const Text<Other>& other) {
    return append(other.view());
  }

  // Keeps the first `size` characters.
  constexpr void truncate(std::size_t size) {
    if (size < length_) length_ = size;
  }

  // Removes `count` characters starting at the 0-based position `at`.
  constexpr void erase(std::size_t at, std::size_t count = 1) {
    if (at >= length_) return;
    if (count > length_ - at) count = length_ - at;
    for (std::size_t i = at; i + count < length_; ++i) chars_[i] = chars_[i + count];
    length_ -= count;
  }

  [[nodiscard]] constexpr std::string_view view() const { return {chars_.data(), length_}; }
  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
  [[nodiscard]] constexpr bool full() const { return length_ == Capacity; }

  // 0-based access, as for any C++ sequence.
  [[nodiscard]] constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& operator[](std::size_t i) { return chars_[i]; }

  [[nodiscard]] constexpr const char* begin() const { return chars_.data(); }
  [[nodiscard]] constexpr const char* end() const { return chars_.data() + length_; }

  // Equal when both hold the same characters; case and blanks count.
  template <std::size_t Other>
  constexpr bool operator==(const Text<Other>& other) const {
    return view() == other.view();
  }
  constexpr bool operator==(std::string_view s) const { return view() == s; }

 private:
  std::array<char, Capacity> chars_{};
  std::size_t length_ = 0;
};

}  // namespace tamblewick
