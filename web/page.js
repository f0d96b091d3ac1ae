// The page around the runner: draws the 80 x 25 screen with the rows that
// scrolled off above it, or the same text reflowed as a reading view;
// queues the keys the player types; keeps each game's keys in the
// browser's storage so that a reload continues the game; offers the games
// shipped with the page and puts opened game files where the runner looks
// for them; and says in words what went wrong. It is bundled ahead of the
// runner's own script, so the names of that script (Module, FS, HEAPU8,
// ...) are in scope; everything here lives inside one function so that its
// own names cannot clash with them.

(() => {
// Keys as the runner takes them (src/web/page.cpp): a character's code
// point, or one of these.
const ENTER = -1;
const BACKSPACE = -2;
const ESCAPE = -3;
const UP = -4;
const DOWN = -5;
const START_OVER = -6;
const NO_KEY = -7;

const COLUMNS = 80;
const ROWS = 25;
const PROMPT = ">> ";
const GAMES_FOLDER = "/games";
// A game file has 2346 lines of at most a few hundred characters; anything
// larger is refused before it is read.
const MAX_GAME_BYTES = 1024 * 1024;
const STORAGE = "tamblewick.";
const SPOKEN_KEPT = 60; // turns kept in the live region
const SCROLLBACK_ROWS = 10000;
const READING_PX = 18; // the reading view's text at size 100 %
const SMALLEST_SCREEN_PX = 16; // below this the 80 x 25 screen gives way to the reading view
// The single file (web/single_file.mjs) carries the module and the games.
const inline = typeof TAMBLEWICK_INLINE !== "undefined" ? TAMBLEWICK_INLINE : null;

const byId = (id) => document.getElementById(id);
const page = {
  stage: byId("stage"),
  log: byId("log"),
  back: byId("scrollback"),
  statusRow: byId("status-row"),
  screen: byId("screen"),
  reading: byId("reading"),
  readStatus: byId("read-status"),
  readPast: byId("read-past"),
  readLive: byId("read-live"),
  rows: [],
  shown: [],
  spoken: byId("spoken"),
  notice: byId("notice"),
  keysInput: byId("keys"),
  fileInput: byId("game-file"),
  saveInput: byId("save-file"),
  playAgain: byId("play-again"),
  loading: byId("loading"),
  firstScreen: true,
};

// --- Keys --------------------------------------------------------------------

const queue = []; // key codes, oldest first
let wakeRun = null; // resolves the run's wait for a key
let replaying = false; // the runner reads the kept keys back after a reload
let turnStarted = false;
let gamesPlaced = false; // keys wait until the games are in the runner's folder
let keyRestarts = false; // after a run-time error, a key starts over

function send(code) {
  if (keyRestarts && code !== START_OVER) {
    keyRestarts = false;
    queue.push(START_OVER);
    if (code === ENTER) code = null; // Enter only starts again
  }
  if (code !== null) queue.push(code);
  wake();
}

function wake() {
  if (wakeRun && gamesPlaced && queue.length > 0) {
    const resume = wakeRun;
    wakeRun = null;
    resume(take());
  }
}

function typeText(text) {
  for (const character of text) send(character.codePointAt(0));
  send(ENTER);
}

function take() {
  const code = queue.shift();
  if (code === ENTER && !turnStarted) {
    performance.mark("tamblewick-turn-start");
    turnStarted = true;
  }
  return code;
}

Module.takeKey = () => (gamesPlaced && queue.length > 0 ? take() : NO_KEY);
Module.waitForKey = () =>
  new Promise((resolve) => {
    wakeRun = resolve;
  });

const SPECIAL_KEYS = {
  Enter: ENTER,
  Backspace: BACKSPACE,
  Escape: ESCAPE,
  ArrowUp: UP,
  ArrowDown: DOWN,
};

function isControl(element) {
  return element instanceof Element && element.closest("button, a, select, summary, dialog") !== null;
}

function scroller() {
  return view.reading ? page.reading : page.log;
}

document.addEventListener("keydown", (event) => {
  if (event.key === "PageUp" || event.key === "PageDown") {
    const box = scroller();
    follow.bottom = false;
    box.scrollBy(0, (event.key === "PageUp" ? -0.9 : 0.9) * box.clientHeight);
    event.preventDefault();
    return;
  }
  const shortcut =
    (event.ctrlKey || event.metaKey || event.altKey) && !event.getModifierState("AltGraph");
  if (shortcut || event.isComposing || event.key === "Tab") return;
  if (page.dialog.open) return;
  // Controls keep the keys that work them; the rest are typed.
  if (isControl(event.target) && (event.key === "Enter" || event.key === " ")) return;
  if (event.target instanceof HTMLSelectElement && event.key.startsWith("Arrow")) return;
  let code = SPECIAL_KEYS[event.key];
  if (code === undefined && [...event.key].length === 1) code = event.key.codePointAt(0);
  if (code === undefined) return;
  event.preventDefault();
  page.keysInput.focus({ preventScroll: true });
  follow.bottom = true;
  send(code);
});

// On-screen keyboards often send no usable keydown: what they type arrives
// as input to the hidden field, which is emptied again at once.
page.keysInput.addEventListener("beforeinput", (event) => {
  if (event.inputType === "deleteContentBackward") send(BACKSPACE);
  else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph")
    send(ENTER);
  else return;
  event.preventDefault();
});
function sendTyped() {
  const typed = page.keysInput.value;
  page.keysInput.value = "";
  for (const character of typed) send(character.codePointAt(0));
}
// A word being composed (predictive text) is sent once it is finished.
page.keysInput.addEventListener("input", (event) => {
  if (!event.isComposing) sendTyped();
});
page.keysInput.addEventListener("compositionend", sendTyped);

// Pasted text is typed, wherever the focus is (after selecting text to
// copy it is on the page, not the field); each line end is an Enter.
document.addEventListener("paste", (event) => {
  if (isControl(event.target)) return;
  const text = event.clipboardData.getData("text/plain");
  event.preventDefault();
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  lines.forEach((line, i) => {
    for (const character of line) send(character.codePointAt(0));
    if (i < lines.length - 1) send(ENTER);
  });
  page.keysInput.focus({ preventScroll: true });
});

// Copied rows lose the blanks that pad them to 80 columns.
document.addEventListener("copy", (event) => {
  const text = window.getSelection().toString();
  if (text === "") return;
  event.clipboardData.setData("text/plain", text.replace(/[ \u00a0]+$/gm, ""));
  event.preventDefault();
});

// Tapping the game brings up the on-screen keyboard; selecting text on it
// (to copy) does not.
for (const box of [page.log, page.reading]) {
  box.addEventListener("click", () => {
    if (window.getSelection().isCollapsed) page.keysInput.focus({ preventScroll: true });
  });
}

// --- The screen and its scrollback -------------------------------------------

// Whether the view follows the bottom: the player scrolling back stops it;
// typing, or scrolling to the end again, starts it. Scrolls the page makes
// itself (new rows, a new size) leave it as it is.
const follow = { bottom: true };
for (const box of [page.log, page.reading]) {
  const scrolledBack = () => {
    follow.bottom = false;
  };
  box.addEventListener("wheel", scrolledBack, { passive: true });
  box.addEventListener("touchmove", scrolledBack, { passive: true });
  box.addEventListener("scroll", () => {
    if (box.scrollTop + box.clientHeight >= box.scrollHeight - 4) follow.bottom = true;
  });
}

// Once a frame, after the browser has laid the new rows out.
let bottomPending = false;
function keepBottom() {
  if (!follow.bottom || bottomPending) return;
  bottomPending = true;
  requestAnimationFrame(() => {
    bottomPending = false;
    const box = scroller();
    if (follow.bottom) box.scrollTop = box.scrollHeight;
  });
}

function blankRows() {
  for (let row = 0; row < ROWS; row += 1) {
    const element = document.createElement("div");
    element.className = "row";
    element.textContent = " ".repeat(COLUMNS);
    page.screen.append(element);
    page.rows.push(element);
    page.shown.push("");
  }
}

function span(text, colour, cursor) {
  const element = document.createElement("span");
  element.className = "c" + colour + (cursor ? " cursor" : "");
  element.textContent = text;
  return element;
}

// A row as runs of cells of one colour; the cursor's cell is a run of its own.
function runsOf(text, colours, first, cursor) {
  const runs = [];
  let start = 0;
  for (let c = 1; c <= COLUMNS; c += 1) {
    const split =
      c === COLUMNS || c === cursor || c === cursor + 1 || colours[first + c] !== colours[first + start];
    if (!split) continue;
    runs.push(span(text.slice(start, c), colours[first + start], start === cursor));
    start = c;
  }
  return runs;
}

const live = { texts: [], colours: null, column: 1, row: 1 };

// Redraws the rows that changed.
Module.showScreen = (glyphsAt, coloursAt, column, row) => {
  const glyphs = HEAPU16.subarray(glyphsAt >> 1, (glyphsAt >> 1) + ROWS * COLUMNS);
  const colours = HEAPU8.subarray(coloursAt, coloursAt + ROWS * COLUMNS);
  const cursorRow = run.ended ? -1 : row - 1;
  for (let r = 0; r < ROWS; r += 1) {
    const first = r * COLUMNS;
    const text = String.fromCharCode(...glyphs.subarray(first, first + COLUMNS));
    live.texts[r] = text;
    const cursor = r === cursorRow ? column - 1 : -1;
    const look = text + colours.subarray(first, first + COLUMNS).join(",") + ":" + cursor;
    if (look === page.shown[r]) continue;
    page.shown[r] = look;
    page.rows[r].replaceChildren(...runsOf(text, colours, first, cursor));
  }
  live.colours = colours;
  live.column = column;
  live.row = cursorRow + 1;
  showStatusRow();
  if (view.reading) drawReadingLive();
  keepBottom();
  speakTurn();
  if (turnStarted) {
    performance.measure("tamblewick-turn", "tamblewick-turn-start");
    performance.clearMarks("tamblewick-turn-start");
    turnStarted = false;
  }
  if (page.firstScreen) {
    page.firstScreen = false;
    page.loading.hidden = true;
    performance.mark("tamblewick-first-screen");
  }
};

// During play the status bar is drawn at the top of the log, where it
// stays while the player scrolls back: on the screen's first row it would
// stand between the rows that scrolled off and the live ones, naming the
// room of now amid the text of then.
function showStatusRow() {
  const status = hasStatusBar();
  page.log.classList.toggle("with-status", status);
  const look = status ? page.shown[0] : "";
  if (look === page.statusRow.dataset.look) return;
  page.statusRow.dataset.look = look;
  page.statusRow.replaceChildren(...(status ? runsOf(live.texts[0], live.colours, 0, -1) : []));
}

// Rows leaving the top of the play area: kept above the screen, and for
// the reading view.
const back = { texts: [], total: 0 };
Module.rowScrolledOff = (glyphsAt, coloursAt) => {
  const glyphs = HEAPU16.subarray(glyphsAt >> 1, (glyphsAt >> 1) + COLUMNS);
  const colours = HEAPU8.subarray(coloursAt, coloursAt + COLUMNS);
  const text = String.fromCharCode(...glyphs);
  // A status bar that leaves the screen (a won game's last one) names the
  // room of its moment, not of the text around it: it is not kept.
  if (isStatusBar(text, colours)) return;
  const element = document.createElement("div");
  element.className = "row";
  element.append(...runsOf(text, colours, 0, -1));
  page.back.append(element);
  back.texts.push(text.trimEnd());
  back.total += 1;
  if (back.texts.length > SCROLLBACK_ROWS) {
    back.texts.shift();
    page.back.firstElementChild.remove();
  }
  if (view.reading) addReadingRow(back.texts[back.texts.length - 1]);
};

function clearScrollback() {
  page.back.replaceChildren();
  back.texts = [];
  back.total = 0;
  reading.upTo = 0;
  reading.pending = [];
  page.readPast.replaceChildren();
}

// --- The reading view --------------------------------------------------------

// The game wraps its text at 80 columns. A row continues on the next one
// when the next row's first word would not have fitted after it (a word
// that would end in column 80 does not fit: the layout keeps the last
// column free), or when it filled all 80 columns (a word cut by the edge).
function continues(row, next) {
  if (row.length >= COLUMNS) return "";
  if (next === "" || next.startsWith(PROMPT) || row === "") return null;
  const word = next.split(" ")[0];
  return row.length + 1 + word.length >= COLUMNS ? " " : null;
}

const reading = { upTo: 0, pending: [] };

// One logical line: its rows joined.
function joined(rows) {
  let text = rows[0] || "";
  for (let i = 1; i < rows.length; i += 1) text += continues(rows[i - 1], rows[i]) + rows[i];
  return text;
}

function lineElement(text) {
  const element = document.createElement("p");
  element.textContent = text;
  return element;
}

function addReadingRow(text) {
  const pending = reading.pending;
  reading.upTo = back.total;
  if (pending.length > 0 && continues(pending[pending.length - 1], text) !== null) {
    pending.push(text);
    return;
  }
  if (pending.length > 0) page.readPast.append(lineElement(joined(pending)));
  if (page.readPast.childElementCount > SCROLLBACK_ROWS) page.readPast.firstElementChild.remove();
  reading.pending = [text];
}

function catchUpReading() {
  const missing = back.total - reading.upTo;
  if (missing <= 0) return;
  if (missing > back.texts.length) {
    reading.pending = [];
    page.readPast.replaceChildren();
  }
  for (const text of back.texts.slice(-Math.min(missing, back.texts.length))) addReadingRow(text);
}

// During play row 1 is the status bar: one colour over all 80 columns,
// other than the black of the text.
function hasStatusBar() {
  return live.colours !== null && isStatusBar(live.texts[0] || "", live.colours);
}

function isStatusBar(text, colours) {
  if ((colours[0] & 7) === 0 || !STATUS_ROW.test(text)) return false;
  for (let c = 1; c < COLUMNS; c += 1) if (colours[c] !== colours[0]) return false;
  return true;
}

function drawReadingLive() {
  if (live.texts.length === 0) return; // nothing shown yet
  const status = hasStatusBar();
  page.readStatus.hidden = !status;
  if (status) {
    page.readStatus.className = "c" + live.colours[0];
    page.readStatus.textContent = live.texts[0].trim().replace(/  +/g, " · ");
  }
  const firstRow = status ? 1 : 0;
  const lastRow = Math.max(live.row - 1, lastWrittenRow());
  const rows = [...reading.pending];
  const pastRows = rows.length;
  for (let r = firstRow; r <= lastRow; r += 1) rows.push(live.texts[r].trimEnd());
  const lines = [];
  let start = 0;
  for (let i = 1; i <= rows.length; i += 1) {
    if (i < rows.length && continues(rows[i - 1], rows[i]) !== null) continue;
    lines.push({ from: start, to: i });
    start = i;
  }
  const cursorIndex = live.row > 0 ? pastRows + live.row - 1 - firstRow : -1;
  page.readLive.replaceChildren(
    ...lines.map(({ from, to }) => {
      if (cursorIndex < from || cursorIndex >= to) return lineElement(joined(rows.slice(from, to)));
      // The cursor's row, with the cursor where the next key goes.
      const before = joined(rows.slice(from, cursorIndex));
      const row = live.texts[live.row - 1];
      const joint = before ? before + continues(rows[cursorIndex - 1], row) : "";
      const element = lineElement(joint + row.slice(0, live.column - 1));
      element.append(span(row[live.column - 1] || " ", 0, true));
      element.append(row.slice(live.column).trimEnd());
      element.className = "prompt";
      return element;
    }),
  );
}

function lastWrittenRow() {
  for (let r = ROWS - 1; r >= 0; r -= 1) if (live.texts[r] && live.texts[r].trim() !== "") return r;
  return 0;
}

// --- Views and text size -----------------------------------------------------

const view = { reading: false, chosen: null, size: 1, zoom: 1 };
const firstPixelRatio = window.devicePixelRatio || 1;

// The 80 x 25 screen as large as the window allows at size 100 %: the
// font's cells are 0.602 of its size wide and, as set, 1.2 high.
function fitScreen() {
  const width = page.stage.clientWidth - 4;
  const height = page.stage.clientHeight - 4;
  // Rows are whole pixels high once drawn: a little room for the rounding.
  return Math.min(width / (COLUMNS * 0.602), height / (ROWS * 1.2)) * 0.985;
}

function layout() {
  view.zoom = (window.devicePixelRatio || 1) / firstPixelRatio;
  const fit = fitScreen();
  // A text size above 100 % would make the 80 x 25 screen wider than the
  // window: the reading view shows the text that much larger instead, and
  // the screen, when chosen all the same, is scaled to fit.
  const larger = view.size > 1;
  const reading = view.chosen ? view.chosen === "reading" : fit < SMALLEST_SCREEN_PX || larger;
  // Zoom makes the text larger: zoomed z times, the window has 1/z of its
  // CSS pixels, and the screen keeps the CSS size it had, z times larger on
  // the device (it scrolls, or the reading view takes over).
  const root = document.documentElement.style;
  root.setProperty("--screen-size", Math.max(4, fit * Math.max(1, view.zoom)) + "px");
  root.setProperty("--reading-size", (larger ? Math.max(READING_PX, fit) : READING_PX) * view.size + "px");
  showView(reading);
}

function showView(reading) {
  const changed = reading !== view.reading;
  view.reading = reading;
  page.log.hidden = reading;
  page.reading.hidden = !reading;
  page.viewButton.textContent = reading ? "80 × 25 screen" : "Reading view";
  if (reading) {
    catchUpReading();
    drawReadingLive();
  }
  if (changed) follow.bottom = true;
  keepBottom();
}

// The prompt stays just above an on-screen keyboard.
function fitVisualViewport() {
  const visible = window.visualViewport;
  // Pinch zoom shrinks the visual viewport too, by its scale: only what the
  // keyboard covers is taken off.
  if (visible)
    document.documentElement.style.setProperty("--visible-height", visible.height * visible.scale + "px");
  keepBottom();
}

// --- Speech ------------------------------------------------------------------

// A screen reader hears each turn's new text once, as one passage: not the
// echo of the command, not blank rows, and the status bar only when the
// room or the score changed.
const speech = { rows: [], status: "", bannerSaid: false, resumed: false };
const STATUS_ROW = /^\s*(.*?)\s+Score: (-?\d+) out of (-?\d+)\s+No\. of moves: -?\d+\s*$/;

Module.finishedRow = (text) => {
  run.transcript.push(text);
  if (replaying || text.trim() === "" || text.startsWith(PROMPT)) return;
  const status = STATUS_ROW.exec(text);
  if (status) speakStatus(status);
  else speech.rows.push(spoken(text));
};

// A row as it is read out: the file name without the underscores that
// stand for its unused places, and no runs of blanks.
function spoken(row) {
  return row.replace(/_+\.QAV$/, ".QAV").trim().replace(/  +/g, " ");
}

function speakStatus(match, always) {
  const words = `${match[1]}. Score ${match[2]} out of ${match[3]}.`;
  if (words === speech.status && !always) return;
  speech.status = words;
  speech.rows.push(words);
}

function speak(text) {
  page.spoken.append(lineElement(text));
  while (page.spoken.childElementCount > SPOKEN_KEPT) page.spoken.firstElementChild.remove();
}

function speakTurn() {
  if (!run.game && !run.ended && !speech.bannerSaid) {
    speech.bannerSaid = true;
    speech.rows.push(`Enter filename to run: type a game's name, such as ${firstGameName()}, and press Enter.`);
  }
  if (speech.resumed) {
    speech.resumed = false;
    const status = STATUS_ROW.exec(live.texts[0] || "");
    speech.rows.push("Resumed where you left off.");
    if (status) speakStatus(status, true);
  }
  if (speech.rows.length === 0) return;
  speak(speech.rows.join(" "));
  speech.rows = [];
}

// --- Rows, storage and notices -----------------------------------------------

const run = { transcript: [], game: null, loaded: null, ended: false };

function say(text) {
  page.notice.textContent = text;
}

const storage = { failed: false };

function stored(key) {
  try {
    return localStorage.getItem(STORAGE + key);
  } catch {
    return null;
  }
}

function tryStore(key, value) {
  try {
    if (value === null) localStorage.removeItem(STORAGE + key);
    else localStorage.setItem(STORAGE + key, value);
    return true;
  } catch {
    return false;
  }
}

// Full: the keys matter more than the copies of opened game files.
function store(key, value) {
  if (tryStore(key, value)) return true;
  try {
    for (const name of Object.keys(localStorage)) {
      if (name.startsWith(STORAGE + "file.") && name !== STORAGE + key) localStorage.removeItem(name);
    }
  } catch {
    // storage is off altogether
  }
  if (tryStore(key, value)) return true;
  if (!storage.failed) {
    storage.failed = true;
    say(
      "This browser does not let the page keep your progress (its storage is blocked or full): " +
        "the game lasts until the page closes. Download save keeps it as a file.",
    );
  }
  return false;
}

// Bytes as a string of one character each, as storage keeps them.
function binaryString(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 8192)
    text += String.fromCharCode(...bytes.subarray(at, at + 8192));
  return text;
}

// The name to type for a loaded file: the runner appended ".QAV", unless the
// name already filled all 80 characters.
function typedName(fileName) {
  return fileName.length < 80 ? fileName.slice(0, -4) : fileName;
}

// Files the page put into the runner's folder, by lower-case name, so that
// a game opened from the player's disk can be kept for a later visit.
const placed = new Map();

Module.runStarted = () => {
  run.transcript = [];
  run.game = null;
  run.ended = false;
  keyRestarts = false;
  speech.bannerSaid = false;
  page.playAgain.hidden = true;
  byId("hint").hidden = false;
  clearScrollback();
};

// Only one tab saves a game: a second tab of it plays on without saving,
// so that the two do not overwrite each other's keys. A tab holds the lock
// of the game it played last until it loads another.
const gameLock = { hash: null, held: false, release: null };
function holdGameLock(game) {
  if (!navigator.locks) return;
  if (gameLock.hash === game.hash) {
    game.elsewhere = !gameLock.held;
    if (game.elsewhere) sayOpenElsewhere(game);
    return;
  }
  if (gameLock.release) gameLock.release();
  gameLock.hash = game.hash;
  gameLock.held = true;
  gameLock.release = null;
  navigator.locks.request(STORAGE + game.hash, { ifAvailable: true }, (lock) => {
    if (!lock) {
      gameLock.held = false;
      if (run.game && run.game.hash === game.hash) {
        run.game.elsewhere = true;
        sayOpenElsewhere(game);
      }
      return undefined;
    }
    return new Promise((resolve) => {
      gameLock.release = resolve;
    });
  });
}
function sayOpenElsewhere(game) {
  say(`${game.name} is open in another tab too: this tab does not save it, so that tab's progress is kept.`);
}

// The keys of each game are kept as a key file, the form walkthroughs and
// --record use: the runner writes it key by key and reads it back.
Module.gameLoaded = (fileName, hash) => {
  const saved = stored("keys." + hash) || "";
  run.game = { name: typedName(fileName), hash, keys: saved, elsewhere: false };
  run.keptBytes = new TextEncoder().encode(saved);
  run.keptRead = 0;
  run.loaded = run.game;
  holdGameLock(run.game);
  store("last", JSON.stringify({ name: run.game.name, hash }));
  const file = placed.get(fileName.toLowerCase());
  if (file) store("file." + hash, binaryString(file.bytes));
  replaying = saved.length > 0;
  byId("hint").hidden = true;
  if (!storage.failed) say("");
};

Module.takeKeptByte = () =>
  run.keptRead < run.keptBytes.length ? run.keptBytes[run.keptRead++] : -1;

Module.keyKept = (bytes) => {
  run.game.keys += bytes;
  if (!run.game.elsewhere) store("keys." + run.game.hash, run.game.keys);
};

Module.resumed = () => {
  replaying = false;
  speech.resumed = true;
  say("Resumed where you left off. New game starts it from the beginning.");
};

Module.runEnded = (exitCode, errorLine, errorWords) => {
  const game = run.game;
  if (game && !game.elsewhere) {
    store("keys." + game.hash, null);
    store("file." + game.hash, null);
  }
  if (!game) run.loaded = null;
  run.game = null;
  run.ended = true;
  page.playAgain.hidden = false;
  if (exitCode === NO_SUCH_GAME && !game) {
    // A mistyped name: the names there are, and the next name typed plays.
    keyRestarts = true;
    page.playAgain.hidden = true;
    const typed = /^(.*?)(?:\.QAV)?: error:/i.exec(errorWords || "");
    say(`There is no game called ${typed ? typed[1] : "that"} here (${errorWords}). ${namesToType()}`);
  } else if (errorLine) {
    // A load that failed: the next key starts again.
    keyRestarts = true;
    say(`${sentence(errorLine)} ${sentence(errorWords)} Type a name again, or press any key to start over.`.replace(/  +/g, " "));
  } else {
    say("The game is over. Play again starts it from the beginning.");
  }
};

// The exit code of a game file that does not exist.
const NO_SUCH_GAME = 2;

// Words that end as a sentence does, so that the next one does not run on.
function sentence(words) {
  const text = (words || "").trim();
  return text === "" || /[.!?]$/.test(text) ? text : text + ".";
}

function namesToType() {
  const names = games.map((game) => game.name.toLowerCase());
  if (names.length === 0) return "Open a game… plays a game file from your device.";
  const list = names.length === 1 ? names[0] : names.slice(0, -1).join(", ") + " or " + names[names.length - 1];
  return `Type ${list} and press Enter, or pick one from Games.`;
}

// --- Questions ---------------------------------------------------------------

page.dialog = byId("question");
// Asks in the page's own dialog; resolves true when the player agrees.
function ask(question, yes) {
  byId("question-text").textContent = question;
  byId("question-yes").textContent = yes;
  page.dialog.showModal();
  return new Promise((resolve) => {
    page.dialog.addEventListener(
      "close",
      () => {
        resolve(page.dialog.returnValue === "yes");
        page.keysInput.focus({ preventScroll: true });
      },
      { once: true },
    );
  });
}

// --- Games -------------------------------------------------------------------

const games = []; // { file, title, line, newcomer, name } of the games shipped with the page

// The game to start with: the one the list marks for newcomers, else the first.
function firstGame() {
  return games.find((game) => game.newcomer) || games[0] || null;
}

function firstGameName() {
  const game = firstGame();
  return game ? game.name.toLowerCase() : "demo";
}

function startOver(name) {
  queue.length = 0;
  replaying = false;
  keyRestarts = false;
  send(START_OVER);
  if (name !== null) typeText(name);
  page.keysInput.focus({ preventScroll: true });
}

// The name the runner is given for a file: its name without ".qav", in
// characters that any file system keeps.
function gameStem(fileName) {
  const stem = fileName
    .replace(/\.qav$/i, "")
    .replace(/[^ -~]|[/\\]/g, "_")
    .slice(0, 76);
  return stem.trim() === "" ? "GAME" : stem;
}

function remove(name) {
  try {
    FS.unlink(GAMES_FOLDER + "/" + name);
  } catch {
    // already gone
  }
}

function place(fileName, bytes) {
  for (const old of placed.values()) remove(old.name);
  placed.clear();
  let stem = gameStem(fileName);
  // Typing a shipped game's name must still find it: the letter-case rule
  // finds a file only when it is the one that matches.
  if (games.some((game) => game.name.toLowerCase() === stem.toLowerCase())) stem += " (opened)";
  const name = stem + ".QAV";
  for (const other of FS.readdir(GAMES_FOLDER)) {
    if (other !== name && other.toLowerCase() === name.toLowerCase()) remove(other);
  }
  FS.writeFile(GAMES_FOLDER + "/" + name, bytes);
  placed.set(name.toLowerCase(), { name, bytes });
  return stem;
}

function tooLarge(fileName) {
  say(`${fileName} is larger than a game file can be (${MAX_GAME_BYTES / 1024} KB): it was not opened.`);
}

// A save is a key file: typed characters in UTF-8, CR LF for Enter, DEL or
// BS for Backspace, ESC before a recalled line. A long evening's keys are a
// few tens of KB.
const MAX_SAVE_BYTES = 256 * 1024;
const COMMAND_LIMIT = 40; // the characters a command keeps

// What makes a file no key file at all, in words; null when it is one.
function notAKeyFile(bytes) {
  if (bytes.some((byte) => byte < 32 && ![8, 10, 13, 27].includes(byte)))
    return "it holds binary bytes (a picture, a program or a game file, perhaps)";
  try {
    new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return "it is not text in UTF-8, as a key file is";
  }
  return null;
}

// What makes a key file look like no save of a game (a renamed game file,
// a letter), in words; null when it looks like one.
function notASave(bytes) {
  const text = new TextDecoder().decode(bytes);
  if (text !== "" && !/[\r\n]/.test(text)) return "it holds no line end, so it types no command";
  for (const line of text.split(/\r\n|\r|\n/)) {
    // The line as typed: ESC starts a recalled line, DEL and BS take back one character.
    let typed = [];
    for (const character of line) {
      if (character === "\x1b") typed = [];
      else if (character === "\x7f" || character === "\b") typed.pop();
      else typed.push(character);
    }
    if (typed.length > COMMAND_LIMIT)
      return `it has a line of ${typed.length} characters, longer than a command can be (${COMMAND_LIMIT})`;
  }
  return null;
}

// What makes a file look like no game file, in words; null when it looks
// like one (text lines ending in CR LF).
function notAGame(bytes) {
  const head = bytes.subarray(0, 4096);
  if (head.some((byte) => byte < 9 || (byte > 13 && byte < 32 && byte !== 26)))
    return "it holds binary bytes (a picture or a program, perhaps)";
  if (!head.some((byte, i) => byte === 13 && head[i + 1] === 10))
    return "its lines do not end in CR LF as a game file's do";
  return null;
}

async function openGameFile(file) {
  if (file.size > MAX_GAME_BYTES) return tooLarge(file.name);
  await playIfGame(file.name, new Uint8Array(await file.arrayBuffer()));
}

// Plays the bytes as a game, after asking when they do not look like one.
async function playIfGame(fileName, bytes) {
  const why = notAGame(bytes);
  if (why && !(await ask(`${fileName} does not look like a game file: ${why}. Play it anyway?`, "Play it")))
    return say(`${fileName} was not opened.`);
  await runtimeReady;
  startOver(place(fileName, bytes));
}

// Reads a response up to the size limit; null when it is larger.
async function readLimited(response) {
  const declared = Number(response.headers.get("Content-Length") || 0);
  if (declared > MAX_GAME_BYTES) return null;
  const reader = response.body.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > MAX_GAME_BYTES) {
      reader.cancel();
      return null;
    }
    parts.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// The last part of a URL's path, as its file is called.
function fileNameIn(url) {
  const last = url.pathname.split("/").pop();
  try {
    return decodeURIComponent(last);
  } catch {
    return last; // a % that escapes nothing stands for itself
  }
}

// index.html?game=PATH: a game from the same site's games folder. Every
// way it can fail is said on the page, and what does not look like a game
// file is played only when the player says so, as with Open a game….
async function openGameFromSite(path) {
  let url;
  try {
    url = new URL(path, location.href);
  } catch {
    return say(`?game=${path} is not a file name this page can open.`);
  }
  const fileName = fileNameIn(url);
  if (url.origin !== location.origin) return say("Only games from this site can be opened with ?game=.");
  const folder = new URL("games/", location.href).pathname;
  if (!url.pathname.startsWith(folder) || url.pathname === folder)
    return say(`?game=${path} is outside this site's games folder (${folder}): only the games there can be opened with ?game=.`);
  let bytes = null;
  try {
    const response = await fetch(url);
    if (!response.ok) return say(`${fileName} could not be fetched: ${response.status} ${response.statusText}`.trim() + ".");
    bytes = await readLimited(response);
    if (bytes === null) return tooLarge(fileName);
  } catch (error) {
    return say(`${fileName} could not be fetched (${error.message}).`);
  }
  await playIfGame(fileName, bytes);
}

function hasFile(name) {
  const lower = name.toLowerCase();
  return FS.readdir(GAMES_FOLDER).some((file) => file.toLowerCase() === lower);
}

// After a reload: the last game played, when keys were kept for it.
// Whether it was.
function resumeLastGame() {
  let last = null;
  try {
    last = JSON.parse(stored("last"));
  } catch {
    return false;
  }
  if (!last || !stored("keys." + last.hash)) return false;
  const kept = stored("file." + last.hash);
  if (kept !== null) {
    const bytes = Uint8Array.from(kept, (character) => character.charCodeAt(0));
    place(last.name + ".QAV", bytes);
  }
  if (!hasFile(last.name + ".QAV")) return false;
  startOver(last.name);
  return true;
}

// A page released with one game of its own starts it without asking.
function startReleasedGame() {
  const file = inline && inline.start;
  if (file && hasFile(file)) startOver(gameStem(file));
}

function showGames() {
  const list = byId("games-list");
  list.replaceChildren(
    ...games.map((game) => {
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      const title = document.createElement("strong");
      title.textContent = game.title;
      button.append(title);
      if (game.line) {
        const line = document.createElement("span");
        line.className = "game-line";
        line.textContent = game.line;
        button.append(line);
      }
      button.dataset.game = game.name;
      button.addEventListener("click", () => {
        byId("games").open = false;
        startOver(game.name);
      });
      item.append(button);
      return item;
    }),
  );
  const first = firstGame();
  byId("hint").textContent = first
    ? `New to text adventures? Type ${first.name.toLowerCase()} and press Enter to play ${first.title}` +
      (first.newcomer ? ", the one to start with" : "") +
      ". Games lists them all, with how long each is; Open a game… plays a .QAV file from your device."
    : "Open a game… plays a .QAV game file from your device.";
}

// --- Controls ----------------------------------------------------------------

page.viewButton = byId("view");
byId("open-game").addEventListener("click", () => page.fileInput.click());
page.fileInput.addEventListener("change", () => {
  const file = page.fileInput.files[0];
  page.fileInput.value = "";
  if (file) openGameFile(file);
});

byId("new-game").addEventListener("click", async (event) => {
  const game = run.game || run.loaded;
  if (!game) {
    event.stopPropagation(); // the list stays open
    // No game yet: the list to start one from.
    const list = byId("games");
    list.open = true;
    const first = list.querySelector("#games-list button");
    if (first) first.focus();
    return say("Pick a game to start from Games, or type its name at the prompt.");
  }
  if (run.game && run.game.keys !== "") {
    const sure = await ask(`Start ${game.name} again from the beginning? The game so far is lost.`, "Start again");
    if (!sure) return;
  }
  if (game && !game.elsewhere) store("keys." + game.hash, null);
  startOver(game ? game.name : null);
});

page.playAgain.addEventListener("click", () => {
  startOver(run.loaded ? run.loaded.name : null);
});

function download(text, fileName, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type }));
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

