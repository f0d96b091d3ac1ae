// The prove tab: one proof of every state in a Web Worker (the shortest
// win, the traps, the full score, the deep check, and with them the chart
// and generated threads), with a progress line and Stop, which ends the
// Worker. A game that cannot be won is told why: the deep check's findings
// about the winning action. The answers are handed to `onAnswers`, and
// `restore` shows answers kept.
import { makeSearcher, progressText } from "./searcher.js";
import { counted, plural } from "./words.js";

const STAGES = [
  { name: "shortest", title: "Shortest win" },
  { name: "traps", title: "Traps", deadEnds: true },
  { name: "full", title: "Full score", fullScore: true },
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

// The proof's answers as the stages show them: after a shortest search
// that finds no win, only the deep check, which says why.
export function proofStages(proof) {
  if (proof.error) return [{ stage: "shortest", answer: proof }];
  const milliseconds = proof.milliseconds;
  const deep = {
    complete: proof.complete,
    states: proof.shortest.states,
    messages: proof.messages,
    win_reasons: proof.win_reasons,
    milliseconds,
  };
  const shortest = { ...proof.shortest, milliseconds };
  if (shortest.end !== "won") return [{ stage: "shortest", answer: shortest }, { stage: "deep", answer: deep }];
  return [
    { stage: "shortest", answer: shortest },
    { stage: "traps", answer: shortest },
    { stage: "full", answer: { ...proof.full_score, milliseconds } },
    { stage: "deep", answer: deep },
  ];
}

export function makeProver({ output, progress: progressLine, solveButton, stopButton, onStep, onLine, onFindings, onAnswers }) {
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
    part.append(element("p", `Won in ${counted(steps, "command")}, ${score} (${counted(answer.states, "state")} searched).`, "summary"));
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
      element(
        "p",
        `${counted(answer.traps.length, "trap")}: ${counted(answer.lost_states, "state")} from which the game cannot be won.`,
        "summary",
      ),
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
      return part.append(element("p", `The search stopped at its limit of ${counted(answer.states, "state")}: the deep check reports nothing.`));
    onFindings(answer.messages);
    part.append(
      element(
        "p",
        `${counted(answer.messages.length, "finding")} from every one of ${answer.states.toLocaleString("en")} ${plural(answer.states, "state")}, listed in Problems.`,
        "summary",
      ),
    );
  }

  // Why a game that cannot be won cannot be: the deep check's findings
  // about the winning action, each linked to its line.
  function showWhyNot(answer) {
    const part = output.querySelector('[data-stage="shortest"]');
    if (!part || answer.error || !answer.complete) return;
    const reasons = answer.win_reasons ?? [];
    const list = element("ul", undefined, "reasons");
    list.setAttribute("aria-label", "Why the game cannot be won");
    for (const reason of reasons) {
      const item = element("li");
      item.append(button(`line ${reason.line}: ${reason.what}`, () => onLine(reason.line)));
      list.append(item);
    }
    part.append(
      element(
        "p",
        reasons.length > 0
          ? "Why: the winning action (slot 40) is never done, as the deep check found:"
          : "Why: the winning action (slot 40) is done in no state; the deep check's findings in Problems may tell more.",
        "why",
      ),
    );
    if (reasons.length > 0) part.append(list);
  }

  function showStage(stage, answer) {
    const part = section(stage);
    part.dataset.milliseconds = String(Math.round(answer.milliseconds ?? 0));
    if (stage.kind === "deep") {
      showDeep(part, answer);
      showWhyNot(answer);
    } else if (stage.deadEnds) showTraps(part, answer);
    else showWin(part, answer, stage);
  }

  function finish(text) {
    progressLine.textContent = text;
    stopButton.disabled = true;
    solveButton.disabled = false;
  }

  let current = 0; // the run under way; a restore or a new run ends the old

  return {
    // One proof of every state (the engine's studio_prove), shown stage by
    // stage: the answer of the proof, or null when stopped or overtaken.
    async solve(source, fileName) {
      const run = ++current;
      output.replaceChildren();
      solveButton.disabled = true;
      stopButton.disabled = false;
      progressLine.textContent = "Proving: searching every state…";
      const proof = await searcher.search({ kind: "prove", source, fileName }, (progress) => {
        if (run === current) progressLine.textContent = progressText("Proving", progress);
      });
      if (proof === null || run !== current) return null;
      const answers = proofStages(proof);
      for (const { stage, answer } of answers) showStage(STAGES.find((candidate) => candidate.name === stage), answer);
      onAnswers(source, answers, proof);
      finish("Done.");
      return proof;
    },
    // Shows answers kept from an earlier run on this source (or none).
    restore(answers) {
      if (current > 0) searcher.stop();
      current += 1;
      output.replaceChildren();
      finish("");
      if (!answers) return;
      for (const { stage, answer } of answers) {
        const found = STAGES.find((candidate) => candidate.name === stage);
        if (found) showStage(found, answer);
      }
      progressLine.textContent = "Kept from an earlier run on this very source.";
    },
    stop() {
      searcher.stop();
      current += 1;
      const open = output.lastElementChild;
      if (open && open.childElementCount === 1) open.append(element("p", ENDS.interrupted));
      finish("Stopped.");
    },
  };
}
