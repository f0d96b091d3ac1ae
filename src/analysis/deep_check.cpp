// The search-backed check: what play never uses, the best winning score, the traps.
#include "analysis/deep_check.hpp"

#include <algorithm>
#include <array>

#include "analysis/naming.hpp"
#include "analysis/solve.hpp"
#include "analysis/trap_cost.hpp"
#include "rules/item_terms.hpp"
#include "search/state_flow.hpp"
#include "search/state_space.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {

namespace {

// Turns finished state searches into a list of warnings ordered by field. The main path reads what
// play can reach from the explored space, then adds never-done actions, unused rooms, exits, items
// and texts, traps, and last a best score that falls short. Never-done actions come first because
// judging them may take a second exploration, and if that one stops early the whole list is
// dropped. For those actions the states are scanned in parallel, noting which needs are ever met
// where the phrase can be typed, and the words of each warning are built from the needs that never
// were.
constexpr int NEED_PAIRS = 7;  // four place needs, then three state needs

// The phrase must equal one of the commands the search tries, letter for letter. An empty phrase
// is turned down first, so an action with a blank alternative command does not count as typable
// through it.
bool can_be_typed(const SearchGame& game, std::string_view phrase) {
  const std::vector<std::string>& tried = commands(game);
  return !phrase.empty() && std::find(tried.begin(), tried.end(), phrase) != tried.end();
}

bool typed_as_phrase(const SearchGame& game, const Action& action) {
  return can_be_typed(game, action.command.view()) || can_be_typed(game, action.alt_command.view());
}

// Whether need pair `pair` (0 to 3 place, 4 to 6 state) of the action is
// met in the state; an empty pair is met.
bool need_met(const Action& action, int pair, const StateView& state) {
  // Pairs sit side by side in a column counted from 1, item then place: pair 0 reads entries 1 and
  // 2, pair 3 reads entries 7 and 8.
  if (pair < 4) {
    const Number item = action.place_need[2 * pair + 1];
    const Number place = action.place_need[2 * pair + 2];
    if (item == 0) return true;
    // A number that names no item is unmet in every state, and must not reach the lookups below,
    // which use it as an index. need_words reports such a need as an item that does not exist.
    if (!World::Items::names(item)) return false;
    return place == CARRIED ? state.carried[item] : state.location[item] == place;
  }
  // State needs count from pair 4, so pair 4 reads entries 1 and 2 and pair 6 reads entries 5 and
  // 6.
  const Number other = action.state_need[2 * (pair - 4) + 1];
  const Number value = action.state_need[2 * (pair - 4) + 2];
  if (other == 0) return true;
  if (!World::Actions::names(other)) return false;
  // A needed value other than 0 or 1 equals neither outcome, so the need is never met; need_words
  // has a wording of its own for that case.
  return (state.done[other] ? 1 : 0) == value;
}

// Words for a need that was met in no state where the action can be typed. Empty pairs do not get
// here, since need_met counts them as met.
std::string need_words(const World& game, const Action& action, int pair) {
  if (pair < 4) {
    const Number item = action.place_need[2 * pair + 1];
    const Number place = action.place_need[2 * pair + 2];
    if (!World::Items::names(item)) return "item " + std::to_string(item) + " does not exist";
    const std::string noun = item_name(game, item);
    if (place == CARRIED) return noun + " is never carried there";
    if (World::Rooms::names(place))
      return noun + " is never in " + room_name(game, place) + " there";
    // The place is neither the player's hands nor a room, so there is no name to give and the bare
    // number stands in the text.
    return noun + " is never at " + std::to_string(place) + " there";
  }
  const Number other = action.state_need[2 * (pair - 4) + 1];
  const Number value = action.state_need[2 * (pair - 4) + 2];
  if (value == 1) return action_name(game, other) + " is never done by then";
  if (value == 0) return action_name(game, other) + " is always done by then";
  return action_name(game, other) + " is never " + std::to_string(value);
}

bool in_room_of(const Action& action, const StateView& state) {
  return action.room == ANY_ROOM || action.room == state.room;
}

// Per action never done: which of its needs are ever met where it can be
// typed, and whether the player ever stands there.
struct NeverDone {
  // Actions that no move makes succeed although a phrase for them can be typed; the other two
  // tables are filled only for these.
  std::array<bool, ACTION_COUNT + 1> watched{};
  std::array<bool, ACTION_COUNT + 1> typed_there{};
  // Each need is noted by itself, so two needs marked here may have been met in different states.
  std::array<std::array<bool, NEED_PAIRS>, ACTION_COUNT + 1> met{};
};

// Visits every state once and gathers, for the watched actions, what held where they could be
// typed.
NeverDone needs_seen(const StateSpace& space, const Reach& reach, unsigned threads) {
  const SearchGame& search = *space.game;
  const World& game = game_of(search);
  NeverDone seen;
  for (int a = 1; a <= ACTION_COUNT; ++a)
    seen.watched[a] =
        !reach.actions[static_cast<std::size_t>(a)] && typed_as_phrase(search, game.actions[a]);
  // With nothing to watch, the pass over all states is skipped and the tables stay false.
  if (std::none_of(seen.watched.begin(), seen.watched.end(), [](bool w) { return w; })) return seen;
  // Each worker fills its own copy, so no locking is needed; the copies start from `seen` because
  // they need its watched list.
  std::vector<NeverDone> part(workers(threads), seen);
  in_parallel(space.size(), workers(threads), [&](unsigned worker, std::size_t s) {
    const StateView state = decode(search, space.state(static_cast<StateIndex>(s)));
    NeverDone& mine = part[worker];
    for (int a = 1; a <= ACTION_COUNT; ++a) {
      const Action& action = game.actions[a];
      if (!mine.watched[a] || !in_room_of(action, state)) continue;
      mine.typed_there[a] = true;
      for (int pair = 0; pair < NEED_PAIRS; ++pair)
        mine.met[a][pair] = mine.met[a][pair] || need_met(action, pair, state);
    }
  });
  // The tables are joined with "or", so the result does not depend on how the states were shared
  // among workers.
  for (const NeverDone& mine : part) {
    for (int a = 1; a <= ACTION_COUNT; ++a) {
      seen.typed_there[a] = seen.typed_there[a] || mine.typed_there[a];
      for (int pair = 0; pair < NEED_PAIRS; ++pair)
        seen.met[a][pair] = seen.met[a][pair] || mine.met[a][pair];
    }
  }
  return seen;
}

// Whether an action never done needs an item the states leave out (one
// that only actions without an effect need): whether it is ever done then
// is not in those states.
bool hangs_on_items_left_out(const SearchGame& search, const Reach& reach) {
  const World& game = game_of(search);
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (reach.actions[static_cast<std::size_t>(a)]) continue;
    // Entries 1, 3, 5 and 7 are the item halves of the four place needs.
    for (int first = 1; first <= 7; first += 2) {
      const Number item = game.actions[a].place_need[first];
      if (World::Items::names(item) && !holds_item(search, item)) return true;
    }
  }
  return false;
}

