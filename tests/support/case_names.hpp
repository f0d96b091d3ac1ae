#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tamblewick::testing {

// Names the cases of a parameterised test so each can be run alone and
// reads in the test list: after the case's `name`, or, when it has none,
// after its `command`, or after what PrintTo writes for it, followed by its
// index (cases without a name of their own may look alike). Each case type
// also has a PrintTo that writes the same name, so a failing case is named
// in its message instead of being dumped as raw bytes.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string text;
  bool numbered = true;
  if constexpr (requires { info.param.name; }) {
    text = info.param.name;
    numbered = false;
  } else if constexpr (requires { info.param.command; }) {
    text = info.param.command;
  } else {
    text = ::testing::PrintToString(info.param);
  }
  std::string name;
  for (char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
    if (name.size() == 48) break;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (numbered) name += (name.empty() ? "case_" : "_") + std::to_string(info.index);
  return name;
}

}  // namespace tamblewick::testing
