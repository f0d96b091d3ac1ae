#!/usr/bin/env python3
"""Writes the three full-size benchmark games (20 rooms, 20 items, 40 actions)
as sources: yard.toml, manor.toml and wings.toml beside this script.

  make_big_games.py            write the sources
  tamblewick compile bench/yard.toml -o bench/YARD.QAV   (and so on)

Each is written out record by record from a plan, so that the three shapes
stay what they are meant to be: an open yard where any tool can be carried
anywhere, a manor whose eight chapters open one after another, and four
wings solved independently that join in the hall.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
OPPOSITE = {"north": "south", "south": "north", "east": "west", "west": "east",
            "up": "down", "down": "up", "in": "out", "out": "in"}


def header(intro, ending):
    return (f'[game]\nstatus_colour = 2\nintro = "{intro}"\nending = "{ending}"\n'
            'cannot_take = "You can\'t take that."\ncannot_examine = "Nothing special."\n'
            'not_understood = "What?"\n')


def inline(table):
    parts = []
    for key, value in table.items():
        if isinstance(value, bool):
            parts.append(f"{key} = {'true' if value else 'false'}")
        elif isinstance(value, dict):
            parts.append(f"{key} = {inline(value)}")
        else:
            parts.append(f'{key} = "{value}"')
    return "{ " + ", ".join(parts) + " }"


def room(rid, name, exits):
    return (f'\n[[rooms]]\nid = "{rid}"\nname = "{name}"\n'
            f'description = "{name}."\nexits = {inline(exits)}\n')


def item(iid, noun, at):
    return (f'\n[[items]]\nid = "{iid}"\narticle = "a"\nnoun = "{noun}"\nat = "{at}"\n'
            f'portable = true\nexamine = "A {noun}."\n')


def action(aid, command, where, response, points=0, needs_items=None, needs_done=None,
           places=None, slot=None):
    text = f'\n[[actions]]\nid = "{aid}"\n'
    if slot:
        text += f"slot = {slot}\n"
    text += f'command = "{command}"\nroom = "{where}"\nresponse = "{response}"\n'
    if points:
        text += f"points = {points}\n"
    text += "once = true\n"
    for key, table in (("needs_items", needs_items), ("needs_done", needs_done),
                       ("places", places)):
        if table:
            text += f"{key} = {inline(table)}\n"
    return text


def link(exits, a, direction, b, gate=None):
    exits[a][direction] = {"to": b, "open_when": gate} if gate else b
    exits[b][OPPOSITE[direction]] = a


TOOLS = ["spanner", "hammer", "chisel", "trowel", "saw", "drill", "file", "pliers", "rasp",
         "awl", "mallet", "wrench", "level", "clamp", "brush", "shears", "tongs", "punch",
         "gauge", "crank"]
MACHINES = ["pump", "loom", "press", "lathe", "kiln", "forge", "mill", "churn", "winch", "crane",
            "bellows", "sluice", "hoist", "sieve", "plough", "cart", "still", "oven", "wheel"]


def yard():
    """A 4 by 5 grid of sheds; every tool mends one machine, seven foremen
    check three mends each, three sign-offs check the foremen, and the bell
    rings when all is signed. Half the tools can be polished anywhere."""
    ids = [f"shed{r}" for r in range(1, 21)]
    exits = {rid: {} for rid in ids}
    for r in range(20):
        row, col = divmod(r, 4)
        if col < 3:
            link(exits, ids[r], "east", ids[r + 1])
        if row < 4:
            link(exits, ids[r], "south", ids[r + 4])
    out = header("THE YARD. Mend every machine and ring the bell.", "The bell rings out.")
    for r, rid in enumerate(ids):
        out += room(rid, f"Shed {r + 1} of the yard", exits[rid])
    for k, tool in enumerate(TOOLS):
        out += item(tool, tool, ids[(k * 3) % 20])
    for k, machine in enumerate(MACHINES):
        out += action(f"mend_{machine}", f"mend {machine}", ids[(k * 7 + 5) % 20],
                      f"You mend the {machine}.", 1, {TOOLS[k]: "carried"})
    for f in range(7):
        mends = {f"mend_{m}": True for m in MACHINES[3 * f:3 * f + 3]}
        out += action(f"foreman_{f + 1}", f"call foreman {f + 1}", ids[0],
                      f"Foreman {f + 1} is satisfied.", 2, needs_done=mends)
    for s in range(3):
        foremen = {f"foreman_{f + 1}": True for f in range(3 * s, min(3 * s + 3, 7))}
        needs = {TOOLS[19]: "carried"} if s == 2 else None
        out += action(f"sign_{s + 1}", f"sign sheet {s + 1}", ids[0], f"Sheet {s + 1} signed.",
                      3, needs, foremen)
    for k in range(10):
        out += action(f"polish_{TOOLS[k]}", f"polish {TOOLS[k]}", "any",
                      f"The {TOOLS[k]} shines.", 0, {TOOLS[k]: "carried"})
    out += action("ring", "ring bell", ids[0], "You ring the bell.", 5, None,
                  {"sign_1": True, "sign_2": True, "sign_3": True}, slot=40)
    return out


def manor():
    """Eight chapters of two rooms each: in each a key to polish, a clock to
    wind with the chapter's tool, a door north that the polished key opens
    , a chime to ring; then a gallery, a vault and a
    throne room where the crown is worn."""
    ids = ["gatehouse"] + [f"{side}{c}" for c in range(1, 9) for side in ("hall", "study")] + [
        "gallery", "vault", "throne"]
    exits = {rid: {} for rid in ids}
    link(exits, "gatehouse", "north", "hall1")
    for c in range(1, 9):
        link(exits, f"hall{c}", "east", f"study{c}")
        after = f"hall{c + 1}" if c < 8 else "gallery"
        link(exits, f"hall{c}", "north", after, f"open_door_{c}")
    link(exits, "gallery", "east", "vault")
    link(exits, "gallery", "north", "throne")
    out = header("THE MANOR. Eight chapters lie between you and the throne.", "You are crowned.")
    for rid in ids:
        name = rid.rstrip("12345678")
        chapter = rid[len(name):]
        out += room(rid, f"{name.capitalize()} of chapter {chapter}" if chapter else
                    name.capitalize(), exits[rid])
    for c in range(1, 9):
        out += item(f"key{c}", f"key{c}", f"study{c}")
        out += item(f"tool{c}", f"tool{c}", f"hall{c}")
    out += item("candle", "candle", "gatehouse")
    out += item("map", "map", "gallery")
    out += item("crown", "crown", "vault")
    out += item("sceptre", "sceptre", "throne")
    for c in range(1, 9):
        out += action(f"polish_key_{c}", f"polish key{c}", "any", "The key gleams.", 0,
                      {f"key{c}": "carried"})
        out += action(f"wind_clock_{c}", f"wind clock {c}", f"hall{c}", "The clock ticks.", 1,
                      {f"tool{c}": "carried"})
        out += action(f"open_door_{c}", f"open door {c}", f"hall{c}", "The door swings open.", 2,
                      {f"key{c}": "carried"},
                      {f"polish_key_{c}": True, f"wind_clock_{c}": True})
        out += action(f"ring_chime_{c}", f"ring chime {c}", f"study{c}", "A chime sounds.", 0,
                      {f"tool{c}": "carried"})
    out += action("light_candle", "light candle", "any", "The candle burns.", 1,
                  {"candle": "carried"})
    out += action("read_map", "read map", "gallery", "The map shows the vault.", 1,
                  {"map": "carried"}, {"light_candle": True})
    out += action("open_vault", "open vault", "vault", "The vault opens.", 3, None,
                  {"read_map": True})
    out += action("lift_crown", "lift crown", "vault", "You lift the crown.", 2,
                  {"crown": "vault"}, {"open_vault": True}, {"crown": "carried"})
    out += action("raise_sceptre", "raise sceptre", "throne", "The sceptre glows.", 2,
                  {"sceptre": "carried"})
    out += action("bow", "bow", "throne", "The court bows.", 0, None, {"raise_sceptre": True})
    out += action("sit", "sit", "throne", "You sit on the throne.", 1, None, {"bow": True})
    out += action("crown", "wear crown", "throne", "You wear the crown.", 10,
                  {"crown": "carried"}, {"sit": True, "open_door_8": True}, slot=40)
    return out


def wings():
    """Four wings off a hall, each a line of rooms with four tools used in
    turn and a gem at its end, dropped in the hall and set there; the vault opens when all
    four gems are set. Each wing's tools can be oiled anywhere."""
    directions = ["north", "east", "south", "west"]
    sizes = [5, 5, 5, 4]
    ids = ["hall"]
    wing_rooms = []
    for w, size in enumerate(sizes):
        wing_rooms.append([f"wing{w + 1}_{k + 1}" for k in range(size)])
        ids += wing_rooms[-1]
    exits = {rid: {} for rid in ids}
    for w, rooms in enumerate(wing_rooms):
        way = directions[w]
        link(exits, "hall", way, rooms[0])
        for k in range(1, len(rooms)):
            gate = f"use_{w + 1}_1" if k == 2 else None
            link(exits, rooms[k - 1], way, rooms[k], gate)
    out = header("THE WINGS. Four gems in four wings open the vault.", "The vault opens.")
    for rid in ids:
        out += room(rid, rid.replace("_", " room ").replace("wing", "Wing ").capitalize(),
                    exits[rid])
    names = ["rope", "lens", "bell", "comb", "ring", "cup", "horn", "reed", "cog", "fan", "pipe",
             "wand", "coin", "nail", "vial", "rod"]
    for w, rooms in enumerate(wing_rooms):
        for t in range(4):
            out += item(f"{names[4 * w + t]}", names[4 * w + t], rooms[t % len(rooms)])
    for w, rooms in enumerate(wing_rooms):
        out += item(f"gem{w + 1}", f"gem{w + 1}", rooms[-1])
    for w, rooms in enumerate(wing_rooms):
        for t in range(4):
            tool = names[4 * w + t]
            done = {f"use_{w + 1}_{t}": True} if t > 0 else None
            out += action(f"use_{w + 1}_{t + 1}", f"use {tool}", rooms[(t + 1) % len(rooms)],
                          f"The {tool} does its work.", 1, {tool: "carried"}, done)
        out += action(f"set_gem_{w + 1}", f"set gem{w + 1}", "hall", "The gem clicks home.", 5,
                      {f"gem{w + 1}": "hall"}, {f"use_{w + 1}_4": True},
                      {f"gem{w + 1}": "nowhere"})
    for k, tool in enumerate(names):
        out += action(f"oil_{tool}", f"oil {tool}", "any", f"The {tool} is oiled.", 0,
                      {tool: "carried"})
    out += action("look_up", "look up", "hall", "The dome is painted with gems.")
    out += action("pray", "pray", "hall", "You feel watched.", 0, None, {"look_up": True})
    out += action("rest", "rest", "hall", "You rest a while.")
    out += action("vault", "open vault", "hall", "The vault opens.", 10, {"gem4": "nowhere"},
                  {"set_gem_1": True, "set_gem_2": True, "set_gem_3": True}, slot=40)
    return out


for name, make in (("yard", yard), ("manor", manor), ("wings", wings)):
    (HERE / f"{name}.toml").write_text(
        f"# The {name}: a full-size game (20 rooms, 20 items, 40 actions) for measuring the"
        f" symbolic engine, written by make_big_games.py.\n" + make())
