// The authors' studio: the source in an editor beside the engine's view of
// it (problems, play, map, proof), every part from the same C++ as the
// command line's tools, all in the page. The author keeps several sources
// (a new game, one opened, one shared with them), each with its title,
// file name, test threads and play session; what the searches found is
// kept by the source text it is about.
import demoSource from "../../games/demo/demo.toml";
import { makeEditor, showFindings, selectLine, setText, stringAtCursor } from "./editor.js";
import { compileOffThePage, loadEngine } from "./engine.js";
import { makePlayPane } from "./play.js";
import { makeMap } from "./map.js";
import { makeSearcher, progressText } from "./searcher.js";
import { makeProver, proofStages } from "./prove.js";
import { makeTestsPane } from "./tests.js";
import { releasePage } from "./release.js";
import { counted } from "./words.js";
import {
  MAX_OPEN_BYTES,
  download,
  keepAnswer,
  keepSourceList,
  keptAnswers,
  keptSources,
  nameOfTitle,
  newSourceId,
  openSourceId,
  shareLink,
  sharedSource,
  store,
  stored,
  textHash,
} from "./files.js";

const COMPILE_DELAY_MS = 150;
const DEMO_TITLE = "Gull Rock Light";
const byId = (id) => document.getElementById(id);
const notice = byId("notice");

const studio = {
  engine: null,
  sources: [], // [{ id, name, title }], as kept
  current: null, // the entry of the source in the editor
  source: "",
  compiled: null, // the engine's answer for `source`
  compileTimer: 0,
  // Findings by where they come from (the compile and check now; more
  // searches may add theirs), shown together in the source's order.
  findings: { compile: [] },
  noticeUntilFixed: false,
};

// A notice; `untilFixed` ones ("the source has errors") go once it has none.
function say(text, untilFixed = false) {
  notice.textContent = text;
  studio.noticeUntilFixed = untilFixed;
}

// --- Questions --------------------------------------------------------------

// Asks in the page: { choice (the label of the button chosen), text }, or
// null for Cancel. With `answer`, a line to type, given back as `text`.
function ask(question, choices, answer = null) {
  const form = byId("question");
  const input = byId("question-answer");
  byId("question-text").textContent = question;
  input.hidden = answer === null;
  input.value = answer ?? "";
  return new Promise((resolve) => {
    const close = (choice) => {
      form.hidden = true;
      resolve(choice === null ? null : { choice, text: input.value.trim() });
    };
    byId("question-choices").replaceChildren(
      ...[...choices, "Cancel"].map((label, n) => {
        const made = document.createElement("button");
        made.type = n === 0 ? "submit" : "button";
        made.textContent = label;
        made.addEventListener("click", (event) => {
          event.preventDefault();
          close(label === "Cancel" ? null : label);
        });
        return made;
      }),
    );
    form.onsubmit = (event) => {
      event.preventDefault();
      close(choices[0]);
    };
    form.hidden = false;
    (answer === null ? form.querySelector("button") : input).focus();
  });
}

// --- Problems ---------------------------------------------------------------

function findingText(message) {
  const at = message.line > 0 ? `${message.line}:${message.column}: ` : "";
  return `${at}${message.severity}: ${message.what}`;
}

function showProblems() {
  const all = Object.values(studio.findings)
    .flat()
    .sort((a, b) => a.line - b.line || a.column - b.column);
  showFindings(editor, all);
  const list = byId("problems");
  list.replaceChildren(
    ...all.map((message) => {
      const item = document.createElement("li");
      const link = document.createElement("button");
      link.type = "button";
      link.className = message.severity;
      link.textContent = findingText(message);
      link.addEventListener("click", () => selectLine(editor, message.line, message.column));
      item.append(link);
      return item;
    }),
  );
  const errors = all.filter((message) => message.severity === "error").length;
  byId("problem-count").textContent =
    all.length === 0 ? "(none)" : `(${counted(errors, "error")}, ${counted(all.length - errors, "warning")})`;
}

// --- Compile ----------------------------------------------------------------