byId("save-transcript").addEventListener("click", () => {
  const text = run.transcript.map((row) => row + "\n").join("");
  download(text, (run.loaded ? run.loaded.name : "tamblewick") + " transcript.txt", "text/plain;charset=utf-8");
});

// A save is the game's key file, as `tamblewick --replay FILE GAME` reads it.
byId("download-save").addEventListener("click", () => {
  if (!run.game) return say("There is no game in progress to save.");
  download(new TextEncoder().encode(run.game.keys), run.game.name + ".keys", "application/octet-stream");
});
byId("load-save").addEventListener("click", () => {
  if (!run.game && !run.loaded) return say("Start the game first; then Load save continues it from a saved key file.");
  page.saveInput.click();
});
page.saveInput.addEventListener("change", async () => {
  const file = page.saveInput.files[0];
  page.saveInput.value = "";
  const game = run.game || run.loaded;
  if (!file || !game) return;
  if (file.size > MAX_SAVE_BYTES) return say(`${file.name} is too large to be a save (${MAX_SAVE_BYTES / 1024} KB at most): it was not loaded.`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const refused = notAKeyFile(bytes);
  if (refused) return say(`${file.name} is not a save: ${refused}. It was not loaded.`);
  const doubt = notASave(bytes);
  if (doubt && !(await ask(`${file.name} does not look like a save of ${game.name}: ${doubt}. Load it anyway?`, "Load it")))
    return say(`${file.name} was not loaded.`);
  const keys = binaryString(bytes);
  if (run.game && run.game.keys !== "" && !(await ask(`Replace the game so far with ${file.name}?`, "Load it"))) return;
  if (!store("keys." + game.hash, keys)) return;
  startOver(game.name);
});

// The Games list closes when the player clicks elsewhere.
document.addEventListener("click", (event) => {
  const list = byId("games");
  if (list.open && !list.contains(event.target)) list.open = false;
});

page.viewButton.addEventListener("click", () => {
  view.chosen = view.reading ? "screen" : "reading";
  tryStore("view", view.chosen);
  layout();
});

const sizeControl = byId("size");
sizeControl.addEventListener("change", () => {
  view.size = Number(sizeControl.value) / 100;
  tryStore("size", sizeControl.value);
  if (view.size > 1 && view.chosen === "screen") {
    // The choice of the screen was made at a size that fitted it.
    view.chosen = null;
    tryStore("view", null);
  }
  layout();
  if (view.size > 1 && view.reading)
    say(`At ${sizeControl.value} % the 80 × 25 screen is wider than the window: the reading view shows the text larger. 80 × 25 screen shows the screen, as large as fits.`);
});

document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dropping");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dropping");
  const file = event.dataTransfer.files[0];
  if (file) openGameFile(file);
});

