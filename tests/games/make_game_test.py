#!/usr/bin/env python3
"""Tests of tools/make_game.py: the lines it writes and what it refuses."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import make_game  # noqa: E402

# A small game that uses a little of everything; the cases below change it.
BASE = """
[game]
status_colour = 3
intro = "Hello."
ending = "Bye."
cannot_take = "No."
cannot_examine = "Nothing."
not_understood = "Eh?"

[[rooms]]
id = "hall"
name = "Hall"
description = "A hall."
exits = { north = "attic", up = { to = "attic", open_when = "open_hatch" }, down = { to = "attic", closed_when = "open_hatch" } }

[[rooms]]
id = "attic"
name = "Attic"
description = "An attic."

[[items]]
id = "lamp"
article = "a"
noun = "lamp"
at = "carried"
portable = true
examine = "A lamp."
examine_done = "A lit lamp."
examine_after = "win"

[[items]]
id = "rope"
article = "the"
noun = "rope"
at = "attic"

[[actions]]
id = "open_hatch"
command = "open hatch"
undo_command = "close hatch"
room = "hall"
response = "It opens."
points = -3
once = true
places = { rope = "hall" }
needs_items = { lamp = "carried" }

[[actions]]
id = "win"
slot = 40
command = "pull rope"
room = "any"
response = "Done."
points = 99
once = true
needs_done = { open_hatch = true }
trigger = { when = "open_hatch", done = true, places = { lamp = "nowhere" } }
destination = "attic"
"""

ROOM_LINES = 26
ITEM_LINES = 7
ACTION_LINES = 42


def lines_of(source: str) -> list[str]:
    data = make_game.game_file_bytes(source)
    assert data.endswith(b"\r\n")
    return data.decode("cp437").split("\r\n")[:-1]


def room(lines, number):
    return lines[ROOM_LINES * (number - 1):ROOM_LINES * number]


def item(lines, number):
    start = ROOM_LINES * 20 + ITEM_LINES * (number - 1)
    return lines[start:start + ITEM_LINES]


def action(lines, number):
    start = ROOM_LINES * 20 + ITEM_LINES * 20 + ACTION_LINES * (number - 1)
    return lines[start:start + ACTION_LINES]


class WrittenFile(unittest.TestCase):
    def setUp(self):
        self.lines = lines_of(BASE)

    def test_every_record_has_its_lines_and_every_line_ends_in_cr_lf(self):
        data = make_game.game_file_bytes(BASE)
        self.assertEqual(data.count(b"\r\n"), 2346)
        self.assertEqual(data.count(b"\n"), 2346)
        self.assertEqual(self.lines[-6:], ["Hello.", "Bye.", "No.", "Nothing.", "Eh?", "3"])

    def test_exits_and_their_gates(self):
        hall = room(self.lines, 1)
        self.assertEqual(hall[:2], ["Hall", "A hall."])
        # north, south, east, west, up, down, in, out: rooms, gates, states
        self.assertEqual(hall[2:10], ["2", "0", "0", "0", "2", "2", "0", "0"])
        self.assertEqual(hall[10:18], ["0", "0", "0", "0", "1", "1", "0", "0"])
        self.assertEqual(hall[18:26], ["0", "0", "0", "0", "1", "0", "0", "0"])
        self.assertEqual(room(self.lines, 3), [""] * 2 + ["0"] * 24)

    def test_items(self):
        self.assertEqual(item(self.lines, 1), ["a", "lamp", "21", "A lit lamp.", "A lamp.",
                                               "D", "40"])
        self.assertEqual(item(self.lines, 2), ["the", "rope", "2", "", "", "F", "0"])

    def test_actions_take_their_slots_and_pair_their_numbers(self):
        hatch = action(self.lines, 1)
        self.assertEqual(hatch[:9], ["open hatch", "", "close hatch", "1", "It opens.", "",
                                     "", "-3", "N"])
        # groups of place_effect, state_need, place_need, state_effect
        self.assertEqual(hatch[9:17], ["2", "0", "1", "0", "1", "0", "21", "0"])
        self.assertEqual(hatch[41], "0")
        win = action(self.lines, 40)
        self.assertEqual(win[:4], ["pull rope", "", "", "21"])
        self.assertEqual(win[9:21], ["0", "1", "0", "1", "0", "1", "0", "1",
                                     "0", "0", "0", "1"])
        self.assertEqual(win[21:25], ["0", "0", "0", "0"])
        self.assertEqual(win[41], "2")
        self.assertEqual(action(self.lines, 2)[0], "")

    def test_repeatable_action_gets_a_mark_that_is_not_n(self):
        lines = lines_of(BASE.replace('points = -3\nonce = true', 'points = -3')
                         .replace('undo_command = "close hatch"\n', ''))
        self.assertNotIn(action(lines, 1)[8][:1].upper(), ("N", ""))


class LayOut(unittest.TestCase):
    def test_short_text_is_unchanged(self):
        text = "word " * 15 + "end"  # 78 characters
        self.assertEqual(make_game.lay_out(text), text)

    def test_no_word_runs_across_a_row_end(self):
        words = [f"w{n:0{n % 7 + 1}d}" for n in range(60)]
        text = " ".join(words)
        laid = make_game.lay_out(text)
        rows = [laid[i:i + 80] for i in range(0, len(laid), 80)]
        self.assertEqual(" ".join(" ".join(rows).split()), text)
        for row in rows:
            self.assertEqual(row, row.strip(" ").ljust(len(row)))  # no leading blank
            self.assertLessEqual(len(row.rstrip()), 79)
        for before, after in zip(rows, rows[1:]):
            self.assertTrue(before.endswith(" ") or after.startswith(" "))

    def test_long_description_is_laid_out_in_the_file(self):
        long = "The " + "very " * 20 + "end."
        lines = lines_of(BASE.replace('description = "A hall."', f'description = "{long}"'))
        self.assertEqual(room(lines, 1)[1], make_game.lay_out(long))
        self.assertEqual(room(lines, 1)[1][80:85], "very ")


class Refusals(unittest.TestCase):
    CASES = [
        # (what the source holds, replaced by, part of the complaint)
        ('description = "A hall."', 'description = "A\\rhall."', "control character 13"),
        ('description = "A hall."', 'description = "A\\nhall."', "control character 10"),
        ('intro = "Hello."', 'intro = "Hello.\\u001a"', "control character 26"),
        ('response = "Done."', 'response = "Snowman \\u2603"', "cannot show"),
        ('points = 99', 'points = 100', "two-character field"),
        ('points = -3', 'points = -10', "two-character field"),
        ('status_colour = 3', 'status_colour = 70000', "16-bit"),
        ('name = "Hall"', 'name = "' + "H" * 41 + '"', "field holds 40"),
        ('noun = "lamp"', 'noun = "' + "l" * 21 + '"', "field holds 20"),
        ('article = "a"', 'article = "' + "a" * 20 + '"', "field holds 19"),
        ('response = "Done."', 'response = "' + "d " * 130 + '"', "field holds 255"),
        ('command = "pull rope"', 'command = "' + "p" * 41 + '"', "never be typed"),
        ('command = "pull rope"', 'command = "pull rope "', "begins or ends with a blank"),
        ('command = "pull rope"', 'command = ""', "needs a command"),
        ('at = "attic"', 'at = "cellar"', "'cellar' is no room"),
        ('examine_after = "win"', 'examine_after = "lose"', "'lose' is no action"),
        ('places = { rope = "hall" }', 'places = { rop = "hall" }', "'rop' is no item"),
        ('exits = { north = "attic",', 'exits = { northeast = "attic",', "no direction"),
        ('open_when = "open_hatch"', 'open_when = "open_hatch", closed_when = "win"',
         "exactly one of"),
        ('id = "rope"', 'id = "lamp"', "used twice"),
        ('slot = 40', 'slot = 41', "slot 41 is not free"),
        ('slot = 40\ncommand = "pull rope"\nroom = "any"\nresponse = "Done."\npoints = 99\n'
         'once = true', 'slot = 40\ncommand = "pull rope"\nroom = "any"\nresponse = "Done."\n'
         'points = 99', "can never be won"),
        ('once = true\nplaces', 'places', "only a once action can be undone"),
        ('needs_items = { lamp = "carried" }',
         'needs_items = { lamp = "carried", rope = "hall", a = "hall", b = "hall", c = "x" }',
         "at most 4 fit"),
        ('needs_done = { open_hatch = true }', 'needs_done = { open_hatch = 1 }',
         "true or false"),
        ('portable = true', 'portable = "yes"', "true or false"),
        ('noun = "rope"', 'nuon = "rope"', "unknown key(s) nuon"),
        ('[game]', '[game', "not valid TOML"),
    ]

    def test_each_broken_source_is_refused_with_its_reason(self):
        for old, new, complaint in self.CASES:
            with self.subTest(new=new[:60]):
                self.assertIn(old, BASE)
                with self.assertRaises(make_game.SourceError) as caught:
                    make_game.game_file_bytes(BASE.replace(old, new, 1))
                self.assertIn(complaint, str(caught.exception))

    def test_too_many_rooms(self):
        rooms = "".join(f'\n[[rooms]]\nid = "r{n}"\n' for n in range(19))
        with self.assertRaises(make_game.SourceError) as caught:
            make_game.game_file_bytes(BASE + rooms)
        self.assertIn("at most 20", str(caught.exception))


class Warnings(unittest.TestCase):
    def test_pitfalls_are_pointed_out(self):
        cases = [
            ('command = "pull rope"', 'command = "get rope"', "built-in command word"),
            ('command = "pull rope"', 'command = "Pull rope"', "case-sensitive"),
            ('command = "pull rope"', 'command = "north"', "in place of a move"),
            ('noun = "rope"', 'noun = "lampshade"', "'lamp' is part of 'lampshade'"),
            ('places = { lamp = "nowhere" }', 'places = { lamp = "carried" }',
             "next action succeeds"),
        ]
        for old, new, warning in cases:
            with self.subTest(new=new):
                warnings = []
                make_game.game_file_bytes(BASE.replace(old, new, 1), warnings)
                self.assertTrue(any(warning in w for w in warnings), warnings)
        clean = []
        make_game.game_file_bytes(BASE, clean)
        self.assertEqual(clean, [])


class CommandLine(unittest.TestCase):
    def test_check_tells_whether_the_file_is_current(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder, "g.toml")
            output = Path(folder, "G.QAV")
            source.write_text(BASE, encoding="utf-8")
            self.assertEqual(make_game.main(["--check", str(source), str(output)]), 1)
            self.assertEqual(make_game.main([str(source), str(output)]), 0)
            self.assertEqual(make_game.main(["--check", str(source), str(output)]), 0)
            output.write_bytes(output.read_bytes().replace(b"\r\n", b"\n"))
            self.assertEqual(make_game.main(["--check", str(source), str(output)]), 1)
            source.write_text(BASE.replace("points = 99", "points = 100"), encoding="utf-8")
            self.assertEqual(make_game.main([str(source), str(output)]), 1)


if __name__ == "__main__":
    unittest.main()
