// The studio's engine (src/studio, compiled to WebAssembly): compile and
// check, decompile, the starter game and play, run in the page; the
// searches and the test threads run in a Worker (solve_worker.js) on a
// module of its own, tamblewick-studio-search.

export const GAME_PATH = "/studio/GAME.QAV"; // the last game compiled without source errors
export const PLAY_PATH = "/studio/PLAY.QAV"; // the game the play pane runs
export const ROWS = 25;
export const COLUMNS = 80;

// The engine's script, which defines createStudioEngine: loaded once the
// page has been painted, so that it never competes with the editor's.
function engineScript() {
  if (globalThis.createStudioEngine) return Promise.resolve();
  const script = document.createElement("script");
  script.src = "tamblewick-studio.js";
  return new Promise((resolve, reject) => {
    script.addEventListener("load", resolve);
    script.addEventListener("error", () => reject(new Error("the engine could not be loaded")));
    document.head.append(script);
  });
}

// The first compile, in a Worker of its own (compile_worker.js), which ends
// once it has answered: { answer, game } as the engine's compile gives them.
export function compileOffThePage(source, fileName) {
  const worker = new Worker("compile_worker.js");
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
      worker.terminate();
      resolve(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message || "the engine could not be loaded"));
    };
    worker.postMessage({ source, fileName });
  });
}

// The engine, from its WebAssembly `compiled` already when given.
export async function loadEngine(compiled = null) {
  await engineScript();
  const settings = compiled
    ? {
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
          return {};
        },
      }
    : {};
  const module = await globalThis.createStudioEngine(settings);
  module.FS.mkdir("/studio");
  return makeEngine(module);
}

function makeEngine(module) {
  // Calls a function of the engine with texts, and reads its JSON answer.
  function call(name, texts, numbers = []) {
    const pointers = texts.map((text) => module.allocateUTF8(text));
    try {
      return JSON.parse(module.UTF8ToString(module["_" + name](...pointers, ...numbers)));
    } finally {
      pointers.forEach((pointer) => module._free(pointer));
    }
  }
  function readGame(path = GAME_PATH) {
    try {
      return module.FS.readFile(path);
    } catch {
      return null;
    }
  }
  return {
    // `fileName` titles the map, as the game file's name titles the command's.
    compile: (source, fileName) => call("studio_compile", [source, GAME_PATH, fileName]),
    readGame,
    // Keeps a game compiled elsewhere as the last game compiled.
    placeGame: (bytes) => module.FS.writeFile(GAME_PATH, bytes),
    // Copies the last game compiled to where the play pane runs it.
    takeForPlay() {
      const bytes = readGame();
      if (bytes) module.FS.writeFile(PLAY_PATH, bytes);
      return bytes !== null;
    },
    // The starter game of `tamblewick new NAME.toml`.
    newGame: (name) => call("studio_new_game", [name]).source,
    decompile(bytes, fileName) {
      const path = "/studio/OPENED.QAV";
      module.FS.writeFile(path, bytes);
      try {
        return call("studio_decompile", [path, fileName]);
      } finally {
        module.FS.unlink(path);
      }
    },
    // A text as the runner lays it on its 80-column screen: { rows, cut }.
    preview(text) {
      const points = Array.from(text, (character) => character.codePointAt(0));
      const at = module._malloc(Math.max(1, points.length) * 4);
      module.HEAP32.set(points, at >> 2);
      try {
        return JSON.parse(module.UTF8ToString(module._studio_preview(at, points.length)));
      } finally {
        module._free(at);
      }
    },
    // Plays the play pane's game from its start with these keys; the
    // screen as they leave it.
    play(keys) {
      const at = module._malloc(Math.max(1, keys.length) * 4);
      module.HEAP32.set(keys, at >> 2);
      const path = module.allocateUTF8(PLAY_PATH);
      try {
        const run = JSON.parse(module.UTF8ToString(module._studio_play(path, at, keys.length)));
        const glyphsAt = module._studio_screen_glyphs() >> 1;
        const coloursAt = module._studio_screen_colours();
        run.glyphs = module.HEAPU16.slice(glyphsAt, glyphsAt + ROWS * COLUMNS);
        run.colours = module.HEAPU8.slice(coloursAt, coloursAt + ROWS * COLUMNS);
        return run;
      } finally {
        module._free(path);
        module._free(at);
      }
    },
  };
}