Finding warning(int field, std::string what) {
  return Finding{Severity::warning, field, field_file_line(field), std::move(what)};
}

// Gives one warning per watched action, for the first cause that applies: a room that does not
// exist, a room never entered, then the needs. The later texts rely on the earlier cases having
// been ruled out.
void never_done_findings(const World& game, const NeverDone& seen, std::vector<Finding>& out) {
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (!seen.watched[a]) continue;
    const Action& action = game.actions[a];
    const int field = action_field(a, action_line::COMMAND);
    if (action.room != ANY_ROOM && !World::Rooms::names(action.room)) {
      out.push_back(warning(
          field, "can never be done: its room " + std::to_string(action.room) + " is no room"));
      continue;
    }
    // An action for any room matches every state, so in a space with states only an action tied to
    // one real room ends here.
    if (!seen.typed_there[a]) {
      out.push_back(warning(field, "can never be done: its room, " + room_name(game, action.room) +
                                       ", is never entered"));
      continue;
    }
    std::string failing;
    for (int pair = 0; pair < NEED_PAIRS; ++pair) {
      if (!seen.met[a][pair])
        failing += (failing.empty() ? "" : "; ") + need_words(game, action, pair);
    }
    // Every need was met in some state, but no state met all of them. For example, item 3 is
    // carried only before action 5 is done, and the action needs both.
    if (failing.empty()) failing = "its needs are never met at the same time";
    const std::string where =
        action.room == ANY_ROOM ? "anywhere" : "in " + room_name(game, action.room);
    out.push_back(warning(field, "never works " + where + ", where it can be typed: " + failing));
  }
}

