// The page around the runner: draws the 80 x 25 screen, queues the keys the
// player types, keeps each game's keys in the browser's storage so that a
// reload continues the game, and puts opened game files where the runner
// looks for them. It is bundled ahead of the runner's own script, so the
// names of that script (Module, FS, HEAPU8, ...) are in scope; everything
// here lives inside one function so that its own names cannot clash with
// them.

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
const GAMES_FOLDER = "/games";
// A game file has 2346 lines of at most a few hundred characters; anything
// larger is refused before it is read.
const MAX_GAME_BYTES = 1024 * 1024;
const STORAGE = "tamblewick.";
const LIVE_ROWS_KEPT = 60;

const page = {
  screen: document.getElementById("screen"),
  rows: [],
  shown: [],
  spoken: document.getElementById("spoken"),
  notice: document.getElementById("notice"),
  keysInput: document.getElementById("keys"),
  fileInput: document.getElementById("game-file"),
  playAgain: document.getElementById("play-again"),
  firstScreen: true,
};

// --- Keys --------------------------------------------------------------------

const queue = []; // key codes, oldest first
let wakeRun = null; // resolves the run's wait for a key
let replaying = false; // the runner reads the kept keys back after a reload
let turnStarted = false;

function send(code) {
  queue.push(code);
  if (wakeRun && queue.length === 1) {
    const wake = wakeRun;
    wakeRun = null;
    wake(take());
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

Module.takeKey = () => (queue.length > 0 ? take() : NO_KEY);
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
  return element instanceof HTMLButtonElement || element instanceof HTMLAnchorElement;
}

document.addEventListener("keydown", (event) => {
  const shortcut =
    (event.ctrlKey || event.metaKey || event.altKey) && !event.getModifierState("AltGraph");
  if (shortcut || event.isComposing || event.key === "Tab") return;
  if (isControl(event.target) && (event.key === "Enter" || event.key === " ")) return;
  let code = SPECIAL_KEYS[event.key];
  if (code === undefined && [...event.key].length === 1) code = event.key.codePointAt(0);
  if (code === undefined) return;
  event.preventDefault();
  if (isControl(event.target)) page.keysInput.focus({ preventScroll: true });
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

// Tapping the screen brings up the on-screen keyboard; selecting text on it
// (to copy) does not.
page.screen.addEventListener("click", () => {
  if (window.getSelection().isCollapsed) page.keysInput.focus({ preventScroll: true });
});

// --- The screen --------------------------------------------------------------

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

// Redraws the rows that changed. Each row is runs of cells of one colour;
// the cursor's cell is a run of its own.
Module.showScreen = (glyphsAt, coloursAt, column, row) => {
  const glyphs = HEAPU16.subarray(glyphsAt >> 1, (glyphsAt >> 1) + ROWS * COLUMNS);
  const colours = HEAPU8.subarray(coloursAt, coloursAt + ROWS * COLUMNS);
  const cursorRow = run.ended ? -1 : row - 1;
  for (let r = 0; r < ROWS; r += 1) {
    const first = r * COLUMNS;
    const text = String.fromCharCode(...glyphs.subarray(first, first + COLUMNS));
    const cursor = r === cursorRow ? column - 1 : -1;
    const look = text + colours.subarray(first, first + COLUMNS).join(",") + ":" + cursor;
    if (look === page.shown[r]) continue;
    page.shown[r] = look;
    const runs = [];
    let start = 0;
    for (let c = 1; c <= COLUMNS; c += 1) {
      const split =
        c === COLUMNS || c === cursor || c === cursor + 1 || colours[first + c] !== colours[first + start];
      if (!split) continue;
      runs.push(span(text.slice(start, c), colours[first + start], start === cursor));
      start = c;
    }
    page.rows[r].replaceChildren(...runs);
  }
  if (turnStarted) {
    performance.measure("tamblewick-turn", "tamblewick-turn-start");
    performance.clearMarks("tamblewick-turn-start");
    turnStarted = false;
  }
  if (page.firstScreen) {
    page.firstScreen = false;
    performance.mark("tamblewick-first-screen");
  }
};

// Keeps the 80 x 25 shape and fills as much of the window as it can.
function fitScreen() {
  const trial = 20;
  page.screen.style.fontSize = trial + "px";
  const stage = document.getElementById("stage");
  const width = stage.clientWidth / page.screen.offsetWidth;
  const height = stage.clientHeight / page.screen.offsetHeight;
  page.screen.style.fontSize = Math.max(4, trial * Math.min(width, height)) + "px";
}

// --- Rows, storage and notices -----------------------------------------------

const run = { transcript: [], game: null, loaded: null, ended: false };

Module.finishedRow = (text) => {
  run.transcript.push(text);
  if (replaying || text.trim() === "") return;
  const line = document.createElement("p");
  line.textContent = text;
  page.spoken.append(line);
  while (page.spoken.childElementCount > LIVE_ROWS_KEPT) page.spoken.firstElementChild.remove();
};

function say(text) {
  page.notice.textContent = text;
}

function stored(key) {
  try {
    return localStorage.getItem(STORAGE + key);
  } catch {
    return null;
  }
}

function store(key, value) {
  try {
    if (value === null) localStorage.removeItem(STORAGE + key);
    else localStorage.setItem(STORAGE + key, value);
    return true;
  } catch {
    // Full: the keys matter more than the copies of opened game files.
  }
  try {
    for (const name of Object.keys(localStorage)) {
      if (name.startsWith(STORAGE + "file.") && name !== STORAGE + key) localStorage.removeItem(name);
    }
    localStorage.setItem(STORAGE + key, value);
    return true;
  } catch {
    return false; // storage is off or still full: play goes on without it
  }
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
  page.playAgain.hidden = true;
};

// The keys of each game are kept as a key file, the form walkthroughs and
// --record use: the runner writes it key by key and reads it back.
Module.gameLoaded = (fileName, hash) => {
  const saved = stored("keys." + hash) || "";
  run.game = { name: typedName(fileName), hash, keys: saved };
  run.keptBytes = new TextEncoder().encode(saved);
  run.keptRead = 0;
  run.loaded = run.game;
  store("last", JSON.stringify({ name: run.game.name, hash }));
  const file = placed.get(fileName.toLowerCase());
  if (file) store("file." + hash, binaryString(file.bytes));
  replaying = saved.length > 0;
  say("");
};

Module.takeKeptByte = () =>
  run.keptRead < run.keptBytes.length ? run.keptBytes[run.keptRead++] : -1;

Module.keyKept = (bytes) => {
  run.game.keys += bytes;
  store("keys." + run.game.hash, run.game.keys);
};

Module.resumed = () => {
  replaying = false;
  say("Resumed where you left off.");
};

Module.runEnded = (exitCode, errorLine) => {
  if (run.game) {
    store("keys." + run.game.hash, null);
    store("file." + run.game.hash, null);
  } else {
    run.loaded = null;
  }
  run.game = null;
  run.ended = true;
  page.playAgain.hidden = false;
  page.playAgain.focus();
  say(errorLine ? "The run stopped: " + errorLine : "The game is over.");
};

// --- Games -------------------------------------------------------------------

function startOver(name) {
  queue.length = 0;
  replaying = false;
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
  // Typing "demo" must still find the built-in demo: the letter-case rule
  // finds a file only when it is the one that matches.
  if (stem.toLowerCase() === "demo") stem += " (opened)";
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

async function openGameFile(file) {
  if (file.size > MAX_GAME_BYTES) return tooLarge(file.name);
  const bytes = new Uint8Array(await file.arrayBuffer());
  await runtimeReady;
  startOver(place(file.name, bytes));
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

// index.html?game=PATH: a game from the same site. When it cannot be
// fetched, its name is typed all the same and the runner reports it.
async function openGameFromSite(path) {
  const url = new URL(path, location.href);
  const fileName = decodeURIComponent(url.pathname.split("/").pop() || "");
  if (url.origin !== location.origin) {
    say("Only games from this site can be opened with ?game=.");
    return;
  }
  let bytes = null;
  try {
    const response = await fetch(url);
    if (response.ok) {
      bytes = await readLimited(response);
      if (bytes === null) return tooLarge(fileName);
    }
  } catch {
    // Not reachable: the runner's file-not-found error says so.
  }
  await runtimeReady;
  startOver(bytes ? place(fileName, bytes) : gameStem(fileName));
}

function hasFile(name) {
  const lower = name.toLowerCase();
  return FS.readdir(GAMES_FOLDER).some((file) => file.toLowerCase() === lower);
}

// After a reload: the last game played, when keys were kept for it.
function resumeLastGame() {
  let last = null;
  try {
    last = JSON.parse(stored("last"));
  } catch {
    return;
  }
  if (!last || !stored("keys." + last.hash)) return;
  const kept = stored("file." + last.hash);
  if (kept !== null) {
    const bytes = Uint8Array.from(kept, (character) => character.charCodeAt(0));
    place(last.name + ".QAV", bytes);
  }
  if (hasFile(last.name + ".QAV")) startOver(last.name);
}

// --- Controls ----------------------------------------------------------------

document.getElementById("open-game").addEventListener("click", () => page.fileInput.click());
page.fileInput.addEventListener("change", () => {
  const file = page.fileInput.files[0];
  page.fileInput.value = "";
  if (file) openGameFile(file);
});

document.getElementById("new-game").addEventListener("click", () => {
  const game = run.game || run.loaded;
  if (game) store("keys." + game.hash, null);
  startOver(game ? game.name : null);
});

page.playAgain.addEventListener("click", () => {
  startOver(run.loaded ? run.loaded.name : null);
});

document.getElementById("save-transcript").addEventListener("click", () => {
  const text = run.transcript.map((row) => row + "\n").join("");
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
  link.download = (run.loaded ? run.loaded.name : "tamblewick") + " transcript.txt";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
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

blankRows();
fitScreen();
window.addEventListener("resize", fitScreen);
document.fonts.ready.then(fitScreen);

// The built-in demo is fetched while the runner's module loads and is in
// the runner's folder before the run starts.
const demo = fetch("games/DEMO.QAV")
  .then((response) => (response.ok ? response.arrayBuffer() : null))
  .catch(() => null);

let runtimeReadyNow;
const runtimeReady = new Promise((resolve) => {
  runtimeReadyNow = resolve;
});

Module.preRun = [
  () => {
    FS.mkdir(GAMES_FOLDER);
    FS.chdir(GAMES_FOLDER);
    addRunDependency("demo");
    demo.then((bytes) => {
      if (bytes) FS.writeFile(GAMES_FOLDER + "/DEMO.QAV", new Uint8Array(bytes));
      removeRunDependency("demo");
    });
  },
];

Module.onRuntimeInitialized = () => {
  runtimeReadyNow();
  const game = new URLSearchParams(location.search).get("game");
  if (game) openGameFromSite(game);
  else resumeLastGame();
};
})();
