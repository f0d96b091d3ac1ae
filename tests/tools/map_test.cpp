// The map: the DOT of rooms, exits and moves, and the README's picture.
#include "checks/map.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "support/session.hpp"

namespace tamblewick {
namespace {

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Rooms 1 and 2 both ways, a gated way on to 3, an exit to a room number
// that does not exist, and actions that carry the player away.
std::unique_ptr<World> small_world() {
  auto world = testing::blank_game();
  // An empty name and no exits keep a room off the map, so only rooms 1 to 3 can be drawn.
  for (int r = 4; r <= ROOM_COUNT; ++r) world->rooms[r].name = "";
  world->rooms[1].name = "Hall";
  world->rooms[2].name = "Yard";
  world->rooms[3].name = "Tower";
  // The exit index is the direction: the labels expected below show 1 as north, 2 as south, 3 as
  // east, 7 as in and 8 as out. This exit and the next mirror each other and share one edge.
  world->rooms[1].exit[1] = 2;
  world->rooms[2].exit[2] = 1;
  world->rooms[2].exit[7] = 3;
  world->rooms[2].exit_action[7] = 5;
  // State 1 means the exit opens once its action is done; state 0, on the way back from room 3,
  // means it closes then.
  world->rooms[2].exit_state[7] = 1;
  world->rooms[3].exit[8] = 2;
  world->rooms[3].exit_action[8] = 6;
  world->rooms[3].exit_state[8] = 0;
  world->rooms[1].exit[3] = 25;
  world->actions[5].command = "unlock door";
  world->actions[6].command = "bar door";
  world->actions[7].command = "jump";
  world->actions[7].room = 3;
  world->actions[7].destination = 1;
  // An action whose room is CARRIED has no single starting room, so its edge leaves the any_room
  // node. Two such actions are set up to show that they share that node.
  world->actions[8].command = "xyzzy";
  world->actions[8].room = CARRIED;
  world->actions[8].destination = 3;
  world->actions[9].command = "plugh";
  world->actions[9].room = CARRIED;
  world->actions[9].destination = 2;
  return world;
}

// The expected parts are searched for one by one, so their order in the DOT does not matter. The
// checks after them cover what must be absent or must not be repeated.
TEST(MapDot, DrawsRoomsExitsGatesAndMoves) {
  const std::string dot = map_dot(*small_world(), "SMALL.QAV");
  const char* expected[] = {
      "room1 [label=\"Hall\\nroom 1, start\", peripheries=2]",
      "room2 [label=\"Yard\\nroom 2\"]",
      "room1 -> room2 [label=\"north / south\", dir=both]",
      "room2 -> room3 [label=\"in\\nopen once 'unlock door' (action 5) is done\", style=dashed]",
      "room3 -> room2 [label=\"out\\nclosed once 'bar door' (action 6) is done\", style=dashed]",
      "room1 -> no_room_25 [label=\"east\", color=red, fontcolor=red]",
      "no_room_25 [label=\"25: no such room\"",
      "room3 -> room1 [label=\"'jump' (action 7)\", style=dotted]",
      "any_room -> room3 [label=\"'xyzzy' (action 8)\", style=dotted]",
      "any_room -> room2 [label=\"'plugh' (action 9)\", style=dotted]",
  };
  for (const char* part : expected) EXPECT_TRUE(holds(dot, part)) << part << "\n" << dot;
  EXPECT_FALSE(holds(dot, "room2 -> room1")) << "the mirrored exit is drawn once";
  EXPECT_FALSE(holds(dot, "room4")) << "a room without name or exits is left out";
  // Equal first and last positions mean there is no second note. The two any_room edges above
  // already show that the node is used.
  EXPECT_EQ(dot.find("shape=note"), dot.rfind("shape=note")) << "one note for any room";
}

TEST(MapDot, GameTextsAreEscapedAndShownAsTheScreenShowsThem) {
  // Quotes and backslashes are escaped for a DOT string, and the ampersand becomes an entity
  // because Graphviz decodes entities in labels. Bytes 0x01 and 0x82 become the characters code
  // page 437 shows for them, a smiling face and an accented e.
  EXPECT_EQ(dot_text("say \"hi\" \\n & \x01\x82"), "say \\\"hi\\\" \\\\n &amp; \u263A\u00E9");
  auto world = small_world();
  // The length 17 is 14 printable characters and three control bytes. The name holds a backslash
  // just before a quote, the pair most easily broken by wrong escaping.
  world->rooms[1].name = std::string("A \"dark\\\" room\x07\x1B\x7F", 17);
  const std::string dot = map_dot(*world, "A\"B.QAV");
  // Reading bytes as unsigned keeps those of UTF-8 characters, which are 128 or more, from looking
  // negative and failing the check.
  for (unsigned char byte : dot) EXPECT_TRUE(byte >= 32 || byte == '\n') << int(byte);
  testing::TempDir dir;
  const std::string svg_path = (dir.path / "map.svg").string();
  std::FILE* svg = std::fopen(svg_path.c_str(), "w");
  ASSERT_NE(svg, nullptr);
  // render_svg writes to a file descriptor, and an empty result means success; otherwise the text
  // it returned appears in the failure.
  EXPECT_EQ(render_svg(dot, fileno(svg)), "");
  std::fclose(svg);
  std::ifstream in(svg_path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(holds(text.str(), "A &quot;dark\\&quot; room")) << text.str();
}

// A graph as its nodes and edges, each with the lines of its label:
// "room1->room2|north / south". Graphviz's layout (coordinates, sizes) is
// left out, so the picture is compared with the game, not with one
// Graphviz version's drawing of it.
using Graph = std::multiset<std::string>;

// The ampersand entity is replaced last. Done earlier, an escaped "&amp;lt;" would turn into
// "&lt;" and then wrongly into "<".
std::string xml_unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&#45;", "-"}, {"&gt;", ">"},
                                                          {"&lt;", "<"},  {"&quot;", "\""},
                                                          {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string_view(entity).size(), character);
    }
  }
  return text;
}

