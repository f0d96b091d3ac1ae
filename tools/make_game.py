#!/usr/bin/env python3
"""Writes a .QAV game file from its readable source (a TOML file).

    tools/make_game.py SOURCE.toml OUTPUT.QAV
    tools/make_game.py --check SOURCE.toml OUTPUT.QAV   # compare, write nothing

The source names rooms, items and actions by ids; see games/demo/demo.toml
for a complete example. The tool numbers the records, lays long texts out
so that no word is split at the screen's right edge, and refuses a source
that cannot be written as a game file: an unknown id, a text that holds a
line end, Ctrl-Z or another control character, a text or number too long
for its field, a phrase that no command could ever equal, and so on.
Warnings (stderr) point out things that are legal but often not meant.
"""

from __future__ import annotations

import sys
import tomllib
from dataclasses import dataclass, field
from pathlib import Path

ROOM_COUNT = 20
ITEM_COUNT = 20
ACTION_COUNT = 40
CARRIED = 21
ANY_ROOM = 21
WIN_SLOT = 40

SCREEN_WIDTH = 80
# A text printed as a plain line starts in column 1. Keeping each row to 79
# characters also keeps the last row from ending exactly at column 80,
# where the console's move to the next row plus the line end would leave
# an empty row.
ROW_WIDTH = SCREEN_WIDTH - 1
COMMAND_CAPACITY = 40  # a typed command keeps at most this many characters

DIRECTIONS = ["north", "south", "east", "west", "up", "down", "in", "out"]
DIRECTION_LETTERS = ["n", "s", "e", "w", "u", "d", "i", "o"]
# Words the runner's own commands react to: the first four only as the
# whole command, the others anywhere in it.
WHOLE_BUILTINS = ["i", "inventory", "l", "look", "help", "q", "quit"]
INNER_BUILTINS = ["get ", "take ", "drop ", "x ", "examine "]

GAME_KEYS = {"status_colour", "intro", "ending", "cannot_take", "cannot_examine",
             "not_understood"}
ROOM_KEYS = {"id", "name", "description", "exits"}
EXIT_KEYS = {"to", "open_when", "closed_when"}
ITEM_KEYS = {"id", "article", "noun", "at", "portable", "examine", "examine_done",
             "examine_after"}
ACTION_KEYS = {"id", "slot", "command", "alt_command", "undo_command", "room", "response",
               "room_text", "room_text_done", "points", "once", "places", "needs_items",
               "needs_done", "trigger", "destination"}
TRIGGER_KEYS = {"when", "done", "places"}


class SourceError(Exception):
    """The source cannot be written as a game file."""


@dataclass
class Names:
    rooms: dict[str, int] = field(default_factory=dict)
    items: dict[str, int] = field(default_factory=dict)
    actions: dict[str, int] = field(default_factory=dict)


# ------------------------------------------------------------ checking

def check_keys(table: dict, allowed: set[str], where: str) -> None:
    unknown = sorted(set(table) - allowed)
    if unknown:
        raise SourceError(f"{where}: unknown key(s) {', '.join(unknown)}")


def text_value(table: dict, key: str, where: str) -> str:
    value = table.get(key, "")
    if not isinstance(value, str):
        raise SourceError(f"{where}: {key} must be a text")
    for character in value:
        code = ord(character)
        if code < 32 or code == 127:
            raise SourceError(
                f"{where}: {key} holds control character {code}; a game file "
                "line cannot hold a line end (13, 10), Ctrl-Z (26) or other controls")
    try:
        value.encode("cp437")
    except UnicodeEncodeError as error:
        raise SourceError(f"{where}: {key} holds {value[error.start]!r}, which the "
                          "runner's screen cannot show") from None
    return value


def fit(value: str, capacity: int, where: str, key: str) -> str:
    if len(value) > capacity:
        raise SourceError(f"{where}: {key} has {len(value)} characters, the field holds "
                          f"{capacity}")
    return value


def integer(table: dict, key: str, where: str, default: int = 0) -> int:
    value = table.get(key, default)
    if isinstance(value, bool) or not isinstance(value, int):
        raise SourceError(f"{where}: {key} must be a whole number")
    return value


def short_number(value: int, where: str) -> str:
    """A field the runner reads as its line's first two characters."""
    written = str(value)
    if len(written) > 2:
        raise SourceError(f"{where}: {value} does not fit a two-character field "
                          "(-9 to 99)")
    return written


