// The protocol's framing: Content-Length headers and the bodies they measure.
#include "lsp/frames.hpp"

#include <charconv>

namespace tamblewick::lsp {

namespace {

// Turns a stream of bytes into whole message bodies, and wraps a body for sending. Bytes are
// appended to the reader's pending text by feed, and next_frame takes at most one frame off its
// front, so a caller repeats it until it gives nothing. The reader keeps its place between calls:
// in a header, in a body of known length, or skipping a body over the limit. Bad headers and
// over-long bodies come back as frames with an error, and reading goes on after them.
constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view LENGTH_NAME = "content-length:";

// Only the first text is lowered, so the second must already be in lower case, as LENGTH_NAME is.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The body's length a header gives, or nothing when it gives none that
// can be read.
std::optional<std::size_t> content_length(std::string_view header) {
  std::optional<std::size_t> length;
  while (!header.empty()) {
    const std::size_t end = header.find("\r\n");
    const std::string_view line = header.substr(0, end);
    // The caller cuts off the closing empty line, so the last header line has no line end and
    // leaves nothing to read.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
    if (line.size() < LENGTH_NAME.size() ||
        !same_letters(line.substr(0, LENGTH_NAME.size()), LENGTH_NAME))
      continue;
    const std::string_view digits = trimmed(line.substr(LENGTH_NAME.size()));
    std::size_t value = 0;
    const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole value must be digits: "12x" stops early, and a sign, an empty value or a number
    // too big for size_t fails. One bad length rejects the header even if another line gave a good
    // one; of several good ones the last counts.
    if (error != std::errc() || last != digits.data() + digits.size() || digits.empty())
      return std::nullopt;
    length = value;
  }
  return length;
}

// Drops what an over-long body still has in the pending bytes.
void skip_pending(FrameReader& reader) {
  const std::size_t dropped = std::min(reader.skipping, reader.pending.size());
  reader.pending.erase(0, dropped);
  reader.skipping -= dropped;
}

}  // namespace

void feed(FrameReader& reader, std::string_view bytes) {
  reader.pending.append(bytes);
  // Skipping at once keeps an over-long body from piling up: with 100 bytes to skip, a piece of 30
  // is dropped whole and leaves 70.
  skip_pending(reader);
}

std::optional<Frame> next_frame(FrameReader& reader) {
  skip_pending(reader);
  if (reader.skipping > 0) return std::nullopt;
  if (!reader.in_body) {
    const std::size_t end = reader.pending.find(HEADER_END);
    if (end == std::string::npos) {
      if (reader.pending.size() <= HEADER_LIMIT) return std::nullopt;
      // No header ends within the limit: what came is dropped up to its
      // last line end, where a header may yet begin.
      const std::size_t line_end = reader.pending.rfind("\r\n");
      reader.pending.erase(0, line_end == std::string::npos ? reader.pending.size() : line_end + 2);
      return Frame{{}, "a header without its end"};
    }
    const std::optional<std::size_t> length =
        content_length(std::string_view(reader.pending).substr(0, end));
    // The header goes before its length is judged, so a rejected one is not read again.
    reader.pending.erase(0, end + HEADER_END.size());
    if (!length) return Frame{{}, "a header without a Content-Length"};
    if (*length > FRAME_LIMIT) {
      reader.skipping = *length;
      skip_pending(reader);
      return Frame{{},
                   "a message of " + std::to_string(*length) + " bytes, over the limit of " +
                       std::to_string(FRAME_LIMIT)};
    }
    reader.body_length = *length;
    // Kept across calls, so a body arriving in pieces does not have its first bytes searched for a
    // header.
    reader.in_body = true;
  }
  if (reader.pending.size() < reader.body_length) return std::nullopt;
  // A length of 0 gives a frame with both body and error empty, so only the error tells a failure.
  Frame frame{reader.pending.substr(0, reader.body_length), {}};
  reader.pending.erase(0, reader.body_length);
  reader.in_body = false;
  return frame;
}

// The length counts bytes, not characters, and is not held to FRAME_LIMIT.
std::string framed(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace tamblewick::lsp
