// The map: the game's rooms, exits, gates and moves as a Graphviz graph.
#include "checks/map.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>

#include "checks/checker.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"

// Writes a game's rooms as DOT text, and runs Graphviz's dot to turn such text into SVG. map_dot
// writes the title and defaults, then one MapWriter appends rooms, exits and moves to its shared
// `out`. rooms_shown must cover every room that exits and destinations can name in an edge, or
// Graphviz would invent a bare node for it. Game texts go through dot_text before they are quoted.
// render_svg stands apart from the writer and feeds its text to a child process through a pipe.
extern char** environ;

namespace tamblewick {

namespace {

// Directions 1 to 8 pair up as north/south, east/west, up/down, in/out.
int opposite(int direction) {
  // Odd numbers step up and even ones down: 3 gives 4, and 4 gives 3.
  return direction % 2 == 1 ? direction + 1 : direction - 1;
}

std::string_view direction_word(int direction) {
  return DIRECTIONS[static_cast<std::size_t>(direction - 1)].word;
}

std::string room_node(int room) {
  return "room" + std::to_string(room);
}

std::string nowhere_node(int number) {
  // An unquoted DOT name cannot hold a minus sign within it, so -5 becomes no_room_minus_5.
  return "no_room_" + std::string(number < 0 ? "minus_" : "") + std::to_string(std::abs(number));
}

// How an author names an action: its phrase, and its number.
std::string action_label(const World& game, int number) {
  if (!World::Actions::names(number)) return "action " + std::to_string(number);
  const Action& action = game.actions[number];
  // The second phrase is used only when the first is empty; with both empty, the number alone is
  // the label.
  const Text<50>& phrase = action.command.empty() ? action.alt_command : action.command;
  if (phrase.empty()) return "action " + std::to_string(number);
  return "'" + dot_text(phrase.view()) + "' (action " + std::to_string(number) + ")";
}

std::string gate_label(const World& game, const Room& room, int direction) {
  const Number gate = room.exit_action[direction];
  const Number state = room.exit_state[direction];
  if (!World::Actions::names(gate))
    return "never open: action " + std::to_string(gate) + " does not exist";
  if (state == 1) return "open once " + action_label(game, gate) + " is done";
  if (state == 0) return "closed once " + action_label(game, gate) + " is done";
  // Any state but 0 and 1 ends here: a state of 2 reads "never open: ... is never 2".
  return "never open: " + action_label(game, gate) + " is never " + std::to_string(state);
}

bool is_plain_exit(const Room& room, int direction) {
  return room.exit_action[direction] == 0;
}

// The exit back from `to` in the opposite direction, when both are plain:
// the two are drawn as one edge.
bool mirrors(const World& game, int from, int direction, int to) {
  if (to == from || !World::Rooms::names(to)) return false;
  const Room& back = game.rooms[to];
  // The test gives the same answer from either room: if 2 leads north to 5 and 5 south to 2, both
  // calls return true. exits() relies on this when it skips one side.
  return back.exit[opposite(direction)] == from && is_plain_exit(back, opposite(direction)) &&
         is_plain_exit(game.rooms[from], direction);
}

struct MapWriter {
  const World& game;
  std::string out;

  void line(const std::string& text) { out += "  " + text + ";\n"; }

  std::set<int> rooms_shown() const {
    // Room 1 is the start, so it is shown even without a name or exits.
    std::set<int> shown{1};
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      const Room& room = game.rooms[r];
      if (!room.name.empty()) shown.insert(r);
      for (int d = 1; d <= DIRECTION_COUNT; ++d) {
        if (room.exit[d] == 0) continue;
        shown.insert(r);
        if (World::Rooms::names(room.exit[d])) shown.insert(room.exit[d]);
      }
    }
    for (const Action& action : game.actions) {
      // An action that moves the player nowhere adds no room, not even its own. One with a valid
      // destination adds that room even if destinations() draws no edge for it.
      if (!World::Rooms::names(action.destination)) continue;
      shown.insert(action.destination);
      if (World::Rooms::names(action.room)) shown.insert(action.room);
    }
    return shown;
  }

  void rooms() {
    for (int r : rooms_shown()) {
      const Room& room = game.rooms[r];
      std::string label = room.name.empty() ? "(no name)" : dot_text(room.name.view());
      // The line break is added after dot_text has run, which would otherwise double its
      // backslash.
      label += "\\nroom " + std::to_string(r);
      if (r == 1) label += ", start";
      line(room_node(r) + " [label=" + quoted(label) + (r == 1 ? ", peripheries=2" : "") + "]");
    }
  }