// --- Start -------------------------------------------------------------------

// The single file has no studio page beside it.
if (inline && byId("studio-link")) byId("studio-link").remove();
blankRows();
view.chosen = stored("view");
if (stored("size")) sizeControl.value = stored("size");
view.size = Number(sizeControl.value) / 100 || 1;
layout();
fitVisualViewport();
window.addEventListener("resize", layout);
// The bars around the game change height too (a notice of two lines).
if (window.ResizeObserver) new ResizeObserver(() => layout()).observe(page.stage);
if (window.visualViewport) window.visualViewport.addEventListener("resize", fitVisualViewport);
document.fonts.ready.then(layout);

function fromBase64(text) {
  return Uint8Array.from(atob(text), (character) => character.charCodeAt(0));
}

// The games shipped with the page: games/index.json names them, fetched
// while the runner's module loads.
async function fetchGames() {
  if (inline) return inline.games.map((game) => Object.assign({}, game, { bytes: fromBase64(game.data) }));
  const response = await fetch("games/index.json");
  if (!response.ok) throw new Error(`games/index.json: ${response.status}`);
  const list = await response.json();
  return Promise.all(
    list.map(async (game) => {
      const file = await fetch("games/" + encodeURIComponent(game.file));
      if (!file.ok) throw new Error(`${game.file}: ${file.status}`);
      return Object.assign({}, game, { bytes: new Uint8Array(await file.arrayBuffer()) });
    }),
  );
}
const shipped = fetchGames().catch((error) => {
  say(`The games shipped with the page could not be fetched (${error.message}); Open a game… still plays one.`);
  return [];
});

