// The source format's keys, read from its reference (docs/source-format.md,
// bundled as text in a chunk of its own, which reference.js loads when the
// editor first asks for a key).
import referenceText from "../../docs/source-format.md";

const TABLES = { "`[game]`": "game", "`[[rooms]]`": "rooms", "`[[items]]`": "items", "`[[actions]]`": "actions" };

// { table: [{ key, help }] } from each table's rows "| `key` | default | field | line | checks |".
function readReference(text) {
  const keys = { game: [], rooms: [], items: [], actions: [] };
  let table = null;
  for (const line of text.split("\n")) {
    if (line.startsWith("## ")) table = TABLES[line.slice(3).trim()] ?? null;
    if (!table || !line.startsWith("| `")) continue;
    const cells = line.split("|").slice(1, -1).map((cell) => cell.trim());
    if (cells.length < 5) continue;
    const [names, byDefault, field, , checks] = cells;
    const plain = (cell) => cell.replaceAll("`", "");
    const help = `${plain(field)}. Default: ${plain(byDefault) || "none"}. ${plain(checks ?? "")}`.trim();
    for (const name of names.matchAll(/`([a-z_]+)`/g)) keys[table].push({ key: name[1], help });
  }
  // The exits' own keys, from the table of exit values.
  for (const key of ["to", "open_when", "closed_when", "gate", "gate_state"])
    keys.rooms.push({ key, help: "part of an exit: { to = \"room\", open_when = \"action\" } and the like" });
  return keys;
}

export const SOURCE_KEYS = readReference(referenceText);

export function keyHelp(table, key) {
  const tables = table ? [table] : Object.keys(SOURCE_KEYS);
  for (const name of tables) {
    const found = SOURCE_KEYS[name]?.find((entry) => entry.key === key);
    if (found) return found.help;
  }
  return null;
}
