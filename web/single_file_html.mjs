// The single-file page's HTML made from the installed page's files, with
// no file access of its own: single_file.mjs reads the files in Node, the
// studio's Release fetches them in the browser.

// Inline script text must not close its <script> element early.
function scriptText(text) {
  return text.replace(/<\/(script)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");
}

// page: { indexHtml, style, script (texts), fontBase64, wasmBase64 }
// games: [{ file: "DEMO.QAV", title: "Gull Rock Light", data: base64 }]
// options.start: the file of the game the page starts with, if any.
export function singleFileHtml(page, games, options = {}) {
  const style = page.style.replace('url("cp437.woff2")', `url("data:font/woff2;base64,${page.fontBase64}")`);
  const inline = { wasm: page.wasmBase64, games, ...(options.start ? { start: options.start } : {}) };
  const script = `var TAMBLEWICK_INLINE = ${JSON.stringify(inline)};\n` + page.script;
  let html = page.indexHtml;
  const replace = (pattern, text) => {
    if (!pattern.test(html)) throw new Error(`index.html has no ${pattern}`);
    html = html.replace(pattern, () => text);
  };
  replace(/<link rel="preload"[^>]*>\n?/g, "");
  replace(/<link rel="stylesheet" href="style.css">/, `<style>\n${style}</style>`);
  replace(/<script src="tamblewick.js"[^>]*><\/script>/, `<script>\n${scriptText(script)}</script>`);
  return html;
}