// Returns what lies between an opening tag and its closing tag, and moves from past the latter, so
// repeated calls walk through the elements. The opening is given without its ">" so that
// attributes are skipped: "<text" on <text x="1">Hall</text> gives Hall. When none is left, from
// becomes npos and the result is empty.
std::string between(const std::string& text, std::size_t& from, const std::string& open,
                    const std::string& close) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return from = std::string::npos, "";
  const std::size_t inner = text.find('>', start) + 1;
  const std::size_t end = text.find(close, inner);
  from = end + close.size();
  return text.substr(inner, end - inner);
}

Graph picture_graph(const std::string& svg) {
  Graph graph;
  std::size_t at = 0;
  for (;;) {
    std::size_t group = svg.find("<g id=\"", at);
    if (group == std::string::npos) break;
    // Moves on by one character only, so that groups nested in a skipped one are still found: the
    // group of the whole graph encloses those of the nodes and edges.
    at = group + 1;
    const std::string head = svg.substr(group, svg.find('>', group) - group);
    if (!holds(head, "class=\"node\"") && !holds(head, "class=\"edge\"")) continue;
    const std::string block = svg.substr(group, svg.find("</g>", group) - group);
    std::size_t in = 0;
    std::string entry = xml_unescaped(between(block, in, "<title", "</title>"));
    // An empty result ends the loop, whether no text element is left or one has no content.
    for (std::string line; !(line = between(block, in, "<text", "</text>")).empty();) {
      entry += "|" + xml_unescaped(line);
    }
    graph.insert(entry);
  }
  return graph;
}

// Builds the same entries as picture_graph from DOT text, relying on each node or edge standing on
// one line. The room 1 line of small_world would give "room1|Hall|room 1, start".
Graph dot_graph(const std::string& dot) {
  Graph graph;
  std::istringstream lines(dot);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t label = line.find(" [label=\"");
    if (label == std::string::npos || holds(line, "graph [")) continue;
    std::string entry;
    // Spaces are dropped because the picture's titles write an edge as "room1->room2", without
    // them.
    for (char c : line.substr(0, label)) {
      if (c != ' ') entry += c;
    }
    entry += "|";
    // The 9 is the length of the searched text from its leading space to the opening quote, so the
    // label starts right after it.
    const std::size_t text_end = line.find("\"", label + 9);
    const std::string text = line.substr(label + 9, text_end - label - 9);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        // A DOT line break becomes the separator that picture_graph puts between text elements;
        // any other escaped character stands for itself.
        entry += text[i + 1] == 'n' ? '|' : text[i + 1];
        ++i;
      } else {
        entry += text[i];
      }
    }
    graph.insert(xml_unescaped(entry));
  }
  return graph;
}

TEST(MapCommand, TheReadmePictureShowsTheDemoAsItStands) {
  const auto got = testing::run_program({"map", "games/DEMO.QAV"}, "", TAMBLEWICK_SOURCE_DIR);
  ASSERT_EQ(got.exit_code, 0) << got.err;
  std::ifstream in(std::string(TAMBLEWICK_SOURCE_DIR) + "/docs/demo-map.svg");
  std::stringstream picture;
  picture << in.rdbuf();
  const Graph drawn = picture_graph(picture.str());
  // Keeps the comparison from passing on two empty graphs, for instance if the picture could not
  // be read.
  EXPECT_GT(drawn.size(), 10u);
  EXPECT_EQ(drawn, dot_graph(got.out))
      << "redraw it: build/tamblewick map --format svg games/DEMO.QAV -o docs/demo-map.svg";
}

TEST(MapCommand, WritesTheGraphToAFile) {
  testing::TempDir dir;
  // The path is in the temporary directory and not relative, because the program runs in the
  // source directory.
  const std::string out = (dir.path / "demo.dot").string();
  const auto got =
      testing::run_program({"map", "games/DEMO.QAV", "-o", out}, "", TAMBLEWICK_SOURCE_DIR);
  EXPECT_EQ(got.exit_code, 0) << got.err;
  std::ifstream in(out);
  std::stringstream dot;
  dot << in.rdbuf();
  EXPECT_TRUE(holds(dot.str(), "digraph \"DEMO.QAV\" {")) << dot.str();
  EXPECT_TRUE(holds(dot.str(), "Lighthouse Yard")) << dot.str();
}

}  // namespace
}  // namespace tamblewick
