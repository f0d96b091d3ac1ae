// The loader: every field of a game file read by the field table, in file order.
#include "gamefile/loader.hpp"

#include "gamefile/line_readers.hpp"
#include "gamefile/text_file.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {

namespace {

// Numbers are stored as read, whatever they name: the rules that use a
// number as a room, item or action test it first (Table::names).

// One field by its reader; a malformed integer line is named in the error.
template <bool Observed>
struct FieldReader {
  TextFile& file;

  template <std::size_t N>
  void operator()(int /*field*/, const FieldName& /*name*/, const FieldInfo& /*info*/,
                  Text<N>& text) const {
    text = read_text_line<N, Observed>(file);
  }

  void operator()(int /*field*/, const FieldName& name, const FieldInfo& info,
                  Number& number) const {
    if (info.kind == FieldKind::short_number) {
      number = read_short_number<Observed>(file, info.cut_trailing_blank);
      return;
    }
    try {
      number = read_integer_line<Observed>(file);
    } catch (RunTimeError& error) {
      error.field.assign({});
      append_field_words(error.field, name);
      throw;
    }
  }
};

// What the loader sets itself, beyond what the lines give.
void settle(World& world) {
  for (Item& item : world.items) {
    item.article.append(' ');
    item.carried = item.location == CARRIED;
    if (item.carried) item.location = 0;
  }
  for (Action& action : world.actions) action.done = 0;
}

// Observed, every reader tells the file's observer what it read; plain,
// as play reads, they pay nothing for it.
template <bool Observed>
void read_game(TextFile& file, World& world) {
  for_each_field(world, FieldReader<Observed>{file});
  settle(world);
}

}  // namespace

void load_game(TextFile& file, World& world) {
  if (file.observer == nullptr) {
    read_game<false>(file, world);
  } else {
    read_game<true>(file, world);
  }
}

void load_game(std::string_view file_name, World& world) {
  OpenTextFile open;  // closed however the load ends
  try {
    open_text_file(open.file, file_name);
    load_game(open.file, world);
    close_file(open.file);
  } catch (RunTimeError& error) {
    if (error.file.empty()) error.file = file_name;
    throw;
  }
}

}  // namespace tamblewick
