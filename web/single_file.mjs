// Writes the page as one HTML file that plays from file:// or any static
// host: the stylesheet with the font, the script, the WebAssembly module
// and the games, all inlined.
//   node single_file.mjs PAGE_DIR OUT.html [GAME.QAV[=TITLE] ...]
// PAGE_DIR is an installed page (build-web/). Without games, the page's
// own (PAGE_DIR/games/index.json) go in; with them, only those. Other
// pages call buildSingleFile() with games of their own.
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { singleFileHtml } from "./single_file_html.mjs";

// games: [{ file: "DEMO.QAV", title: "Gull Rock Light", bytes: Uint8Array }], each
// perhaps with its line for the Games list and `newcomer: true` for the one
// to start with.
export function buildSingleFile(pageDir, games) {
  const read = (name) => readFileSync(join(pageDir, name));
  const page = {
    indexHtml: read("index.html").toString("utf8"),
    style: read("style.css").toString("utf8"),
    script: read("tamblewick.js").toString("utf8"),
    fontBase64: read("cp437.woff2").toString("base64"),
    wasmBase64: read("tamblewick.wasm").toString("base64"),
  };
  const inlined = games.map(({ bytes, ...game }) => ({ ...game, data: Buffer.from(bytes).toString("base64") }));
  return singleFileHtml(page, inlined);
}

export function shippedGames(pageDir) {
  const list = JSON.parse(readFileSync(join(pageDir, "games", "index.json"), "utf8"));
  return list.map((game) => ({ ...game, bytes: readFileSync(join(pageDir, "games", game.file)) }));
}

function gameArgument(argument) {
  const [path, title] = argument.split(/=(.*)/s);
  const file = basename(path);
  return { file, title: title || file.replace(/\.qav$/i, ""), bytes: readFileSync(path) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [pageDir, out, ...gameArguments] = process.argv.slice(2);
  if (!pageDir || !out) {
    console.error("usage: node single_file.mjs PAGE_DIR OUT.html [GAME.QAV[=TITLE] ...]");
    process.exit(2);
  }
  try {
    const games = gameArguments.length > 0 ? gameArguments.map(gameArgument) : shippedGames(pageDir);
    const html = buildSingleFile(pageDir, games);
    // Replaced only once the new file is complete.
    writeFileSync(out + ".part", html);
    renameSync(out + ".part", out);
    console.log(`single_file.mjs: ${out} (${html.length} bytes, ${games.length} games)`);
  } catch (error) {
    console.error(`single_file.mjs: ${error.message}`);
    process.exit(1);
  }
}