function compileNow() {
  clearTimeout(studio.compileTimer);
  studio.compileTimer = 0;
  if (!studio.engine) return;
  performance.mark("studio-compile-start");
  const answer = studio.engine.compile(studio.source, gameFileName());
  performance.measure("studio-compile", "studio-compile-start");
  showCompiled(answer);
}

// The engine's answer for the source as it stands, in every pane.
function showCompiled(answer) {
  studio.compiled = answer;
  studio.findings.compile = answer.messages;
  showProblems();
  if (answer.errors === 0 && studio.noticeUntilFixed) say("");
  if (!answer.game) return;
  if (answer.errors === 0) map.update(answer.map, answer.places);
  if (!play) return; // the engine is still loading
  if (answer.map !== undefined && (!play.hasGame || replayButton.getAttribute("aria-pressed") === "true"))
    play.load(true);
  if (!byId("panel-tests").hidden) tests.run();
}

function sourceChanged(text) {
  studio.source = text;
  // A search's findings stand for the source it searched.
  if (studio.findings.deep) delete studio.findings.deep;
  if (!store("source." + studio.current.id, text)) say("This browser keeps no copy of the source: download it to keep it.");
  clearTimeout(studio.compileTimer);
  studio.compileTimer = setTimeout(compileNow, COMPILE_DELAY_MS);
}

// --- The text under the cursor, as the screen will show it ------------------

const preview = byId("preview");
let previewed; // the text previewed (null: none), to redraw only on a change
function showPreview(state) {
  const found = stringAtCursor(state);
  const key = found ? found.key + "\n" + found.text : null;
  if (key === previewed) return;
  previewed = key;
  if (!studio.engine) previewed = undefined; // drawn again once the engine is there
  if (!found || !studio.engine) {
    preview.textContent = "";
    byId("preview-state").textContent = "(put the cursor on a text)";
    return;
  }
  const laid = studio.engine.preview(found.text);
  preview.textContent = laid.rows.map((row) => row.padEnd(80) + "|").join("\n");
  byId("preview-state").textContent =
    `(${found.key}: ${counted(laid.rows.length, "row")} of 80 columns` + (laid.cut ? ", cut at 255 characters)" : ")");
}

// --- Tabs -------------------------------------------------------------------

const tabs = [...document.querySelectorAll('[role="tab"]')];
const tabShown = { "tab-map": () => map.show(), "tab-chart": () => chart.show(), "tab-tests": () => tests?.run() };
const tabHidden = { "tab-map": () => map.hide(), "tab-chart": () => chart.hide() };

function selectTab(tab, focus = true) {
  for (const other of tabs) {
    const chosen = other === tab;
    other.setAttribute("aria-selected", String(chosen));
    other.tabIndex = chosen ? 0 : -1;
    byId(other.getAttribute("aria-controls")).hidden = !chosen;
    if (!chosen) tabHidden[other.id]?.();
  }
  tabShown[tab.id]?.();
  if (focus) tab.focus();
}

for (const tab of tabs) {
  tab.addEventListener("click", () => selectTab(tab));
  tab.addEventListener("keydown", (event) => {
    const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    selectTab(tabs[(tabs.indexOf(tab) + step + tabs.length) % tabs.length]);
  });
}

// --- The test threads' text -------------------------------------------------

// A text area lays out all of its text: one of megabytes would hold the
// page for seconds, so such a text is kept but shown only when asked.
const TESTS_SHOWN_BYTES = 1 << 20;

function showTestsText(text) {
  const long = text.length > TESTS_SHOWN_BYTES;
  testsText.hidden = long;
  byId("tests-too-long").hidden = !long;
  if (long)
    byId("tests-size").textContent = `The threads are ${(text.length / (1 << 20)).toFixed(1)} MB of text, too long to show at once here; Download .tests has them all.`;
  testsText.value = text;
}

byId("show-tests").addEventListener("click", () => {
  testsText.hidden = false;
  byId("tests-too-long").hidden = true;
});

// --- The sources kept -------------------------------------------------------

