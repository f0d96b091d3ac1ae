// What the browser tests share: the built pages served on loopback as a
// static host serves them (compressed), and Debian's Chromium to play them.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { gzipSync } from "node:zlib";
import { chromium } from "playwright-core";

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".QAV": "application/octet-stream",
  ".json": "application/json",
};

// A file as it is served: gzip at its best, the font as it stands.
export function gzipped(file) {
  return extname(file) === ".woff2" ? readFileSync(file) : gzipSync(readFileSync(file), { level: 9 });
}

// Serves the folder on a free port of 127.0.0.1; resolves to the server.
export function serve(folder) {
  const server = createServer((request, response) => {
    let path;
    try {
      path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = join(folder, path.endsWith("/") ? path + "index.html" : path);
    if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const headers = { "Content-Type": MIME[extname(file)] || "application/octet-stream" };
    if (extname(file) !== ".woff2") headers["Content-Encoding"] = "gzip";
    response.writeHead(200, headers).end(gzipped(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The chromium on the PATH (or $CHROMIUM): never a browser of Playwright's own.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  } catch {
    return "/usr/bin/chromium";
  }
}

// Headless, without the background connections a closed network refuses.
export function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}
