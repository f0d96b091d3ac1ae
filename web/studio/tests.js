// The tests tab: the game's test threads (the format of tamblewick-test(5))
// played on the game just compiled, each passed or failed with its diff;
// Bless writes what the game shows now into the failing threads (all, or
// one), and Generate writes threads from the solver's searches. Both, and
// every run, happen in the Worker, with their progress, so that a file of
// many threads never holds the page up.
import { makeSearcher, progressText } from "./searcher.js";
import { counted } from "./words.js";

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

// The error of a run: the engine's { line, message } or a sentence.
function errorText(error) {
  if (typeof error === "string") return error;
  const where = error.line > 0 ? `line ${error.line}: ` : "";
  return `${where}error: ${error.message}`;
}

const THREADS_SHOWN = 100;

export function makeTestsPane({
  getGame,
  textArea,
  results,
  state,
  buttons,
  getSource,
  getFileName,
  keptThreads,
  onProof,
  onChange,
  showText,
}) {
  const searcher = makeSearcher();
  let busy = false;

  function setText(text) {
    showText(text);
    onChange(text);
  }

  function selectLine(line) {
    const lines = textArea.value.split("\n");
    const start = lines.slice(0, line - 1).reduce((sum, text) => sum + text.length + 1, 0);
    textArea.focus();
    textArea.setSelectionRange(start, start + (lines[line - 1]?.length ?? 0));
  }

  function setBusy(on) {
    busy = on;
    for (const name of ["run", "bless", "generate"]) buttons[name].disabled = on;
    buttons.stop.disabled = !on;
  }

  function summary(threads) {
    const failed = threads.filter((thread) => !thread.passed).length;
    return threads.length === 0
      ? "No threads: write one (thread NAME, then > KEYS lines), or Generate."
      : `${(threads.length - failed).toLocaleString("en")} passed, ${failed.toLocaleString("en")} failed.`;
  }

  function threadItem(thread, index) {
    const item = element("li", undefined, thread.passed ? "passed" : "failed");
    const link = element("button", `${thread.passed ? "passed" : "FAILED"}: ${thread.name}`);
    link.type = "button";
    link.addEventListener("click", () => selectLine(thread.passed ? thread.line : thread.fault_line || thread.line));
    item.append(link);
    if (!thread.passed) {
      if (thread.can_bless) {
        const bless = element("button", "Bless this thread", "bless-one");
        bless.type = "button";
        bless.setAttribute("aria-label", `Bless thread ${thread.name}`);
        bless.addEventListener("click", () => pane.bless(index));
        item.append(bless);
      }
      item.append(element("p", thread.message));
      if (thread.diff || thread.state_diff) item.append(element("pre", thread.diff + thread.state_diff, "diff"));
    }
    return item;
  }

  // The threads, failed first, a page of them at a time: a file of
  // thousands is listed without holding the page up.
  function showThreads(threads, from) {
    const shown = threads.slice(from, from + THREADS_SHOWN).map(({ thread, index }) => threadItem(thread, index));
    const more = threads.length - from - THREADS_SHOWN;
    if (more > 0) {
      const item = element("li");
      const next = element("button", `Show ${counted(Math.min(more, THREADS_SHOWN), "more thread")} of ${more.toLocaleString("en")}`);
      next.type = "button";
      next.addEventListener("click", () => {
        item.remove();
        showThreads(threads, from + THREADS_SHOWN);
      });
      item.append(next);
      shown.push(item);
    }
    results.append(...shown);
  }

  function show(answer, before = "") {
    results.replaceChildren();
    if (answer.error) {
      state.textContent = before + errorText(answer.error);
      return;
    }
    state.textContent = before + summary(answer.threads);
    const numbered = answer.threads.map((thread, index) => ({ thread, index }));
    showThreads([...numbered.filter(({ thread }) => !thread.passed), ...numbered.filter(({ thread }) => thread.passed)], 0);
  }

  // Plays the threads (and blesses them) in the Worker: the answer, or
  // null when stopped or overtaken.
  async function played(bless, only, what) {
    const game = getGame();
    if (!game) {
      state.textContent = "The source has errors: there is no game to test yet.";
      results.replaceChildren();
      return null;
    }
    if (busy) searcher.stop();
    setBusy(true);
    const answer = await searcher.search({ kind: "tests", game, text: textArea.value, bless, only }, ({ depth, states }) => {
      state.textContent = `${what}: ${depth} of ${counted(states, "thread")}…`;
    });
    if (answer !== null) setBusy(false);
    return answer;
  }

  const pane = {
    // Runs the threads on the last game compiled.
    async run(before = "") {
      const answer = await played(false, -1, "Running");
      if (answer) show(answer, before);
    },
    // Blesses every failing thread, or the one at `only`; says what it did,
    // or why it did nothing.
    async bless(only = -1) {
      const answer = await played(true, only, "Blessing");
      if (answer === null) return;
      if (answer.error) return show(answer, "Nothing was blessed: ");
      if (answer.blessed === 0) return this.run("No failing thread could be blessed. ");
      setText(answer.text);
      await this.run(`Blessed ${counted(answer.blessed, "thread")}. `);
    },
    // The threads of a proof of the source (kept, or made now).
    async generate() {
      let answer = keptThreads();
      if (!answer) {
        if (busy) searcher.stop();
        setBusy(true);
        state.textContent = "Generating: searching…";
        const source = getSource();
        const proof = await searcher.search({ kind: "prove", source, fileName: getFileName() }, (progress) => {
          state.textContent = progressText("Generating", progress);
        });
        if (proof === null) return;
        setBusy(false);
        onProof(source, proof);
        if (proof.error) return (state.textContent = proof.error);
        if (!proof.complete) return (state.textContent = "The search stopped at its state limit: no threads were generated.");
        answer = { text: proof.tests, threads: proof.threads };
      }
      setText(answer.text);
      await this.run(`Generated ${counted(answer.threads, "thread")}. `);
    },
    stop() {
      searcher.stop();
      setBusy(false);
      state.textContent = "Stopped.";
    },
  };
  return pane;
}
