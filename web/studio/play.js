// The play pane: the game just compiled on the player's 80 x 25 screen.
// The engine plays from the start with every key typed so far each time a
// key arrives, so the run is one of the keys alone: Restart empties them,
// and after an edit the same keys play again on the new game. The keys are
// handed to `onKeys` after each run, for the studio to keep.
import { ROWS, COLUMNS } from "./engine.js";
import { counted } from "./words.js";

// Keys as the engine takes them: a character's code point, or one of these.
const SPECIAL_KEYS = { Enter: -1, Backspace: -2, Escape: -3, ArrowUp: -4, ArrowDown: -5 };
const ENTER = -1;

export function makePlayPane({ engine, screen, state, onKeys }) {
  const rows = [];
  for (let r = 0; r < ROWS; r += 1) {
    const row = document.createElement("div");
    row.className = "row";
    row.textContent = " ".repeat(COLUMNS);
    screen.append(row);
    rows.push(row);
  }
  let keys = [];
  let hasGame = false;
  let drawPending = false;
  let lastRun = null;

  function span(text, colour, cursor) {
    const element = document.createElement("span");
    element.className = "c" + colour + (cursor ? " cursor" : "");
    element.textContent = text;
    return element;
  }

  function draw(run) {
    for (let r = 0; r < ROWS; r += 1) {
      const first = r * COLUMNS;
      const text = String.fromCharCode(...run.glyphs.subarray(first, first + COLUMNS));
      const cursor = !run.ended && r === run.row - 1 ? run.column - 1 : -1;
      const runs = [];
      let start = 0;
      for (let c = 1; c <= COLUMNS; c += 1) {
        const split =
          c === COLUMNS || c === cursor || c === cursor + 1 || run.colours[first + c] !== run.colours[first + start];
        if (!split) continue;
        runs.push(span(text.slice(start, c), run.colours[first + start], start === cursor));
        start = c;
      }
      rows[r].replaceChildren(...runs);
    }
    const moves = counted(run.moves, "move");
    state.textContent = run.ended
      ? run.error_line || `The run ended (exit code ${run.exit_code}) after ${moves}, score ${run.score}.`
      : `${moves}, score ${run.score}`;
  }

  function playNow() {
    drawPending = false;
    if (!hasGame) return;
    const run = engine.play(keys);
    // Keys after the run's end are not the game's.
    if (run.ended) keys = keys.slice(0, run.keys_read);
    lastRun = run;
    draw(run);
    onKeys(keys);
  }

  function playSoon() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(playNow);
  }

  screen.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || event.key === "Tab") return;
    let code = SPECIAL_KEYS[event.key];
    if (code === undefined && [...event.key].length === 1) code = event.key.codePointAt(0);
    if (code === undefined) return;
    event.preventDefault();
    if (lastRun?.ended) return;
    keys.push(code);
    playSoon();
  });

  return {
    // A new game to play: from the start, or with the keys typed so far.
    load(keepKeys) {
      hasGame = engine.takeForPlay();
      if (!keepKeys) keys = [];
      playNow();
    },
    // The session kept: these keys played on the last game compiled.
    resume(kept) {
      keys = [...kept];
      if (hasGame) playNow();
    },
    // From the start on the last game compiled.
    restart() {
      this.load(false);
    },
    // Plays the commands given from the start, as if typed.
    playCommands(commands) {
      keys = [];
      for (const command of commands) {
        for (const character of command) keys.push(character.codePointAt(0));
        keys.push(ENTER);
      }
      playNow();
    },
    get hasGame() {
      return hasGame;
    },
    get keyCount() {
      return keys.length;
    },
    focus() {
      screen.focus();
    },
  };
}
