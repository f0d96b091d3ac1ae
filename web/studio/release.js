// Release: the player's page as one HTML file with this game inside, made
// from the player's page as this site serves it, as `web.sh --single-file`
// makes it from the installed page.
import { singleFileHtml } from "../single_file_html.mjs";

function base64(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

async function fetched(name, kind) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name} cannot be fetched (${response.status})`);
  return kind === "text" ? response.text() : new Uint8Array(await response.arrayBuffer());
}

// The page's HTML with one game, `file` (its name, titled `title`) holding
// `bytes`, which the page starts at once; its Studio link leads to the
// studio that made it, with the game's source when `studioLink` holds it.
export async function releasePage({ file, title, bytes, studioLink }) {
  const [indexHtml, style, script, font, wasm] = await Promise.all([
    fetched("index.html", "text"),
    fetched("style.css", "text"),
    fetched("tamblewick.js", "text"),
    fetched("cp437.woff2"),
    fetched("tamblewick.wasm"),
  ]);
  const studio = studioLink ?? new URL("studio.html", location.href).href;
  const page = indexHtml.replace(/href="studio\.html"/g, () => `href="${studio.replaceAll("&", "&amp;").replaceAll('"', "&quot;")}"`);
  return singleFileHtml(
    { indexHtml: page, style, script, fontBase64: base64(font), wasmBase64: base64(wasm) },
    [{ file, title, data: base64(bytes) }],
    { start: file },
  );
}
