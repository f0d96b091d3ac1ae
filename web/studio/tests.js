// The tests tab: the game's test threads (the format of tamblewick-test(5))
// played on the game just compiled, each passed or failed with its diff;
// Bless writes what the game shows now into the failing threads, and
// Generate writes threads from the solver's searches, in the background.
import { makeSearcher, progressText } from "./searcher.js";

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

export function makeTestsPane({ engine, textArea, results, state, generateButton, stopButton, getSource, onChange }) {
  const searcher = makeSearcher();

  function setText(text) {
    textArea.value = text;
    onChange(text);
  }

  function selectLine(line) {
    const lines = textArea.value.split("\n");
    const start = lines.slice(0, line - 1).reduce((sum, text) => sum + text.length + 1, 0);
    textArea.focus();
    textArea.setSelectionRange(start, start + (lines[line - 1]?.length ?? 0));
  }

  function show(answer) {
    if (answer.error) {
      const where = answer.error.line > 0 ? `${answer.error.line}: ` : "";
      state.textContent = `${where}error: ${answer.error.message}`;
      results.replaceChildren();
      return;
    }
    const failed = answer.threads.filter((thread) => !thread.passed).length;
    state.textContent =
      answer.threads.length === 0
        ? "No threads: write one (thread NAME, then > KEYS lines), or Generate."
        : `${answer.threads.length - failed} passed, ${failed} failed.`;
    results.replaceChildren(
      ...answer.threads.map((thread) => {
        const item = element("li", undefined, thread.passed ? "passed" : "failed");
        const link = element("button", `${thread.passed ? "passed" : "FAILED"}: ${thread.name}`);
        link.type = "button";
        link.addEventListener("click", () => selectLine(thread.passed ? thread.line : thread.fault_line || thread.line));
        item.append(link);
        if (!thread.passed) {
          item.append(element("p", thread.message));
          if (thread.diff || thread.state_diff) item.append(element("pre", thread.diff + thread.state_diff, "diff"));
        }
        return item;
      }),
    );
  }

  return {
    // Runs the threads on the last game compiled (false when there is none).
    run() {
      if (!engine.readGame()) {
        state.textContent = "The source has errors: there is no game to test yet.";
        return false;
      }
      show(engine.tests(textArea.value, false));
      return true;
    },
    bless() {
      if (!engine.readGame()) return this.run();
      const answer = engine.tests(textArea.value, true);
      if (answer.error) return show(answer);
      setText(answer.text);
      show(engine.tests(textArea.value, false));
      state.textContent = `Blessed ${answer.blessed} threads. ` + state.textContent;
    },
    async generate() {
      generateButton.disabled = true;
      stopButton.disabled = false;
      state.textContent = "Generating: searching…";
      const answer = await searcher.search({ kind: "generate", source: getSource() }, (progress) => {
        state.textContent = progressText("Generating", progress);
      });
      generateButton.disabled = false;
      stopButton.disabled = true;
      if (answer === null) return;
      if (answer.error) {
        state.textContent = answer.error;
        return;
      }
      setText(answer.text);
      this.run();
      state.textContent = `Generated ${answer.threads} threads. ` + state.textContent;
    },
    stop() {
      searcher.stop();
      generateButton.disabled = false;
      stopButton.disabled = true;
      state.textContent = "Stopped.";
    },
  };
}
