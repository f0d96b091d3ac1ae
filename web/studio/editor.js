// The source editor: CodeMirror with the TOML mode, soft-wrapped, the
// engine's findings in the gutter, completion of the format's keys and of
// the file's own ids, each key's reference and each id's record on hover,
// and F12 (or Ctrl+click) to go to an id's record.
import { EditorView, basicSetup } from "codemirror";
import { EditorState, Prec } from "@codemirror/state";
import { keymap, scrollPastEnd } from "@codemirror/view";
import { redo } from "@codemirror/commands";
import { StreamLanguage } from "@codemirror/language";
import { toml } from "@codemirror/legacy-modes/mode/toml";
import { setDiagnostics, lintGutter } from "@codemirror/lint";
import { autocompletion } from "@codemirror/autocomplete";
import { hoverTooltip } from "@codemirror/view";
import { DIRECTION_WORDS, sourceReference } from "./reference.js";

const TABLE_HEADINGS = { "[game]": "game", "[[rooms]]": "rooms", "[[items]]": "items", "[[actions]]": "actions" };
const PLACES = ["carried", "nowhere", "any"];
// What the value of a key names.
const ROOM_KEYS = new Set(["to", "at", "room", "destination", ...DIRECTION_WORDS]);
const ACTION_KEYS = new Set(["open_when", "closed_when", "gate", "when", "examine_after"]);
// Inline tables whose keys are ids or directions.
const KEYED_BY = { places: "items", needs_items: "items", needs_done: "actions", exits: "directions" };