// The module: fetched (index.html preloads it) or, in the single file,
// inlined. A module that cannot be had is said in words.
function loadFailed(why) {
  page.loading.hidden = false;
  page.loading.textContent = `The runner could not be loaded (${why}). Check the connection and reload the page.`;
}
Module.instantiateWasm = (imports, receive) => {
  const compiled = inline
    ? WebAssembly.instantiate(fromBase64(inline.wasm), imports)
    : fetch("tamblewick.wasm", { credentials: "same-origin" }).then((response) => {
        if (!response.ok) throw new Error(`tamblewick.wasm: ${response.status} ${response.statusText}`.trim());
        // Compiled as it arrives, where the host names its type right.
        if (WebAssembly.instantiateStreaming && response.headers.get("Content-Type") === "application/wasm")
          return WebAssembly.instantiateStreaming(response, imports);
        return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
      });
  compiled.then((result) => receive(result.instance, result.module)).catch((error) => loadFailed(error.message));
  return {};
};

let runtimeReadyNow;
const runtimeReady = new Promise((resolve) => {
  runtimeReadyNow = resolve;
});

Module.preRun = [
  () => {
    FS.mkdir(GAMES_FOLDER);
    FS.chdir(GAMES_FOLDER);
  },
];

Module.onAbort = (what) => loadFailed(String(what || "it stopped"));

Module.onRuntimeInitialized = () => {
  runtimeReadyNow();
  shipped.then((list) => {
    for (const game of list) {
      FS.writeFile(GAMES_FOLDER + "/" + game.file, game.bytes);
      games.push({
        file: game.file,
        title: game.title,
        line: game.line || "",
        newcomer: game.newcomer === true,
        name: game.file.replace(/\.QAV$/i, ""),
      });
    }
    showGames();
    gamesPlaced = true;
    const game = new URLSearchParams(location.search).get("game");
    if (game) openGameFromSite(game);
    else if (!resumeLastGame()) startReleasedGame();
    wake();
  });
};
})();
