// The studio's searches and test runs: the engine on one thread, away from
// the page, so that typing goes on while it runs. The page ends a search by
// ending this Worker. Each message is one search:
//   { id, kind: "solve", source, fullScore, deadEnds }
//   { id, kind: "generate" | "deep", source }
//   { id, kind: "chart" | "prove", source, fileName }
//   { id, kind: "tests", game (the game file's bytes), text, bless, only }
// answered by { id, progress } ... then { id, answer }.
importScripts("tamblewick-studio-search.js");

const ready = createStudioSearch();
const GAME_PATH = "/SEARCH.QAV";

onmessage = async (event) => {
  const engine = await ready;
  const { id, kind, source, fullScore, deadEnds, fileName, game, text, bless, only } = event.data;
  engine.onProgress = (depth, states, seconds) => postMessage({ id, progress: { depth, states, seconds } });
  if (game) engine.FS.writeFile(GAME_PATH, game);
  const texts = [source ?? text ?? "", GAME_PATH, fileName ?? ""].map((text) => engine.allocateUTF8(text));
  const started = performance.now();
  const searches = {
    solve: () => engine._studio_solve(texts[0], texts[1], fullScore ? 1 : 0, deadEnds ? 1 : 0),
    generate: () => engine._studio_generate(texts[0], texts[1]),
    deep: () => engine._studio_deep_check(texts[0], texts[1]),
    chart: () => engine._studio_chart(texts[0], texts[1], texts[2]),
    prove: () => engine._studio_prove(texts[0], texts[1], texts[2]),
    tests: () => engine._studio_tests(texts[0], texts[1], bless ? 1 : 0, only ?? -1),
  };
  let answer;
  try {
    answer = JSON.parse(engine.UTF8ToString(searches[kind]()));
  } catch (error) {
    // Out of memory, mostly: said, never a silent stop.
    answer = { error: `the engine stopped: ${error.message ?? error}` };
  }
  texts.forEach((pointer) => engine._free(pointer));
  answer.milliseconds = performance.now() - started;
  postMessage({ id, answer });
};
