// Text matching cases.
#include "rules/text_matching.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

#include <string>

namespace tamblewick {
namespace {

struct ContainsCase {
  std::string text;
  std::string pattern;
  bool contained;
};

void PrintTo(const ContainsCase& c, std::ostream* out) {
  *out << c.pattern << " in " << c.text;
}

class ContainsText : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(ContainsText, IsAPlainCaseSensitiveSubstringSearch) {
  const ContainsCase& c = GetParam();
  EXPECT_EQ(contains_text(Text<255>(c.text), Text<255>(c.pattern)), c.contained)
      << "'" << c.text << "' / '" << c.pattern << "'";
}

const std::string forty = "the lamp is lit and the key is in a box.";  // 40 characters

INSTANTIATE_TEST_SUITE_P(
    Examples, ContainsText,
    ::testing::Values(ContainsCase{"get lamp", "get ", true},
                      ContainsCase{"get", "get ", false},  // the blank belongs to the pattern
                      ContainsCase{"forget it", "get ", true},
                      ContainsCase{"GET LAMP", "get ", false},
                      ContainsCase{"take all", " all", true},  // ends exactly at the text's end
                      ContainsCase{"take al", " all", false},
                      ContainsCase{"get box key", "x ", true}, ContainsCase{"lamp", "lamp", true},
                      ContainsCase{"lam", "lamp", false}, ContainsCase{"a lamp b", "lamp", true},
                      ContainsCase{"", "", false},  // an empty text contains nothing
                      ContainsCase{"", "a", false}, ContainsCase{"a", "", true},
                      ContainsCase{"get  lamp", "get lamp", false},  // blanks are not collapsed
                      // Only the first 40 characters of each take part.
                      ContainsCase{forty + "xyz", "xyz", false},
                      ContainsCase{forty + "xyz", ".x", false},  // straddles 40 and 41
                      ContainsCase{forty + "xyz", "box.", true},
                      ContainsCase{forty, forty + "!", true},  // the pattern is cut to 40 too
                      ContainsCase{std::string(39, 'a') + "b", std::string(40, 'a'), false}),
    testing::case_name<ContainsCase>);

struct MatchCase {
  std::string text;
  std::string pattern;
  Number position;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.pattern << " at " << c.position << " of " << c.text;
}

class MatchesAt : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchesAt, NeedsThePatternWhollyInsideTheText) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(matches_at(c.position, Text<255>(c.text), Text<255>(c.pattern)), c.matches)
      << "'" << c.text << "' / '" << c.pattern << "' at " << c.position;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MatchesAt,
    ::testing::Values(MatchCase{"abcd", "cd", 3, true},
                      MatchCase{"abcd", "cd", 4, false},  // runs past the end
                      MatchCase{"abcd", "cd", 2, false}, MatchCase{"abcd", "abcd", 1, true},
                      MatchCase{"abcd", "d", 4, true}, MatchCase{"abcd", "d", 5, false},
                      MatchCase{"abcd", "", 1, true}, MatchCase{"abcd", "", 4, true},
                      MatchCase{"abcd", "a", 0, false}, MatchCase{"abcd", "", -3, false},
                      MatchCase{forty + "xyz", "xyz", 41, false}),
    testing::case_name<MatchCase>);

TEST(TextMatching, NeverLooksPastTheTextsEnd) {
  // A command rewritten in place keeps the old characters behind its end,
  // as "get keyspice" is stored after "get allspice" became "get key".
  Text<40> command("get allspice");
  command = "get key";
  EXPECT_FALSE(contains_text(command, Text<40>("keys")));
  EXPECT_FALSE(matches_at(5, command, Text<40>("keys")));
  EXPECT_TRUE(contains_text(command, Text<40>("key")));
}

}  // namespace
}  // namespace tamblewick