def integer_line(value: int, where: str) -> str:
    if not -32768 <= value <= 32767:
        raise SourceError(f"{where}: {value} is not a 16-bit number")
    return str(value)


def lay_out(text: str) -> str:
    """Pads the blank in front of a word that would run across the end of a
    screen row, so that the word starts the next row instead."""
    if len(text) <= ROW_WIDTH:
        return text
    rows: list[str] = []
    row = ""
    for word in text.split(" "):
        if row and len(row) + 1 + len(word) > ROW_WIDTH:
            rows.append(row)
            row = word
        else:
            row = f"{row} {word}" if row else word
    rows.append(row)
    return "".join(r.ljust(SCREEN_WIDTH) for r in rows[:-1]) + rows[-1]


def shown_text(table: dict, key: str, where: str) -> str:
    """A text printed as a plain line (descriptions, responses ...)."""
    return fit(lay_out(text_value(table, key, where)), 255, where, key)


def reference(names: dict[str, int], value, kind: str, where: str) -> int:
    if not isinstance(value, str) or value not in names:
        raise SourceError(f"{where}: {value!r} is no {kind}")
    return names[value]


def location(names: Names, value, where: str) -> int:
    if value == "carried":
        return CARRIED
    if value == "nowhere":
        return 0
    return reference(names.rooms, value, "room (or \"carried\", \"nowhere\")", where)


def pairs(table, limit: int, where: str, key: str) -> list:
    if table is None:
        return []
    if not isinstance(table, dict):
        raise SourceError(f"{where}: {key} must be a table such as {{ key = \"hall\" }}")
    if len(table) > limit:
        raise SourceError(f"{where}: {key} has {len(table)} entries, at most {limit} fit")
    return list(table.items())


def phrase(table: dict, key: str, where: str, warnings: list[str]) -> str:
    value = fit(text_value(table, key, where), 50, where, key)
    if len(value) > COMMAND_CAPACITY:
        raise SourceError(f"{where}: {key} {value!r} has {len(value)} characters; a "
                          f"command holds at most {COMMAND_CAPACITY}, so it could never "
                          "be typed")
    if value != value.strip(" "):
        raise SourceError(f"{where}: {key} {value!r} begins or ends with a blank; "
                          "commands must equal phrases exactly, blanks included")
    if value in WHOLE_BUILTINS or any(word in value for word in INNER_BUILTINS):
        warnings.append(f"{where}: {key} {value!r} is also a built-in command word")
    if value in DIRECTIONS or value in DIRECTION_LETTERS:
        warnings.append(f"{where}: {key} {value!r} will be answered in place of a move")
    if value != value.lower():
        warnings.append(f"{where}: {key} {value!r} holds capitals; commands are "
                        "case-sensitive")
    return value


def unique_ids(records: list, kind: str, limit: int) -> list[str]:
    if len(records) > limit:
        raise SourceError(f"{len(records)} {kind}s; a game holds at most {limit}")
    ids = []
    for number, record in enumerate(records, 1):
        if not isinstance(record, dict) or not isinstance(record.get("id"), str):
            raise SourceError(f"{kind} {number} has no id")
        if record["id"] in ids:
            raise SourceError(f"{kind} id {record['id']!r} is used twice")
        ids.append(record["id"])
    return ids


def action_slots(actions: list) -> dict[str, int]:
    slots: dict[str, int] = {}
    taken: set[int] = set()
    for action in actions:
        if "slot" in action:
            slot = integer(action, "slot", f"action {action['id']}")
            if not 1 <= slot <= ACTION_COUNT or slot in taken:
                raise SourceError(f"action {action['id']}: slot {slot} is not free")
            slots[action["id"]] = slot
            taken.add(slot)
    free = (n for n in range(1, ACTION_COUNT + 1) if n not in taken)
    for action in actions:
        if action["id"] not in slots:
            slots[action["id"]] = next(free)
    return slots


# ------------------------------------------------------------- writing