// The table a line of the document stands in.
export function tableAt(doc, lineNumber) {
  for (let n = lineNumber; n >= 1; n -= 1) {
    const heading = TABLE_HEADINGS[doc.line(n).text.trim().replace(/\s*#.*$/, "")];
    if (heading) return heading;
  }
  return null;
}

// The ids the source defines, by kind, in the order they stand.
export function definedIds(doc) {
  const ids = { rooms: [], items: [], actions: [] };
  let table = null;
  for (let n = 1; n <= doc.lines; n += 1) {
    const text = doc.line(n).text;
    const heading = TABLE_HEADINGS[text.trim().replace(/\s*#.*$/, "")];
    if (heading) table = heading;
    const id = /^\s*id\s*=\s*"([^"]*)"/.exec(text);
    if (id && ids[table]) ids[table].push({ id: id[1], line: n });
  }
  return ids;
}

function idOptions(ids, kind, type) {
  return ids[kind].map(({ id }) => ({ label: id, type, detail: kind.slice(0, -1) }));
}

async function complete(context) {
  const word = context.matchBefore(/[\w-]*/);
  const line = context.state.doc.lineAt(context.pos);
  const before = line.text.slice(0, context.pos - line.from);
  if (before.includes("#")) return null;
  const table = tableAt(context.state.doc, line.number);
  const ids = definedIds(context.state.doc);
  const quoted = (before.match(/"/g) ?? []).length % 2 === 1;
  let options;
  if (quoted) {
    const key = /(\w+)\s*=\s*"[\w-]*$/.exec(before)?.[1];
    if (ACTION_KEYS.has(key)) options = idOptions(ids, "actions", "function");
    else if (ROOM_KEYS.has(key) || table === "rooms")
      options = [...idOptions(ids, "rooms", "class"), ...PLACES.map((label) => ({ label, type: "keyword" }))];
    else
      options = [
        ...idOptions(ids, "rooms", "class"),
        ...idOptions(ids, "items", "variable"),
        ...idOptions(ids, "actions", "function"),
        ...PLACES.map((label) => ({ label, type: "keyword" })),
      ];
  } else if (!before.includes("=")) {
    const { SOURCE_KEYS } = await sourceReference();
    options = (SOURCE_KEYS[table] ?? []).map(({ key, help }) => ({ label: key, type: "property", info: help }));
  } else {
    const keyed = KEYED_BY[/(\w+)\s*=\s*\{[^}]*$/.exec(before)?.[1]];
    if (!keyed || !/[{,]\s*[\w-]*$/.test(before)) return null;
    options =
      keyed === "directions"
        ? DIRECTION_WORDS.map((label) => ({ label, type: "property" }))
        : idOptions(ids, keyed, keyed === "items" ? "variable" : "function");
  }
  if (word.from === word.to && !context.explicit && !quoted) return null;
  return { from: word.from, options, validFor: /^[\w-]*$/ };
}

const keyHover = hoverTooltip(async (view, pos) => {
  const line = view.state.doc.lineAt(pos);
  const at = pos - line.from;
  const words = [...line.text.matchAll(/([A-Za-z_]+)\s*=/g)];
  const found = words.find((match) => at >= match.index && at <= match.index + match[1].length);
  if (!found || line.text.slice(0, found.index).split('"').length % 2 === 0) return null;
  const { keyHelp } = await sourceReference();
  const help = keyHelp(tableAt(view.state.doc, line.number), found[1]);
  if (!help) return null;
  return {
    pos: line.from + found.index,
    end: line.from + found.index + found[1].length,
    above: true,
    create() {
      const dom = document.createElement("div");
      dom.className = "key-help";
      dom.textContent = `${found[1]}: ${help}`;
      return { dom };
    },
  };
});

// The quoted id at `pos` that the source defines: { id, kind, line, from, to }.
function idAt(doc, pos) {
  const line = doc.lineAt(pos);
  const at = pos - line.from;
  if (/^\s*id\s*=/.test(line.text)) return null;
  // A quoted value, or a key of an inline table ({ key = "carried" }).
  const inTable = line.text.indexOf("{");
  for (const match of line.text.matchAll(/"([\w-]+)"|([\w-]+)(?=\s*=)/g)) {
    const name = match[1] ?? match[2];
    const from = match.index + (match[1] ? 1 : 0);
    if (at < from || at > from + name.length) continue;
    if (match[2] && (inTable < 0 || match.index < inTable)) return null;
    const ids = definedIds(doc);
    for (const kind of ["rooms", "items", "actions"]) {
      const found = ids[kind].find((entry) => entry.id === name);
      if (found) return { ...found, kind, from: line.from + from, to: line.from + from + name.length };
    }
  }
  return null;
}

// What a record says of itself, for the hover: its name or command.
function recordSummary(doc, { kind, line }) {
  const keys = { rooms: "name", items: "noun", actions: "command" };
  for (let n = line; n <= Math.min(doc.lines, line + 12); n += 1) {
    const text = doc.line(n).text;
    if (n > line && /^\s*\[/.test(text)) break;
    const value = new RegExp(`^\\s*${keys[kind]}\\s*=\\s*"([^"]*)"`).exec(text);
    if (value) return `${keys[kind]} "${value[1]}"`;
  }
  return "";
}

const idHover = hoverTooltip((view, pos) => {
  const found = idAt(view.state.doc, pos);
  if (!found) return null;
  return {
    pos: found.from,
    end: found.to,
    above: true,
    create() {
      const dom = document.createElement("div");
      dom.className = "key-help id-help";
      const summary = recordSummary(view.state.doc, found);
      dom.textContent = `${found.kind.slice(0, -1)} "${found.id}", line ${found.line}${summary ? `: ${summary}` : ""}. F12 or Ctrl+click goes there.`;
      return { dom };
    },
  };
});

// Selects the record of the id at the cursor (or at `pos`).
function goToDefinition(view, pos = view.state.selection.main.head) {
  const found = idAt(view.state.doc, pos);
  if (!found) return false;
  const line = view.state.doc.line(found.line);
  view.dispatch({ selection: { anchor: line.from, head: line.to }, scrollIntoView: true });
  return true;
}

let sharedExtensions = [];

export function makeEditor(parent, text, { onChange, onCursor }) {
  sharedExtensions = [
    basicSetup,
    // Redo on Ctrl+Shift+Z too, as most editors have it.
    Prec.high(keymap.of([{ key: "Mod-Shift-z", run: redo, preventDefault: true }, { key: "F12", run: (view) => goToDefinition(view) }])),
    EditorView.lineWrapping,
    // The line being typed stays clear of the editor's edges, the last too.
    EditorView.cursorScrollMargin.of({ x: 5, y: 48 }),
    scrollPastEnd(),
    StreamLanguage.define(toml),
    lintGutter(),
    autocompletion({ override: [complete] }),
    keyHover,
    idHover,
    EditorView.domEventHandlers({
      mousedown(event, view) {
        if (!(event.ctrlKey || event.metaKey)) return false;
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        if (pos === null || !goToDefinition(view, pos)) return false;
        event.preventDefault();
        return true;
      },
    }),
    // A tab stop of its own, which tells axe-core that the scrolled
    // region can be reached from the keyboard.
    EditorView.contentAttributes.of({ "aria-label": "Game source (TOML)", tabindex: "0" }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onChange(update.state.doc.toString());
      if (update.docChanged || update.selectionSet) onCursor(update.state);
    }),
  ];
  return new EditorView({ parent, state: EditorState.create({ doc: text, extensions: sharedExtensions }) });
}

// Another source in the editor, with a history of its own.
export function setText(view, text) {
  view.setState(EditorState.create({ doc: text, extensions: sharedExtensions }));
}

// The text of the string on the cursor's line, TOML escapes read: the
// value of `key = "..."`, or null when the line holds none.
export function stringAtCursor(state) {
  const line = state.doc.lineAt(state.selection.main.head);
  const value = /^\s*([A-Za-z_]+)\s*=\s*"((?:[^"\\]|\\.)*)"?/.exec(line.text);
  if (!value) return null;
  const escapes = { n: "\n", t: "\t", '"': '"', "\\": "\\", b: "\b", f: "\f", r: "\r" };
  const text = value[2].replace(/\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)/g, (all, code) =>
    code.length > 1 ? String.fromCodePoint(parseInt(code.slice(1), 16)) : (escapes[code] ?? all),
  );
  return { key: value[1], text };
}

// The engine's findings as the editor's diagnostics (a finding without a
// line is put on the first).
export function showFindings(view, messages) {
  const doc = view.state.doc;
  const diagnostics = messages.map((message) => {
    const line = doc.line(Math.min(Math.max(message.line, 1), doc.lines));
    const from = Math.min(line.from + Math.max(message.column - 1, 0), line.to);
    return {
      from,
      to: Math.max(from, line.to),
      severity: message.severity,
      message: message.what,
    };
  });
  view.dispatch(setDiagnostics(view.state, diagnostics));
}

// Selects a line of the source from the column given to its end (the
// same span however often it is asked), scrolls to it and focuses the editor.
export function selectLine(view, lineNumber, column = 1) {
  const doc = view.state.doc;
  const line = doc.line(Math.min(Math.max(lineNumber, 1), doc.lines));
  const from = Math.min(line.from + Math.max(column - 1, 0), line.to);
  view.dispatch({ selection: { anchor: from, head: line.to }, scrollIntoView: true });
  view.focus();
}

