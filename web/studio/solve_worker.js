// The studio's searches: the engine's solver on one thread, away from the
// page, so that typing goes on while it runs. The page ends a search by
// ending this Worker. Each message is one search:
//   { id, kind: "solve", source, fullScore, deadEnds }
//   { id, kind: "generate" | "deep", source }
//   { id, kind: "chart", source, fileName }
// answered by { id, progress } ... then { id, answer }.
importScripts("tamblewick-studio-search.js");

const ready = createStudioSearch();

onmessage = async (event) => {
  const engine = await ready;
  const { id, kind, source, fullScore, deadEnds, fileName } = event.data;
  engine.onProgress = (depth, states, seconds) => postMessage({ id, progress: { depth, states, seconds } });
  const texts = [source, "/SEARCH.QAV", fileName ?? ""].map((text) => engine.allocateUTF8(text));
  const started = performance.now();
  const searches = {
    solve: () => engine._studio_solve(texts[0], texts[1], fullScore ? 1 : 0, deadEnds ? 1 : 0),
    generate: () => engine._studio_generate(texts[0], texts[1]),
    deep: () => engine._studio_deep_check(texts[0], texts[1]),
    chart: () => engine._studio_chart(texts[0], texts[1], texts[2]),
  };
  const answered = searches[kind]();
  const answer = JSON.parse(engine.UTF8ToString(answered));
  texts.forEach((pointer) => engine._free(pointer));
  answer.milliseconds = performance.now() - started;
  postMessage({ id, answer });
};