function keepList() {
  if (!keepSourceList(studio.sources, studio.current.id)) say("This browser keeps no copy of the sources: download them to keep them.");
}

function showSourceList() {
  const list = byId("source-list");
  list.replaceChildren(
    ...studio.sources.map((entry) => {
      const option = document.createElement("option");
      option.value = entry.id;
      option.textContent = entry.title ? `${entry.title} (${entry.name})` : entry.name;
      return option;
    }),
  );
  list.value = studio.current.id;
  byId("game-title").value = studio.current.title;
  byId("game-name").value = studio.current.name;
  byId("delete-source").disabled = studio.sources.length < 2;
}

// Adds a source and opens it: false (and said) when the browser keeps none.
function addSource(name, title, text, tests = "") {
  const entry = { id: newSourceId(studio.sources), name, title };
  if (!store("source." + entry.id, text)) {
    say("This browser keeps no more sources (its storage is full or turned off): download one, then delete it.");
    return false;
  }
  store("tests." + entry.id, tests);
  studio.sources.push(entry);
  openSource(entry);
  return true;
}

// Puts a kept source in the editor, with its threads and play session.
function openSource(entry) {
  studio.current = entry;
  studio.source = stored("source." + entry.id) ?? "";
  keepList();
  showSourceList();
  delete studio.findings.deep;
  setText(editor, studio.source);
  showTestsText(stored("tests." + entry.id) ?? "");
  restoreAnswers();
  const kept = keptKeys();
  compileNow();
  play?.resume(kept);
}

function keptKeys() {
  try {
    const keys = JSON.parse(stored("keys." + studio.current.id));
    return Array.isArray(keys) ? keys.filter(Number.isInteger) : [];
  } catch {
    return [];
  }
}

// The first source: the one open when the page was last left, or the demo.
function firstSource() {
  studio.sources = keptSources();
  const open = openSourceId();
  const entry = studio.sources.find((source) => source.id === open) ?? studio.sources[0];
  if (entry) return entry;
  const demo = { id: "1", name: "demo", title: DEMO_TITLE };
  studio.sources.push(demo);
  if (!store("source.1", demoSource) || !keepSourceList(studio.sources, demo.id)) {
    say("This browser keeps no copy of the source: download it to keep it.");
  }
  return demo;
}

byId("source-list").addEventListener("change", (event) => {
  const entry = studio.sources.find((source) => source.id === event.target.value);
  if (entry) openSource(entry);
});

byId("game-title").addEventListener("change", (event) => {
  studio.current.title = event.target.value.trim();
  keepList();
  showSourceList();
});
byId("game-name").addEventListener("change", (event) => {
  const name = nameOfTitle(event.target.value);
  studio.current.name = name;
  keepList();
  showSourceList();
  compileNow();
});

byId("new-game").addEventListener("click", async () => {
  if (!studio.engine) return say("The engine is still loading: try again in a moment.");
  const answer = await ask("The new game's title:", ["Create"], "");
  if (!answer) return;
  const title = answer.text || "A New Game";
  const name = nameOfTitle(title);
  if (addSource(name, title, studio.engine.newGame(name)))
    say(`${title} is a new game from the starter of tamblewick new (three rooms, a key, a door and a win): make it your own.`);
});

byId("delete-source").addEventListener("click", async () => {
  if (studio.sources.length < 2) return;
  const shown = studio.current.title || studio.current.name;
  const sure = await ask(`Delete the source ${shown} and its threads from this browser? Download it first to keep it.`, ["Delete"]);
  if (!sure) return;
  const gone = studio.current;
  for (const part of ["source.", "tests.", "keys."]) store(part + gone.id, null);
  studio.sources = studio.sources.filter((entry) => entry !== gone);
  openSource(studio.sources.at(-1));
  say(`Deleted ${shown}.`);
});

// --- Answers kept by source text --------------------------------------------

function sourceHash() {
  return textHash(studio.source);
}

