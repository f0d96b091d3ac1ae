#include "headless/headless.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/cp437.hpp"

namespace tamblewick {

namespace {

constexpr int NO_BYTE = -1;

volatile std::sig_atomic_t interrupted = 0;

void note_interrupt(int) {
  interrupted = 1;
}

void stop_if_interrupted() {
  if (interrupted != 0) throw Stop{EXIT_BREAK, {}};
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
    std::size_t got = 0;
    if (keys.fd >= 0) {
      const ssize_t result =
          ::read(keys.fd, keys.buffer.data() + keys.filled, keys.buffer.size() - keys.filled);
      if (result < 0 && errno == EINTR) {
        stop_if_interrupted();
        continue;
      }
      got = result > 0 ? static_cast<std::size_t>(result) : 0;
    } else {
      got = std::min(keys.memory.size(), keys.buffer.size() - keys.filled);
      for (std::size_t i = 0; i < got; ++i) {
        keys.buffer[keys.filled + i] = static_cast<unsigned char>(keys.memory[i]);
      }
      keys.memory.remove_prefix(got);
    }
    if (got == 0) keys.ended = true;
    keys.filled += got;
  }
  return keys.filled - keys.position >= count;
}

int peek(ByteKeys& keys, std::size_t ahead) {
  return fill(keys, ahead + 1) ? keys.buffer[keys.position + ahead] : NO_BYTE;
}

bool continuation(int byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// The character of a UTF-8 sequence starting with `lead`, consuming it, or
// -1 (consuming nothing) when the bytes are not UTF-8.
long decode_utf8(ByteKeys& keys, int lead) {
  int length = 0;
  long code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const int byte = peek(keys, static_cast<std::size_t>(i));
    if (!continuation(byte)) return -1;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  const bool overlong =
      (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return -1;
  keys.position += static_cast<std::size_t>(length);
  return code_point;
}

Key next_byte_key(void* context, const Console& console) {
  ByteKeys& keys = *static_cast<ByteKeys*>(context);
  stop_if_interrupted();
  if (keys.fd >= 0 && keys.position == keys.filled && !keys.ended && keys.before_wait != nullptr) {
    keys.before_wait(keys.before_wait_context, console);
  }
  for (;;) {
    const int byte = peek(keys, 0);
    if (byte == NO_BYTE) return KEY_END_OF_INPUT;
    const bool after_cr = keys.after_cr;
    keys.after_cr = byte == '\r';
    if (byte == '\n' && after_cr) {
      ++keys.position;
      continue;
    }
    if (byte >= 0x80) {
      const long code_point = decode_utf8(keys, byte);
      if (code_point >= 0) {
        const int typed = cp437_byte(static_cast<char32_t>(code_point));
        if (typed < 0) continue;  // nothing on the PC shows it
        return typed;
      }
    }
    ++keys.position;
    switch (byte) {
      case '\r':
      case '\n':
        return KEY_ENTER;
      case 8:
      case 127:
        return KEY_BACKSPACE;
      case 27:
        return KEY_ESCAPE;
      default:
        return byte;
    }
  }
}

bool write_line(std::FILE* file, std::string_view line) {
  return std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
         std::fputc('\n', file) != EOF;
}

bool write_row_lines(void* context, std::string_view row) {
  LineOutput& output = *static_cast<LineOutput*>(context);
  bool written = true;
  if (output.stream != nullptr && !output.typed_row_shown) written = write_line(output.stream, row);
  output.typed_row_shown = false;
  if (output.transcript != nullptr) {
    written = write_line(output.transcript, row) && std::fflush(output.transcript) == 0 && written;
  }
  return written;
}

}  // namespace

Keyboard byte_keyboard(ByteKeys& keys) {
  return Keyboard{next_byte_key, &keys};
}

void stop_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns at once
  sigaction(SIGINT, &action, nullptr);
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
