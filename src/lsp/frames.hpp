#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamblewick::lsp {

// The protocol's framing: each message is a header of "Name: value" lines
// ending in an empty line (CR LF each), of which Content-Length gives the
// length of the JSON body that follows.

// A body longer than this is read past, not kept: far more than the
// largest source a client could send (the server refuses sources over
// SOURCE_SIZE_LIMIT on its own terms).
inline constexpr std::size_t FRAME_LIMIT = 64 << 20;
// A header longer than this cannot be a header.
inline constexpr std::size_t HEADER_LIMIT = 4096;

struct Frame {
  std::string body;
  std::string error;  // a frame that could not be read: why; the body is then empty
};

// Reads frames from bytes as they arrive, in any pieces.
struct FrameReader {
  std::string pending;          // bytes not yet taken into a frame
  std::size_t body_length = 0;  // of the frame whose header has been read
  bool in_body = false;
  std::size_t skipping = 0;  // bytes of an over-long body still to read past
};

void feed(FrameReader& reader, std::string_view bytes);
// The next whole frame of what was fed, if there is one.
std::optional<Frame> next_frame(FrameReader& reader);

// A body framed for writing.
std::string framed(std::string_view body);

}  // namespace tamblewick::lsp