// Looks through pairs of thing and place from the given entry on: a start of 1 covers four pairs,
// a start of 3 skips the first and covers three. A pair whose first half is 0 is empty, whatever
// its second half holds.
bool places_at(const PairColumn& column, int first_pair, int room) {
  for (int first = first_pair; first <= 7; first += 2) {
    if (column[first] != 0 && column[first + 1] == room) return true;
  }
  return false;
}

// Whether the game puts the room to use: an exit leads there or out of it,
// an action is done there or moves the player there, an item lies or is
// put there. A room nothing names is a free slot, not a room never entered.
bool room_in_use(const World& game, int room) {
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      // The second half counts any exit out of the room itself, even one whose number is not a
      // room.
      if (game.rooms[r].exit[d] == room || (r == room && game.rooms[r].exit[d] != 0)) return true;
    }
  }
  for (const Action& action : game.actions) {
    if (action.room == room || action.destination == room ||
        places_at(action.place_effect, 1, room) || places_at(action.state_effect, 3, room))
      return true;
  }
  for (const Item& item : game.items) {
    if (item.location == room) return true;
  }
  return false;
}

void unused_findings(const SearchGame& search, const Reach& reach, std::vector<Finding>& out) {
  const World& game = game_of(search);
  // Starts at 2 because room 1 is where the player begins.
  for (int r = 2; r <= ROOM_COUNT; ++r) {
    if (!reach.rooms[static_cast<std::size_t>(r)] && room_in_use(game, r))
      out.push_back(warning(room_field(r, room_line::NAME), "never entered"));
  }
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    // Exits of a room never entered are passed over; they would only repeat that the room is out
    // of reach.
    if (!reach.rooms[static_cast<std::size_t>(r)]) continue;
    const Room& room = game.rooms[r];
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      if (!World::Rooms::names(room.exit[d]) ||
          reach.exits[static_cast<std::size_t>(exit_index(r, d))])
        continue;
      std::string what = "the way to " + room_name(game, room.exit[d]) + " can never be taken";
      // An exit tied to an action is open in one state of it, so the warning names the state that
      // never holds here: with exit_state 1, that the action is never done.
      if (room.exit_action[d] != 0)
        what += ": " + action_name(game, room.exit_action[d]) + " is never " +
                (room.exit_state[d] == 1 ? "done" : "undone") + " while the player is here";
      out.push_back(warning(room_field(r, room_line::exit(d)), what));
    }
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = game.items[i];
    if (is_portable(item) && !item.noun.empty() && !reach.items[static_cast<std::size_t>(i)])
      out.push_back(
          warning(item_field(i, item_line::NOUN),
                  "portable, but can never be carried: it never lies where the player is"));
    if (!item.examine_text_done.empty() && World::Actions::names(item.examine_action) &&
        !reach.examine_texts_done[static_cast<std::size_t>(i)])
      out.push_back(warning(item_field(i, item_line::EXAMINE_TEXT_DONE),
                            "never shown: the item is never at hand once " +
                                action_name(game, item.examine_action) + " is done"));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = game.actions[a];
    if (!action.room_text_done.empty() && World::Rooms::names(action.room) &&
        !reach.room_texts_done[static_cast<std::size_t>(a)])
      out.push_back(warning(action_field(a, action_line::ROOM_TEXT_DONE),
                            "never shown: the action is never done while the player is in " +
                                room_name(game, action.room)));
  }
}

