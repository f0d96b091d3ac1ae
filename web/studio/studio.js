// The authors' studio: the source in an editor beside the engine's view of
// it (problems, play, map, proof), every part from the same C++ as the
// command line's tools, all in the page.
import demoSource from "../../games/demo/demo.toml";
import { makeEditor, showFindings, selectLine, setText } from "./editor.js";
import { loadEngine } from "./engine.js";
import { makePlayPane } from "./play.js";
import { makeMap } from "./map.js";
import { makeSearcher, progressText } from "./searcher.js";
import { makeProver } from "./prove.js";
import { makeTestsPane } from "./tests.js";
import { releasePage } from "./release.js";
import {
  MAX_OPEN_BYTES,
  download,
  saveName,
  saveSource,
  saveTests,
  savedName,
  savedSource,
  savedTests,
  shareLink,
  sharedSource,
} from "./files.js";

const COMPILE_DELAY_MS = 150;
const byId = (id) => document.getElementById(id);
const notice = byId("notice");

const studio = {
  engine: null,
  source: "",
  name: "game",
  compiled: null, // the engine's answer for `source`
  compileTimer: 0,
  // Findings by where they come from (the compile and check now; more
  // searches may add theirs), shown together in the source's order.
  findings: { compile: [] },
};

function say(text) {
  notice.textContent = text;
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
  byId("problem-count").textContent = all.length === 0 ? "(none)" : `(${errors} errors, ${all.length - errors} warnings)`;
}

// --- Compile ----------------------------------------------------------------

function compileNow() {
  clearTimeout(studio.compileTimer);
  studio.compileTimer = 0;
  if (!studio.engine) return;
  performance.mark("studio-compile-start");
  const answer = studio.engine.compile(studio.source, gameFileName());
  performance.measure("studio-compile", "studio-compile-start");
  studio.compiled = answer;
  studio.findings.compile = answer.messages;
  showProblems();
  if (!answer.game) return;
  if (answer.errors === 0) map.update(answer.map, answer.places);
  if (answer.map !== undefined && (!play.hasGame || replayButton.getAttribute("aria-pressed") === "true"))
    play.load(true);
  if (!byId("panel-tests").hidden) tests.run();
}

function sourceChanged(text) {
  studio.source = text;
  // A search's findings stand for the source it searched.
  if (studio.findings.deep) delete studio.findings.deep;
  if (!saveSource(text)) say("This browser keeps no copy of the source: download it to keep it.");
  clearTimeout(studio.compileTimer);
  studio.compileTimer = setTimeout(compileNow, COMPILE_DELAY_MS);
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

// --- The parts --------------------------------------------------------------

const shared = await sharedSource(location.hash);
const initialSource = shared ?? savedSource() ?? demoSource;
studio.source = initialSource;
studio.name = initialSource === demoSource ? "demo" : (!shared && savedName()) || "game";
const editor = makeEditor(byId("editor"), initialSource, sourceChanged);
performance.mark("studio-ready-to-type");
if (location.hash) history.replaceState(null, "", location.pathname + location.search);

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
const testsText = byId("tests-text");
testsText.value = savedTests() ?? "";
testsText.addEventListener("input", () => saveTests(testsText.value));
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
});

byId("draw-chart").addEventListener("click", async () => {
  compileNow();
  if (!studio.compiled?.game) return say("The source has errors: fix them, then draw the chart.");
  const state = byId("chart-state");
  byId("draw-chart").disabled = true;
  byId("stop-chart").disabled = false;
  state.textContent = "Searching every state…";
  const answer = await chartSearch.search(
    { kind: "chart", source: studio.source, fileName: gameFileName() },
    (progress) => {
      state.textContent = progressText("Chart", progress);
    },
  );
  byId("draw-chart").disabled = false;
  byId("stop-chart").disabled = true;
  if (answer === null) return;
  if (answer.error) return (state.textContent = answer.error);
  if (!answer.complete) return (state.textContent = "The search stopped at its state limit: no chart.");
  state.textContent = answer.winnable ? "" : "The game cannot be won: the chart is empty.";
  chart.update(answer.dot, answer.places);
});
byId("stop-chart").addEventListener("click", () => {
  chartSearch.stop();
  byId("draw-chart").disabled = false;
  byId("stop-chart").disabled = true;
  byId("chart-state").textContent = "Stopped.";
});

byId("solve").addEventListener("click", () => {
  compileNow();
  if (!studio.compiled?.game) return say("The source has errors: fix them, then solve.");
  prover.solve(studio.source);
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
  if (!studio.compiled?.game) return say("The source has errors: fix them, then generate.");
  tests.generate();
});
byId("stop-generate").addEventListener("click", () => tests.stop());
byId("download-tests").addEventListener("click", () => {
  download(`${studio.name}.tests`, testsText.value, "text/plain");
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
  return `${studio.name.toUpperCase()}.QAV`;
}

function baseName(fileName) {
  return fileName.replace(/\.(toml|qav)$/i, "") || "game";
}

byId("open").addEventListener("click", () => byId("open-file").click());
byId("open-file").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (!file) return;
  if (file.size > MAX_OPEN_BYTES) return say(`${file.name} is too large to be a game's source or file.`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (/\.tests$/i.test(file.name)) {
    testsText.value = new TextDecoder().decode(bytes);
    saveTests(testsText.value);
    selectTab(byId("tab-tests"), false);
    return say(`Opened ${file.name}.`);
  }
  let text;
  if (/\.qav$/i.test(file.name)) {
    if (!studio.engine) return say("The engine is still loading: try again in a moment.");
    const answer = studio.engine.decompile(bytes, file.name);
    if (answer.error) return say(answer.error);
    text = answer.source;
  } else {
    try {
      text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    } catch {
      return say(`${file.name} is not UTF-8 text, as a source must be.`);
    }
  }
  studio.name = baseName(file.name);
  saveName(studio.name);
  setText(editor, text);
  compileNow();
  say(`Opened ${file.name}.`);
});

byId("download-source").addEventListener("click", () => {
  download(`${studio.name}.toml`, studio.source, "application/toml");
});
// The game file of the source as it stands; null (and said) while it has
// errors, for which `tamblewick compile` writes nothing either.
function writtenGame() {
  compileNow();
  const answer = studio.compiled;
  if (answer?.game && answer.errors === 0) return studio.engine.readGame();
  say("The source has errors, and compile writes no game file then: see Problems.");
  return null;
}

byId("download-game").addEventListener("click", () => {
  const game = writtenGame();
  if (game) download(gameFileName(), game, "application/octet-stream");
});
byId("release").addEventListener("click", async () => {
  const game = writtenGame();
  if (!game) return;
  try {
    const html = await releasePage(gameFileName(), studio.name, game);
    download(`${studio.name}.html`, html, "text/html");
    say(`${studio.name}.html is the player's page with this game inside: put it on any web host, or open it.`);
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

// --- The engine -------------------------------------------------------------

loadEngine().then(
  (engine) => {
    studio.engine = engine;
    play = makePlayPane({ engine, screen: byId("screen"), state: byId("play-state") });
    tests = makeTestsPane({
      engine,
      textArea: testsText,
      results: byId("test-results"),
      state: byId("tests-state"),
      generateButton: byId("generate"),
      stopButton: byId("stop-generate"),
      getSource: () => studio.source,
      onChange: saveTests,
    });
    compileNow();
    performance.mark("studio-engine-ready");
    document.body.dataset.engine = "ready";
  },
  (error) => say(`The studio's engine could not start: ${error.message}. Reload the page to try again.`),
);
