#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "source/source_compile.hpp"

namespace tamblewick {

// The parts a dotted key or a table header may have: as deep as arrays
// and inline tables may nest.
inline constexpr std::size_t KEY_PART_LIMIT = 256;

// The error for the first key (a table header or a dotted key) of more
// than KEY_PART_LIMIT parts, at its first part beyond the limit; none when
// every key is within it. One bounded pass over the text, before it is
// parsed, so that no key nests tables deeper than the parser can go.
std::optional<SourceMessage> too_deep_key(std::string_view source_text);

// A syntax error of the TOML parser said in the source format's own words
// where it is a common one (a text without its closing quote, a key
// without "=", a bare word as a value, a key given twice); `place` is
// where the parser stopped.
std::string plain_syntax_error(std::string_view description, std::string_view source_text,
                               SourcePlace place);

// The name of `names` nearest to `name` by edit distance (a letter added,
// dropped, changed, or two swapped), when it is near enough to be what was
// meant; empty when none is.
std::string_view nearest_name(std::string_view name, std::span<const std::string_view> names);

}  // namespace tamblewick