// The actions never done, judged on states that hold every item they
// need (explored again when the space leaves some out).
ExploreEnd add_never_done(const StateSpace& space, const Reach& reach, const SearchLimits& limits,
                          DeepCheck& check) {
  const SearchGame& search = *space.game;
  if (!hangs_on_items_left_out(search, reach)) {
    never_done_findings(game_of(search), needs_seen(space, reach, limits.threads), check.findings);
    return ExploreEnd::complete;
  }
  // The second exploration has its own reach and its own watched list, as an action missing from
  // the smaller space may turn out to be done here.
  const StateSpace whole =
      explore(compile_search_game(game_of(search), false, true), limits, false);
  // Nothing is judged on part of the states, since a need unmet so far could still be met in the
  // rest.
  if (whole.end != ExploreEnd::complete) return whole.end;
  never_done_findings(game_of(search),
                      needs_seen(whole, reach_of_all(whole, limits.threads), limits.threads),
                      check.findings);
  return ExploreEnd::complete;
}

// A best winning score below the maximum the status bar shows.
void add_best_score(const SearchGame& search, const SolveResult& full, DeepCheck& check) {
  const Number most = max_score(search);
  // An empty walkthrough means there is no win whose score could be compared. Field 0 ties the
  // warning to the game as a whole and sorts it ahead of those with higher field numbers.
  if (!full.walkthrough.empty() && full.score < most)
    check.findings.push_back(warning(
        0, "the best score a win can reach is " + std::to_string(full.score) + ", below the " +
               std::to_string(most) + " the status bar shows as the maximum"));
}

}  // namespace

DeepCheck deep_check(const SolveResult& shortest, const SolveResult& full,
                     const SearchLimits& limits) {
  DeepCheck check;
  check.states = shortest.states;
  check.end = explore_end(shortest.end);
  // Without the dead ends there is nothing to judge, so the caller gets the state count and how
  // the search ended, with no findings.
  if (!shortest.dead_ends_found) return check;
  const StateSpace& space = *shortest.space;
  const SearchGame& search = *space.game;
  const Reach reach = reach_of_all(space, limits.threads);
  check.end = add_never_done(space, reach, limits, check);
  // The end of the full-score search matters only when the game can be won; otherwise no best
  // score is reported and its end is ignored.
  if (check.end == ExploreEnd::complete && reach.wins) check.end = explore_end(full.end);
  // Findings gathered so far are thrown away, so a result that is not complete has an empty list
  // but keeps its state count.
  if (check.end != ExploreEnd::complete) return DeepCheck{check.end, check.states, {}};
  unused_findings(search, reach, check.findings);
  for (const Trap& trap : shortest.traps)
    check.findings.push_back(trap_finding(search, space, trap));
  if (reach.wins) add_best_score(search, full, check);
  // The stable sort keeps findings on the same field in the order they were added: never done,
  // unused, traps, best score.
  std::stable_sort(check.findings.begin(), check.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.field < b.field; });
  return check;
}

}  // namespace tamblewick

namespace tamblewick {

DeepCheck deep_check(const World& game, const SearchLimits& limits) {
  SolveOptions options;
  options.limits = limits;
  // Needed for any findings at all, as the overload below returns early when the dead ends were
  // not found.
  options.dead_ends = true;
  const SolveResult shortest = solve_game(game, options);
  // The full-score search takes the shortest result as input, so the two searches run one after
  // the other.
  return deep_check(shortest, full_score_win(game, shortest, limits), limits);
}

}  // namespace tamblewick