function restoreAnswers() {
  const kept = keptAnswers(sourceHash());
  prover.restore(kept.prove ?? null);
  if (kept.chart) showChart(kept.chart);
  else {
    chart.clear();
    byId("chart-state").textContent = "The steps every win takes, from a search of every state.";
  }
}

// --- The parts --------------------------------------------------------------

const testsText = byId("tests-text");
const firstEntry = firstSource();
studio.current = firstEntry;
studio.source = stored("source." + firstEntry.id) ?? demoSource;
const editor = makeEditor(byId("editor"), studio.source, { onChange: sourceChanged, onCursor: showPreview });
showTestsText(stored("tests." + firstEntry.id) ?? "");
performance.mark("studio-ready-to-type");
// The editor is painted before the rest is set up.
await new Promise((resolve) => setTimeout(resolve));

const replayButton = byId("replay");
const map = makeMap({
  container: byId("map"),
  state: byId("map-state"),
  onSelect: (line) => selectLine(editor, line),
});
const chart = makeMap({
  container: byId("chart"),
  state: byId("chart-state"),
  onSelect: (line) => selectLine(editor, line),
  label: "Puzzle chart",
});
const chartSearch = makeSearcher();
let play = null;
let tests = null;
testsText.addEventListener("input", () => store("tests." + studio.current.id, testsText.value));
const prover = makeProver({
  output: byId("proof"),
  progress: byId("progress"),
  solveButton: byId("solve"),
  stopButton: byId("stop"),
  onStep(commands) {
    play.playCommands(commands);
    selectTab(byId("tab-play"), false);
    play.focus();
  },
  onLine: (line) => selectLine(editor, line),
  onFindings(messages) {
    studio.findings.deep = messages;
    showProblems();
  },
  onAnswers: (source, answers, proof) => keepProof(source, proof),
});

// What one proof of a source found, kept for each tab that shows a part of it.
function keepProof(source, proof) {
  const hash = textHash(source);
  keepAnswer(hash, "prove", proofStages(proof));
  if (proof.error || !proof.complete) return;
  const { complete, winnable, dot, places } = proof;
  keepAnswer(hash, "chart", { complete, winnable, dot, places });
  keepAnswer(hash, "generate", { text: proof.tests, threads: proof.threads });
}
showSourceList();

function showChart(answer) {
  const state = byId("chart-state");
  if (answer.error) return (state.textContent = answer.error);
  if (!answer.complete) return (state.textContent = "The search stopped at its state limit: no chart.");
  state.textContent = answer.winnable ? "" : "The game cannot be won: the chart is empty (Prove says why).";
  chart.update(answer.dot, answer.places);
}

byId("draw-chart").addEventListener("click", async () => {
  compileNow();
  if (!studio.compiled?.game) return say("The source has errors: fix them, then draw the chart.", true);
  const state = byId("chart-state");
  const source = studio.source;
  const kept = keptAnswers(textHash(source)).chart;
  if (kept) return showChart(kept);
  byId("draw-chart").disabled = true;
  byId("stop-chart").disabled = false;
  state.textContent = "Searching every state…";
  const proof = await chartSearch.search({ kind: "prove", source, fileName: gameFileName() }, (progress) => {
    state.textContent = progressText("Chart", progress);
  });
  byId("draw-chart").disabled = false;
  byId("stop-chart").disabled = true;
  if (proof === null) return;
  keepProof(source, proof);
  if (source === studio.source) showChart(proof);
});
byId("stop-chart").addEventListener("click", () => {
  chartSearch.stop();
  byId("draw-chart").disabled = false;
  byId("stop-chart").disabled = true;
  byId("chart-state").textContent = "Stopped.";
});