def room_lines(room: dict, names: Names, warnings: list[str]) -> list[str]:
    where = f"room {room['id']}"
    check_keys(room, ROOM_KEYS, where)
    exits = [0] * 8
    gates = [0] * 8
    states = [0] * 8
    given = room.get("exits", {})
    if not isinstance(given, dict):
        raise SourceError(f"{where}: exits must be a table")
    for direction, target in given.items():
        if direction not in DIRECTIONS:
            raise SourceError(f"{where}: {direction!r} is no direction")
        d = DIRECTIONS.index(direction)
        at = f"{where}, exit {direction}"
        if isinstance(target, dict):
            check_keys(target, EXIT_KEYS, at)
            exits[d] = reference(names.rooms, target.get("to"), "room", at)
            gate_keys = [k for k in ("open_when", "closed_when") if k in target]
            if len(gate_keys) != 1:
                raise SourceError(f"{at}: give exactly one of open_when, closed_when")
            gates[d] = reference(names.actions, target[gate_keys[0]], "action", at)
            states[d] = 1 if gate_keys[0] == "open_when" else 0
        else:
            exits[d] = reference(names.rooms, target, "room", at)
    lines = [fit(text_value(room, "name", where), 40, where, "name"),
             shown_text(room, "description", where)]
    for column in (exits, gates, states):
        lines += [integer_line(n, where) for n in column]
    return lines


def item_lines(item: dict, names: Names, warnings: list[str]) -> list[str]:
    where = f"item {item['id']}"
    check_keys(item, ITEM_KEYS, where)
    noun = fit(text_value(item, "noun", where), 20, where, "noun")
    if not noun:
        raise SourceError(f"{where}: an item needs a noun")
    # The runner appends one blank to the article, within 20 characters.
    article = fit(text_value(item, "article", where), 19, where, "article")
    portable = item.get("portable", False)
    if not isinstance(portable, bool):
        raise SourceError(f"{where}: portable must be true or false")
    after = item.get("examine_after")
    examine_action = reference(names.actions, after, "action", where) if after else 0
    done_text = shown_text(item, "examine_done", where)
    if done_text and not examine_action:
        warnings.append(f"{where}: examine_done is never shown without examine_after")
    return [article, noun,
            short_number(location(names, item.get("at", "nowhere"), where), where),
            done_text, shown_text(item, "examine", where),
            "D" if portable else "F",
            short_number(examine_action, where)]


def action_lines(action: dict, names: Names, warnings: list[str]) -> list[str]:
    where = f"action {action['id']}"
    check_keys(action, ACTION_KEYS, where)
    once = action.get("once", False)
    if not isinstance(once, bool):
        raise SourceError(f"{where}: once must be true or false")
    command = phrase(action, "command", where, warnings)
    if not command:
        raise SourceError(f"{where}: an action needs a command")
    undo = phrase(action, "undo_command", where, warnings)
    if undo and not once:
        raise SourceError(f"{where}: only a once action can be undone")
    if names.actions[action["id"]] == WIN_SLOT and not once:
        raise SourceError(f"{where}: the winning action must be once, or the game "
                          "can never be won")
    room = action.get("room")
    room_number = ANY_ROOM if room == "any" else reference(
        names.rooms, room, "room (or \"any\")", where)

    place_effect = [0] * 8
    for j, (item, at) in enumerate(pairs(action.get("places"), 4, where, "places")):
        place_effect[2 * j] = reference(names.items, item, "item", where)
        place_effect[2 * j + 1] = location(names, at, where)
    place_need = [0] * 8
    for j, (item, at) in enumerate(pairs(action.get("needs_items"), 4, where,
                                         "needs_items")):
        place_need[2 * j] = reference(names.items, item, "item", where)
        place_need[2 * j + 1] = location(names, at, where)
    state_need = [0] * 8
    for j, (other, done) in enumerate(pairs(action.get("needs_done"), 3, where,
                                            "needs_done")):
        if not isinstance(done, bool):
            raise SourceError(f"{where}: needs_done values must be true or false")
        state_need[2 * j] = reference(names.actions, other, "action", where)
        state_need[2 * j + 1] = int(done)
    state_effect = [0] * 8
    trigger = action.get("trigger")
    if trigger is not None:
        if not isinstance(trigger, dict):
            raise SourceError(f"{where}: trigger must be a table")
        check_keys(trigger, TRIGGER_KEYS, f"{where}, trigger")
        done = trigger.get("done", True)
        if not isinstance(done, bool):
            raise SourceError(f"{where}: trigger done must be true or false")
        state_effect[0] = reference(names.actions, trigger.get("when"), "action", where)
        state_effect[1] = int(done)
        for j, (item, at) in enumerate(pairs(trigger.get("places"), 3, where,
                                             "trigger places")):
            if at == "carried":
                warnings.append(f"{where}: an item the trigger puts at \"carried\" is "
                                "held only after the next action succeeds")
            state_effect[2 * j + 2] = reference(names.items, item, "item", where)
            state_effect[2 * j + 3] = location(names, at, where)
    destination = action.get("destination")

    lines = [command, phrase(action, "alt_command", where, warnings), undo,
             short_number(room_number, where),
             shown_text(action, "response", where),
             shown_text(action, "room_text", where),
             shown_text(action, "room_text_done", where),
             short_number(integer(action, "points", where), where),
             "N" if once else "Y"]
    for j in range(8):
        lines += [short_number(place_effect[j], where), short_number(state_need[j], where),
                  short_number(place_need[j], where), short_number(state_effect[j], where)]
    lines.append(short_number(
        reference(names.rooms, destination, "room", where) if destination else 0, where))
    return lines


