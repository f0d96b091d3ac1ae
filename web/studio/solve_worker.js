// The studio's searches and test runs: the engine on one thread, away from
// the page, so that typing goes on while it runs. The page ends a search by
// ending this Worker. Each message is one search:
//   { id, kind: "prove", source, fileName }
//     (one proof of every state: every stage of Prove, the chart, the threads)
//   { id, kind: "tests", game (the game file's bytes), text, bless, only }
// answered by { id, progress } ... then { id, answer }.
importScripts("tamblewick-studio-search.js");

const ready = createStudioSearch();
const GAME_PATH = "/SEARCH.QAV";

onmessage = async (event) => {
  const engine = await ready;
  const { id, kind, source, fileName, game, text, bless, only } = event.data;
  engine.onProgress = (depth, states, seconds) => postMessage({ id, progress: { depth, states, seconds } });
  if (game) engine.FS.writeFile(GAME_PATH, game);
  const texts = [source ?? text ?? "", GAME_PATH, fileName ?? ""].map((text) => engine.allocateUTF8(text));
  const started = performance.now();
  const searches = {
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
