// The prove tab: the solver in a Web Worker, one search after another (the
// shortest win, the traps, the full score), each shown as it ends, with a
// progress line and Stop, which ends the Worker.
import { makeSearcher, progressText } from "./searcher.js";

const STAGES = [
  { name: "shortest", title: "Shortest win", fullScore: false, deadEnds: false },
  { name: "traps", title: "Traps", fullScore: false, deadEnds: true },
  { name: "full", title: "Full score", fullScore: true, deadEnds: false },
  { name: "deep", title: "Deep check", kind: "deep" },
];

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

function button(text, onClick) {
  const made = element("button", text);
  made.type = "button";
  made.addEventListener("click", onClick);
  return made;
}

const ENDS = {
  unwinnable: "The game cannot be won: every state it reaches was searched.",
  state_limit: "The search stopped at its state limit before it found a win.",
  interrupted: "Stopped.",
};

// Each trap as `solve --dead-ends` says it, with what it cost; the
// solver's own lines (the change and the states lost) when the traps could
// not be costed.
function trapLines(answer) {
  if (answer.costed_traps.length > 0) return answer.costed_traps;
  return answer.traps.map((trap) => ({
    line: trap.line,
    what: `"${trap.command}": ${trap.change}; ${trap.lost_states} states lost`,
    way: trap.commands.join(", ") || "(at the start)",
  }));
}

export function makeProver({ output, progress: progressLine, solveButton, stopButton, onStep, onLine, onFindings }) {
  const searcher = makeSearcher();

  function section(stage) {
    const part = element("section", undefined, "proof-part");
    part.dataset.stage = stage.name;
    part.append(element("h3", stage.title));
    output.append(part);
    return part;
  }

  function walkthrough(commands) {
    const list = element("ol", undefined, "walkthrough");
    commands.forEach((command, n) => {
      const item = element("li");
      const step = button(command, () => onStep(commands.slice(0, n + 1)));
      step.setAttribute("aria-label", `step ${n + 1}: ${command}, play up to here`);
      item.append(step);
      list.append(item);
    });
    return list;
  }

  function showWin(part, answer, stage) {
    if (answer.error) return part.append(element("p", answer.error, "error"));
    if (answer.end !== "won") return part.append(element("p", ENDS[answer.end]));
    const steps = answer.walkthrough.length;
    const score =
      stage.fullScore && !answer.full_score_reached
        ? `the best score a win reaches is ${answer.score} of ${answer.max_score}`
        : `score ${answer.score} of ${answer.max_score}`;
    part.append(element("p", `Won in ${steps} commands, ${score} (${answer.states} states searched).`, "summary"));
    part.append(walkthrough(answer.walkthrough));
  }

  function showTraps(part, answer) {
    if (answer.error) return part.append(element("p", answer.error, "error"));
    if (answer.end === "state_limit")
      return part.append(
        element("p", `The search stopped at its limit of ${answer.states} states before it had searched them all: the traps are not known.`),
      );
    if (answer.end === "interrupted") return part.append(element("p", ENDS.interrupted));
    if (answer.traps.length === 0)
      return part.append(element("p", "No traps: the game can be won from every state it reaches.", "summary"));
    part.append(
      element("p", `${answer.traps.length} traps: ${answer.lost_states} states from which the game cannot be won.`, "summary"),
    );
    const list = element("ul", undefined, "traps");
    for (const trap of trapLines(answer)) {
      const item = element("li");
      if (trap.line > 0) item.append(button(`line ${trap.line}: ${trap.what}`, () => onLine(trap.line)));
      else item.append(element("span", trap.what));
      if (trap.way) item.append(element("div", `Way in: ${trap.way}`, "way-in"));
      list.append(item);
    }
    part.append(list);
  }

  // The deep check's findings go to the problems list.
  function showDeep(part, answer) {
    if (answer.error) return part.append(element("p", answer.error, "error"));
    if (!answer.complete)
      return part.append(element("p", `The search stopped at its limit of ${answer.states} states: the deep check reports nothing.`));
    onFindings(answer.messages);
    part.append(
      element("p", `${answer.messages.length} findings from every one of ${answer.states} states, listed in Problems.`, "summary"),
    );
  }

  function finish(text) {
    progressLine.textContent = text;
    stopButton.disabled = true;
    solveButton.disabled = false;
  }

  return {
    async solve(source) {
      output.replaceChildren();
      solveButton.disabled = true;
      stopButton.disabled = false;
      for (const stage of STAGES) {
        const part = section(stage);
        progressLine.textContent = `${stage.title}: searching…`;
        const answer = await searcher.search(
          { kind: stage.kind ?? "solve", source, fullScore: stage.fullScore, deadEnds: stage.deadEnds },
          (progress) => {
            progressLine.textContent = progressText(stage.title, progress);
          },
        );
        if (answer === null) return;
        part.dataset.milliseconds = String(Math.round(answer.milliseconds));
        if (stage.kind === "deep") showDeep(part, answer);
        else if (stage.deadEnds) showTraps(part, answer);
        else showWin(part, answer, stage);
        if (answer.error || (stage.name === "shortest" && answer.end !== "won")) break;
      }
      finish("Done.");
    },
    stop() {
      searcher.stop();
      const open = output.lastElementChild;
      if (open && open.childElementCount === 1) open.append(element("p", ENDS.interrupted));
      finish("Stopped.");
    },
  };
}