def empty_room() -> list[str]:
    return ["", ""] + ["0"] * 24


def empty_item() -> list[str]:
    return ["", "", "0", "", "", "", "0"]


def empty_action() -> list[str]:
    return ["", "", "", "0", "", "", "", "0", ""] + ["0"] * 33


def noun_overlaps(items: list, warnings: list[str]) -> None:
    nouns = [item.get("noun", "") for item in items]
    for short in nouns:
        for long in nouns:
            if short and short != long and short in long:
                warnings.append(f"noun {short!r} is part of {long!r}: commands naming "
                                f"the {long} name the {short} too")


def game_lines(source: dict, warnings: list[str]) -> list[str]:
    check_keys(source, {"game", "rooms", "items", "actions"}, "source")
    game = source.get("game", {})
    check_keys(game, GAME_KEYS, "game")
    rooms = source.get("rooms", [])
    items = source.get("items", [])
    actions = source.get("actions", [])
    if not rooms:
        raise SourceError("a game needs at least one room")
    names = Names()
    names.rooms = {id_: n for n, id_ in enumerate(unique_ids(rooms, "room", ROOM_COUNT), 1)}
    names.items = {id_: n for n, id_ in enumerate(unique_ids(items, "item", ITEM_COUNT), 1)}
    unique_ids(actions, "action", ACTION_COUNT)
    names.actions = action_slots(actions)
    noun_overlaps(items, warnings)

    lines: list[str] = []
    for room in rooms:
        lines += room_lines(room, names, warnings)
    lines += empty_room() * (ROOM_COUNT - len(rooms))
    for item in items:
        lines += item_lines(item, names, warnings)
    lines += empty_item() * (ITEM_COUNT - len(items))
    by_slot = {names.actions[a["id"]]: a for a in actions}
    for slot in range(1, ACTION_COUNT + 1):
        lines += action_lines(by_slot[slot], names, warnings) if slot in by_slot \
            else empty_action()
    for key in ("intro", "ending", "cannot_take", "cannot_examine", "not_understood"):
        lines.append(shown_text(game, key, "game"))
    lines.append(integer_line(integer(game, "status_colour", "game"), "game"))
    return lines


def game_file_bytes(source_text: str, warnings: list[str] | None = None) -> bytes:
    """The game file for the source: every line ended by CR LF, code page 437."""
    try:
        source = tomllib.loads(source_text)
    except tomllib.TOMLDecodeError as error:
        raise SourceError(f"not valid TOML: {error}") from None
    lines = game_lines(source, warnings if warnings is not None else [])
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def main(arguments: list[str]) -> int:
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    if len(arguments) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source_path, output_path = map(Path, arguments)
    warnings: list[str] = []
    try:
        data = game_file_bytes(source_path.read_text(encoding="utf-8"), warnings)
    except SourceError as error:
        print(f"{source_path}: {error}", file=sys.stderr)
        return 1
    for warning in warnings:
        print(f"{source_path}: warning: {warning}", file=sys.stderr)
    if check:
        if not output_path.exists() or output_path.read_bytes() != data:
            print(f"{output_path} is not what {source_path} gives; run "
                  f"tools/make_game.py {source_path} {output_path}", file=sys.stderr)
            return 1
        return 0
    output_path.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
