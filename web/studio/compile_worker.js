// The first compile of a page's load, away from the page: the page's own
// engine in a Worker, so that its first run (the slowest, before the
// engine's code is warm) never holds the page. Each message is
//   { source, fileName }
// answered by { answer (that of studio_compile), game (the game file's
// bytes, or null), module (the engine's compiled WebAssembly, which the
// page instantiates in its turn, neither fetched nor compiled again) }.
importScripts("tamblewick-studio.js");

const GAME_PATH = "/studio/GAME.QAV";
// Compiled as it arrives, where the host names its type right.
const compiled = fetch("tamblewick-studio.wasm", { credentials: "same-origin" }).then((response) => {
  if (!response.ok) throw new Error(`tamblewick-studio.wasm: ${response.status}`);
  if (response.headers.get("Content-Type") === "application/wasm") return WebAssembly.compileStreaming(response);
  return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
});
const ready = compiled
  .then((module) =>
    createStudioEngine({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
    }),
  )
  .then((engine) => {
    engine.FS.mkdir("/studio");
    return engine;
  });

onmessage = async ({ data: { source, fileName } }) => {
  const engine = await ready;
  const texts = [source, GAME_PATH, fileName].map((text) => engine.allocateUTF8(text));
  const answer = JSON.parse(engine.UTF8ToString(engine._studio_compile(...texts)));
  texts.forEach((pointer) => engine._free(pointer));
  const game = answer.game ? engine.FS.readFile(GAME_PATH) : null;
  postMessage({ answer, game, module: await compiled }, game ? [game.buffer] : []);
};
