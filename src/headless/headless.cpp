// Headless play: keys from a byte stream, finished rows as lines, signals that end the run.
#include "headless/headless.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "console/cp437.hpp"
#include "console/key_file.hpp"
#include "console/stop_request.hpp"

namespace tamblewick {

namespace {

constexpr int WAKE_UP_MS = 500;  // the longest wait before a stop is looked for again

void note_stop_signal(int number) {
  request_stop(exit_code_of_signal(number));
}

// Reads what the descriptor has, waiting for it when it is non-blocking;
// a signal's stop is acted on here.
std::size_t read_keys(int fd, unsigned char* into, std::size_t room) {
  for (;;) {
    check_for_stop();
    const ssize_t got = ::read(fd, into, room);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd source{fd, POLLIN, 0};
      ::poll(&source, 1, WAKE_UP_MS);
      continue;
    }
    if (errno != EINTR) return 0;  // a failing keyboard ends like an ended one
  }
}

// Makes at least `count` unread bytes available, unless the input ends first.
bool fill(ByteKeys& keys, std::size_t count) {
  while (keys.filled - keys.position < count && !keys.ended) {
    if (keys.position > 0) {
      const std::size_t unread = keys.filled - keys.position;
      for (std::size_t i = 0; i < unread; ++i) keys.buffer[i] = keys.buffer[keys.position + i];
      keys.position = 0;
      keys.filled = unread;
    }
    unsigned char* const into = keys.buffer.data() + keys.filled;
    const std::size_t room = keys.buffer.size() - keys.filled;
    std::size_t got = 0;
    if (keys.fd >= 0) {
      got = read_keys(keys.fd, into, room);
    } else {
      got = std::min(keys.memory.size(), room);
      std::copy_n(keys.memory.begin(), got, into);
      keys.memory.remove_prefix(got);
    }
    if (got == 0) keys.ended = true;
    keys.filled += got;
  }
  return keys.filled - keys.position >= count;
}

Key next_decoded_key(ByteKeys& keys) {
  for (;;) {
    if (!fill(keys, 1)) return KEY_END_OF_INPUT;
    const std::string_view bytes(reinterpret_cast<const char*>(keys.buffer.data() + keys.position),
                                 keys.filled - keys.position);
    const DecodedKey key = decode_key_file(bytes, !keys.ended, keys.after_cr);
    if (key.length == 0) {
      fill(keys, bytes.size() + 1);
      continue;
    }
    keys.position += key.length;
    if (key.key != KEY_NONE) return key.key;  // else a character code page 437 cannot show
  }
}

Key next_byte_key(void* context, const Console& console) {
  ByteKeys& keys = *static_cast<ByteKeys*>(context);
  try {
    check_for_stop();
    if (keys.fd >= 0 && keys.position == keys.filled && !keys.ended &&
        keys.before_wait != nullptr) {
      keys.before_wait(keys.wait_context, console);
    }
    const Key key = next_decoded_key(keys);
    if (key == KEY_END_OF_INPUT && keys.wait_ended != nullptr) keys.wait_ended(keys.wait_context);
    return key;
  } catch (const Stop&) {
    if (keys.wait_ended != nullptr) keys.wait_ended(keys.wait_context);
    throw;
  }
}

// Writes the line; a failure is noted once, with the system's error number.
bool write_line(std::FILE* file, std::string_view line, int& error, bool flush) {
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                       std::fputc('\n', file) != EOF && (!flush || std::fflush(file) == 0);
  if (!written && error == 0) error = errno != 0 ? errno : EIO;
  return written;
}

bool write_row_lines(void* context, std::string_view row) {
  LineOutput& output = *static_cast<LineOutput*>(context);
  bool written = true;
  if (output.stream != nullptr && !output.typed_row_shown)
    written = write_line(output.stream, row, output.stream_error, false);
  output.typed_row_shown = false;
  output.shown_row_ended = false;
  if (output.transcript != nullptr)
    written = write_line(output.transcript, row, output.transcript_error, true) && written;
  return written;
}

}  // namespace

Keyboard byte_keyboard(ByteKeys& keys) {
  return Keyboard{next_byte_key, &keys};
}

void stop_on_signals() {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    if (number == SIGHUP && sigaction(number, nullptr, &action) == 0 &&
        action.sa_handler == SIG_IGN)
      continue;  // nohup and the like: keep it ignored
    action = {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting read or write returns at once
    sigaction(number, &action, nullptr);
  }
}

RowSink line_sink(LineOutput& output) {
  return RowSink{write_row_lines, &output};
}

void show_unfinished_row(LineOutput& output, const Console& console) {
  if (output.stream == nullptr) return;
  const Screen& screen = console.screen;
  if (output.terminal_echoes && console.stream.dirty[screen.row - 1] && screen.column > 1) {
    char utf8[ROW_UTF8_CAPACITY];
    std::size_t size = 0;
    for (int column = 1; column < screen.column; ++column) {
      size += append_utf8(cp437_glyph(screen.at(column, screen.row).byte), utf8 + size);
    }
    std::fwrite(utf8, 1, size, output.stream);
    output.typed_row_shown = true;
  }
  std::fflush(output.stream);
}

void end_shown_row(LineOutput& output) {
  if (!output.typed_row_shown || output.shown_row_ended || output.stream == nullptr) return;
  std::fputc('\n', output.stream);
  std::fflush(output.stream);
  output.shown_row_ended = true;
}

std::string screen_text(const Screen& screen) {
  std::string text;
  char utf8[ROW_UTF8_CAPACITY];
  for (const auto& row : screen.cells) {
    text.append(utf8, row_to_utf8(row, utf8));
    text += '\n';
  }
  return text;
}

}  // namespace tamblewick
