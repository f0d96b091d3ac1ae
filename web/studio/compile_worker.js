// The first compile of a page's load, away from the page: the page's own
// engine in a Worker, so that its first run (the slowest, before the
// engine's code is warm) never holds the page. Each message is
//   { source, fileName }
// answered by { answer (that of studio_compile), game (the game file's bytes, or null) }.
importScripts("tamblewick-studio.js");

const GAME_PATH = "/studio/GAME.QAV";
const ready = createStudioEngine().then((engine) => {
  engine.FS.mkdir("/studio");
  return engine;
});

onmessage = async ({ data: { source, fileName } }) => {
  const engine = await ready;
  const texts = [source, GAME_PATH, fileName].map((text) => engine.allocateUTF8(text));
  const answer = JSON.parse(engine.UTF8ToString(engine._studio_compile(...texts)));
  texts.forEach((pointer) => engine._free(pointer));
  const game = answer.game ? engine.FS.readFile(GAME_PATH) : null;
  postMessage({ answer, game }, game ? [game.buffer] : []);
};
