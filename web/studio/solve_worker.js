// The studio's solver: the engine's search on one thread, away from the
// page, so that typing goes on while it runs. The page ends a search by
// ending this Worker. Each message is one search:
//   { id, source, fullScore, deadEnds } -> { id, progress } ... then { id, answer }
importScripts("tamblewick-studio.js");

const ready = createStudioEngine();

onmessage = async (event) => {
  const engine = await ready;
  const { id, source, fullScore, deadEnds } = event.data;
  engine.onProgress = (depth, states, seconds) => postMessage({ id, progress: { depth, states, seconds } });
  const texts = [source, "/SOLVE.QAV"].map((text) => engine.allocateUTF8(text));
  const started = performance.now();
  const answer = JSON.parse(
    engine.UTF8ToString(engine._studio_solve(texts[0], texts[1], fullScore ? 1 : 0, deadEnds ? 1 : 0)),
  );
  texts.forEach((pointer) => engine._free(pointer));
  answer.milliseconds = performance.now() - started;
  postMessage({ id, answer });
};