byId("solve").addEventListener("click", () => {
  compileNow();
  if (!studio.compiled?.game) return say("The source has errors: fix them, then solve.", true);
  prover.solve(studio.source, gameFileName());
});
byId("stop").addEventListener("click", () => prover.stop());
byId("run-tests").addEventListener("click", () => {
  compileNow();
  tests?.run();
});
byId("bless").addEventListener("click", () => {
  compileNow();
  tests?.bless();
});
byId("generate").addEventListener("click", () => {
  compileNow();
  if (!studio.compiled?.game) return say("The source has errors: fix them, then generate.", true);
  tests.generate();
});
byId("stop-generate").addEventListener("click", () => tests.stop());
byId("download-tests").addEventListener("click", () => {
  download(`${studio.current.name}.tests`, testsText.value, "text/plain");
});
byId("restart").addEventListener("click", () => {
  compileNow();
  play.restart();
  play.focus();
});
replayButton.addEventListener("click", () => {
  const on = replayButton.getAttribute("aria-pressed") !== "true";
  replayButton.setAttribute("aria-pressed", String(on));
});

// --- Files ------------------------------------------------------------------

function gameFileName() {
  return `${studio.current.name.toUpperCase()}.QAV`;
}

function baseName(fileName) {
  return nameOfTitle(fileName.replace(/\.(toml|qav|tests)$/i, ""));
}

// A text file's text, or null when it is not text (not UTF-8, or holding
// control bytes no source or test file has).
function textOf(bytes) {
  let text;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
  return /[\u0000-\u0008\u000e-\u001f\u007f]/.test(text) ? null : text;
}

async function openTests(file, bytes) {
  const text = textOf(bytes);
  if (text === null) return say(`${file.name} is not a test file: it is not plain UTF-8 text.`);
  const kept = testsText.value;
  if (kept.trim() !== "" && kept !== text) {
    const choice = await ask(
      `Replace the test threads of ${studio.current.name} with those of ${file.name}? The threads now in Tests are lost unless downloaded.`,
      ["Replace them"],
    );
    if (!choice) return say(`${file.name} was not opened: the threads in Tests are kept.`);
  }
  showTestsText(text);
  if (!store("tests." + studio.current.id, text)) say(`This browser keeps no copy of ${file.name}'s threads: download them to keep them.`);
  selectTab(byId("tab-tests"), false);
  say(`Opened ${file.name}.`);
}

byId("open").addEventListener("click", () => byId("open-file").click());
byId("open-file").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (!file) return;
  if (file.size > MAX_OPEN_BYTES) return say(`${file.name} is too large to be a game's source or file.`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (/\.tests$/i.test(file.name)) return openTests(file, bytes);
  let text;
  let how = "";
  if (/\.qav$/i.test(file.name)) {
    if (!studio.engine) return say("The engine is still loading: try again in a moment.");
    const answer = studio.engine.decompile(bytes, file.name);
    if (answer.error) return say(answer.error);
    text = answer.source;
    how = ", decompiled";
  } else {
    text = textOf(bytes);
    if (text === null) return say(`${file.name} is not UTF-8 text, as a source must be.`);
  }
  // The same text again needs no second copy.
  const same = studio.sources.find((entry) => stored("source." + entry.id) === text);
  if (same) {
    openSource(same);
    return say(`Opened ${file.name}: the source ${same.name}, kept already.`);
  }
  const previous = studio.current.name;
  if (addSource(baseName(file.name), "", text))
    say(`Opened ${file.name} as a new source${how}; ${previous} is kept under Source.`);
});

byId("download-source").addEventListener("click", () => {
  download(`${studio.current.name}.toml`, studio.source, "application/toml");
});
// The game file of the source as it stands; null (and said) while it has
// errors, for which `tamblewick compile` writes nothing either.
function writtenGame() {
  compileNow();
  const answer = studio.compiled;
  if (answer?.game && answer.errors === 0) return studio.engine.readGame();
  say("The source has errors, and compile writes no game file then: see Problems.", true);
  return null;
}