  void exits() {
    // Collects the numbers that name no room, so that several exits to the same one share a single
    // red node.
    std::set<int> missing;
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      const Room& room = game.rooms[r];
      for (int d = 1; d <= DIRECTION_COUNT; ++d) {
        const Number to = room.exit[d];
        if (to == 0) continue;
        std::string label(direction_word(d));
        std::string style;
        if (!is_plain_exit(room, d)) {
          label += "\\n" + gate_label(game, room, d);
          style = ", style=dashed";
        }
        if (!World::Rooms::names(to)) {
          missing.insert(to);
          line(room_node(r) + " -> " + nowhere_node(to) + " [label=" + quoted(label) +
               ", color=red, fontcolor=red" + style + "]");
          continue;
        }
        if (mirrors(game, r, d, to)) {
          // The lower-numbered room draws the shared edge: for rooms 2 and 5 it is drawn at 2, as
          // "north / south", and skipped at 5.
          if (to < r) continue;  // drawn from the other side
          label += " / " + std::string(direction_word(opposite(d)));
          // Replacing the style loses no dashes, since mirrors() accepts only plain exits.
          style = ", dir=both";
        }
        line(room_node(r) + " -> " + room_node(to) + " [label=" + quoted(label) + style + "]");
      }
    }
    for (int number : missing) {
      line(nowhere_node(number) + " [label=" + quoted(std::to_string(number) + ": no such room") +
           ", shape=box, style=dashed, color=red, fontcolor=red]");
    }
  }

  void destinations() {
    // The any_room node is written just before the first edge that needs it, and left out when
    // none does.
    bool any_room_note = false;
    for (int a = 1; a <= ACTION_COUNT; ++a) {
      const Action& action = game.actions[a];
      if (!World::Rooms::names(action.destination)) continue;
      std::string from;
      if (action.room == CARRIED) {
        if (!any_room_note) {
          line("any_room [label=\"in any room\", shape=note]");
          any_room_note = true;
        }
        from = "any_room";
      } else if (World::Rooms::names(action.room)) {
        from = room_node(action.room);
      } else {
        continue;  // an action in no room is never done
      }
      line(from + " -> " + room_node(action.destination) +
           " [label=" + quoted(action_label(game, a)) + ", style=dotted]");
    }
  }
};

// UTF-8 text as the inside of a quoted DOT string.
std::string dot_escaped(std::string_view utf8) {
  std::string out;
  // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all above 127
  // and cannot match these three.
  for (char c : utf8) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '&') {
      out += "&amp;";  // Graphviz reads &...; as a character entity
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string dot_text(std::string_view text) {
  return dot_escaped(shown_text(text));
}

std::string map_dot(const World& game, std::string_view title) {
  MapWriter writer{game, {}};
  // The title is a file's name, in UTF-8, not a game's text.
  const std::string shown_title = dot_escaped(shown_name(title));
  writer.out = "digraph " + quoted(shown_title) + " {\n";
  writer.line("graph [fontname=\"Helvetica\", label=" + quoted(shown_title) + ", labelloc=t]");
  writer.line("node [shape=box, style=rounded, fontname=\"Helvetica\"]");
  writer.line("edge [fontname=\"Helvetica\", fontsize=10]");
  writer.rooms();
  writer.exits();
  writer.destinations();
  writer.out += "}\n";
  return writer.out;
}

std::string render_svg(const std::string& dot, int out_fd) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return cannot("run Graphviz's dot", errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  // The child must drop its copy of the write end, or dot would hold its own input open and never
  // see the end of the graph.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  // The argument list takes pointers to non-const char, hence arrays rather than string literals.
  char program[] = "dot";
  char format[] = "-Tsvg";
  char* arguments[] = {program, format, nullptr};
  pid_t child = 0;
  // posix_spawnp finds dot on the PATH and returns the error number itself, so `spawned` is
  // reported below and not errno.
  const int spawned = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return cannot("run Graphviz's dot (install the graphviz package)", spawned);
  }
  // A dot that stops reading early must not end this process.
  struct sigaction ignore {
  }, before{};
  // Set only after the spawn, because an ignored signal stays ignored in a spawned program. The
  // setting covers the whole process, so the earlier one is kept in `before` and put back after
  // the write.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  write_all(pipe_fds[1], dot);  // dot's exit status says whether it got the graph
  ::close(pipe_fds[1]);
  ::sigaction(SIGPIPE, &before, nullptr);
  // The write end has to be closed before this wait: dot reads until its input ends, and each
  // process would otherwise wait for the other.
  int status = 0;
  // A signal can interrupt the wait while dot still runs, so EINTR means wait again.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A dot killed by a signal counts as failed too. It writes to out_fd directly, so part of the
  // SVG may already be there.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "Graphviz's dot failed";
  return {};
}

}  // namespace tamblewick