byId("download-game").addEventListener("click", () => {
  const game = writtenGame();
  if (game) download(gameFileName(), game, "application/octet-stream");
});
byId("release").addEventListener("click", async () => {
  const game = writtenGame();
  if (!game) return;
  const { name, title } = studio.current;
  try {
    const html = await releasePage({
      file: gameFileName(),
      title: title || name,
      bytes: game,
      studioLink: await shareLink(studio.source).catch(() => null),
    });
    download(`${name}.html`, html, "text/html");
    say(`${name}.html is the player's page with ${title || name} inside: put it on any web host, or open it.`);
  } catch (error) {
    say(`The release cannot be made: ${error.message}.`);
  }
});
byId("share").addEventListener("click", async () => {
  const link = await shareLink(studio.source);
  try {
    await navigator.clipboard.writeText(link);
    say("A link that holds the source is on the clipboard.");
  } catch {
    say("Copy this link, which holds the source: " + link);
  }
  byId("share").dataset.link = link;
});

// A shared link opens its source as a new one beside the author's, which
// stays as it was; a link that cannot be opened says why.
async function openShared() {
  const hash = location.hash;
  if (!hash) return;
  history.replaceState(null, "", location.pathname + location.search);
  const shared = await sharedSource(hash);
  if (shared === null) return;
  if (shared.error) return say(shared.error + ` ${studio.current.title || studio.current.name} is open instead.`);
  const same = studio.sources.find((entry) => stored("source." + entry.id) === shared.source);
  if (same) {
    openSource(same);
    return say(`This link's source is the source ${same.name}, kept already.`);
  }
  const previous = studio.current.title || studio.current.name;
  if (addSource("shared", "", shared.source))
    say(`Opened the source this link holds as a new source; ${previous} is kept as it was, under Source.`);
}

// --- The engine -------------------------------------------------------------

// The engine, with the answer of the first compile made off the page (for
// the source as it was then).
function startEngine(engine, first) {
  studio.engine = engine;
  play = makePlayPane({
    engine,
    screen: byId("screen"),
    state: byId("play-state"),
    onKeys: (keys) => store("keys." + studio.current.id, JSON.stringify(keys)),
  });
  tests = makeTestsPane({
    getGame: () => (studio.compiled?.game ? engine.readGame() : null),
    textArea: testsText,
    results: byId("test-results"),
    state: byId("tests-state"),
    buttons: {
      run: byId("run-tests"),
      bless: byId("bless"),
      generate: byId("generate"),
      stop: byId("stop-generate"),
    },
    getSource: () => studio.source,
    getFileName: gameFileName,
    // A proof's threads, kept for this source text, or none.
    keptThreads: () => keptAnswers(textHash(studio.source)).generate ?? null,
    onProof: keepProof,
    onChange: (text) =>
      store("tests." + studio.current.id, text) ||
      say("This browser keeps no copy of the threads (too long for its storage): Download .tests to keep them."),
    showText: showTestsText,
  });
  const kept = keptKeys();
  if (first.source === studio.source && first.game) {
    engine.placeGame(first.game);
    showCompiled(first.answer);
  } else compileNow();
  // The play session and the preview in a task of their own: no task of
  // the first load is long.
  setTimeout(() => {
    play.resume(kept);
    showPreview(editor.state);
    performance.mark("studio-engine-ready");
    document.body.dataset.engine = "ready";
  });
}

byId("threads-state").textContent = globalThis.crossOriginIsolated
  ? "(searches run on one thread of the Worker)"
  : "(searches run on one thread: this page is not cross-origin isolated)";
restoreAnswers();
// The first compile waits for the first paint, and runs off the page: the
// editor is there to type in at once. Its problems are shown while the
// page's own engine loads.
async function firstCompile() {
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  const source = studio.source;
  performance.mark("studio-first-compile-start");
  let first = { source: null };
  try {
    first = { source, ...(await compileOffThePage(source, gameFileName())) };
    performance.measure("studio-first-compile", "studio-first-compile-start");
    if (source === studio.source && !studio.engine) showCompiled(first.answer);
  } catch {
    // The page's engine compiles it, and says what fails.
  }
  return first;
}

openShared()
  .then(firstCompile)
  .then((first) =>
    loadEngine(first.module).then(
      (engine) => startEngine(engine, first),
      (error) => say(`The studio's engine could not start: ${error.message}. Reload the page to try again.`),
    ),
  );
