// Plays the browser page in Debian's Chromium and holds it against the
// native runner: after each command of the demo's winning walkthrough the
// page's 80 x 25 grid must be the screen that `tamblewick --screen` prints
// for the same keys. Also: resuming after a reload, opening a dropped file,
// files that are no game or too large, the live region, the transcript,
// and a console free of errors.
//   node browser_test.mjs    (after scripts/web.sh and a native build)
// WEB_DIR, TAMBLEWICK and CHROMIUM override where the page, the native
// runner and the browser are.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const pageDir = process.env.WEB_DIR || join(root, "build-web");
const runner = process.env.TAMBLEWICK || join(root, "build", "tamblewick");
const gamesDir = join(root, "games");
const walkthrough = readFileSync(join(gamesDir, "demo", "win.keys"), "latin1")
  .split("\n")
  .slice(0, -1);
const demoBytes = readFileSync(join(gamesDir, "DEMO.QAV"));

// --- The native runner -------------------------------------------------------

function keysOf(commands) {
  return ["demo", ...commands].map((line) => line + "\n").join("");
}

function native(keys, args = ["--screen"], cwd = gamesDir) {
  const result = spawnSync(runner, args, { cwd, input: Buffer.from(keys, "latin1") });
  return { rows: result.stdout.toString("utf8").split("\n").slice(0, -1), code: result.status };
}

// The native run ends where its keys do, with "Runtime error 100" on the
// row below its cursor (the play area scrolling first when the cursor is on
// the last row); the page waits there instead. Returns what the page must
// show for it to be that screen.
function pageRowsFor(nativeRows, pageCursorRow) {
  const error = nativeRows.findIndex((row) => row.startsWith("Runtime error 100 at"));
  if (error < 0) return nativeRows;
  const rows = [...nativeRows];
  if (pageCursorRow === 25) {
    rows.splice(1, 0, null); // the row that scrolled away: anything
    rows.pop();
  } else {
    rows[error] = "";
  }
  return rows;
}

// --- The page ----------------------------------------------------------------

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".QAV": "application/octet-stream",
};

function serve(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(folder, path.endsWith("/") ? path + "index.html" : path);
    if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": MIME[extname(file)] || "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  } catch {
    return "/usr/bin/chromium";
  }
}

async function screenOf(page) {
  return page.$$eval("#screen .row", (rows) => ({
    rows: rows.map((row) => row.textContent),
    cursorRow: rows.findIndex((row) => row.querySelector(".cursor")) + 1,
  }));
}

function trimmed(rows) {
  return rows.map((row) => row.replace(/ +$/, ""));
}

// Waits until the page shows the native screen for these keys.
async function expectScreen(page, keys, timeout = 5000) {
  const nativeRows = native(keys).rows;
  const deadline = Date.now() + timeout;
  let shown;
  for (;;) {
    shown = await screenOf(page);
    assert.ok(shown.rows.every((row) => row.length === 80), "every row has 80 characters");
    const wanted = pageRowsFor(nativeRows, shown.cursorRow);
    const rows = trimmed(shown.rows);
    if (wanted.every((row, i) => row === null || row === rows[i])) return;
    if (Date.now() > deadline) break;
    await page.waitForTimeout(20);
  }
  const rows = trimmed(shown.rows);
  const wanted = pageRowsFor(nativeRows, shown.cursorRow).map((row, i) => row ?? rows[i]);
  assert.deepEqual(rows, wanted, `the page's screen after keys ${JSON.stringify(keys)}`);
}

async function typeCommand(page, command) {
  await page.keyboard.type(command);
  await page.keyboard.press("Enter");
}

// Keys sent in one go, faster than the run takes them.
async function burst(page, text) {
  await page.evaluate((keys) => {
    for (const key of keys) {
      const name = key === "\n" ? "Enter" : key;
      document.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
    }
  }, text);
}

async function drop(page, name, bytes) {
  await page.evaluate(
    ({ name, bytes }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    { name, bytes: [...bytes] }
  );
}

// --- Tests -------------------------------------------------------------------

let server;
let browser;
let origin;
const problems = []; // console errors and warnings, uncaught exceptions
const figures = {};

async function openPage(search = "") {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(`${origin}/index.html${search}`);
  return page;
}

before(async () => {
  assert.ok(existsSync(join(pageDir, "index.html")), `no page in ${pageDir}: run scripts/web.sh`);
  assert.ok(existsSync(runner), `no native runner at ${runner}`);
  server = await serve(pageDir);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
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
});

after(async () => {
  await browser?.close();
  server?.close();
  if (Object.keys(figures).length > 0) console.log("figures:", JSON.stringify(figures));
});

describe("the demo's winning walkthrough", () => {
  let page;
  before(async () => {
    page = await openPage();
  });

  it("shows the banner as the native runner does", async () => {
    await expectScreen(page, "");
    figures.firstScreenMs = Math.round(
      await page.evaluate(() => performance.getEntriesByName("tamblewick-first-screen")[0].startTime)
    );
  });

  it("plays every command to the same screen", async () => {
    await typeCommand(page, "demo");
    await expectScreen(page, keysOf([]));
    // The first commands arrive at once and are queued in order.
    const queued = 6;
    await burst(page, keysOf(walkthrough.slice(0, queued)).slice("demo\n".length));
    await expectScreen(page, keysOf(walkthrough.slice(0, queued)));
    // One command as an on-screen keyboard types it: input, no keydown.
    await page.focus("#keys");
    await page.keyboard.insertText(walkthrough[queued]);
    await page.keyboard.press("Enter");
    await expectScreen(page, keysOf(walkthrough.slice(0, queued + 1)));
    for (let i = queued + 1; i < walkthrough.length; i += 1) {
      await typeCommand(page, walkthrough[i]);
      await expectScreen(page, keysOf(walkthrough.slice(0, i + 1)));
    }
    assert.equal(native(keysOf(walkthrough)).code, 0);
    assert.equal(await page.isVisible("#play-again"), true, "the run has ended");
    const turns = await page.evaluate(() =>
      performance.getEntriesByName("tamblewick-turn").map((entry) => entry.duration)
    );
    figures.turns = turns.length;
    figures.meanTurnMs = +(turns.reduce((a, b) => a + b, 0) / turns.length).toFixed(2);
    figures.slowestTurnMs = +Math.max(...turns).toFixed(2);
  });

  it("read the finished rows out as the native stream", async () => {
    const stream = native(keysOf(walkthrough), []).rows.filter((row) => row.trim() !== "");
    const spoken = await page.$$eval("#spoken p", (lines) => lines.map((line) => line.textContent));
    assert.ok(spoken.length > 20);
    assert.deepEqual(spoken, stream.slice(-spoken.length));
  });

  it("saves the transcript as --transcript writes it", async () => {
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    native(keysOf(walkthrough), ["--screen", "--transcript", join(folder, "native.txt")]);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-transcript")]);
    await download.saveAs(join(folder, "page.txt"));
    assert.equal(readFileSync(join(folder, "page.txt"), "utf8"), readFileSync(join(folder, "native.txt"), "utf8"));
  });

  it("plays again from the start", async () => {
    await page.click("#play-again");
    await expectScreen(page, keysOf([]));
  });
});

describe("keys", () => {
  it("edit and recall the line as in the terminal; shortcuts stay the browser's", async () => {
    const page = await openPage();
    await typeCommand(page, "demo");
    await page.keyboard.type("lkk");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Control+A");
    await typeCommand(page, "ook");
    await page.keyboard.type("xyz");
    await page.keyboard.press("Escape");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await expectScreen(page, keysOf(["look", "look"]));
  });
});

describe("coming back to a game", () => {
  let page;
  const played = walkthrough.slice(0, 9);
  before(async () => {
    page = await openPage();
    await typeCommand(page, "demo");
    for (const command of played) await typeCommand(page, command);
    await expectScreen(page, keysOf(played));
  });

  it("a reload replays the keys and goes on from there", async () => {
    await page.reload();
    await expectScreen(page, keysOf(played));
    assert.match(await page.textContent("#notice"), /Resumed/);
    await typeCommand(page, walkthrough[played.length]);
    await expectScreen(page, keysOf(walkthrough.slice(0, played.length + 1)));
  });

  it("keeps the keys as a key file that the runner plays to the same screen", async () => {
    await page.keyboard.press("ArrowUp"); // a recalled line is kept as ESC and the line
    await page.keyboard.press("Enter");
    const kept = await page.evaluate(() =>
      Object.keys(localStorage)
        .filter((name) => name.includes("keys."))
        .map((name) => localStorage.getItem(name))
        .join(""),
    );
    assert.ok(kept.startsWith(played[0] + "\r\n"), JSON.stringify(kept.slice(0, 40)));
    assert.ok(kept.includes("\x1b" + walkthrough[played.length] + "\r\n"));
    await expectScreen(page, "demo\n" + kept);
  });

  it("New game starts the game afresh, also after the next reload", async () => {
    await page.click("#new-game");
    await expectScreen(page, keysOf([]));
    await page.reload();
    await expectScreen(page, "");
  });
});

describe("opening game files", () => {
  let page;
  before(async () => {
    page = await openPage();
    await expectScreen(page, "");
  });

  it("loads a dropped game; dropped again mid-game, it goes on where it was", async () => {
    await drop(page, "Lighthouse.qav", demoBytes);
    await expectScreen(page, keysOf([]));
    await typeCommand(page, "look");
    await expectScreen(page, keysOf(["look"]));
    await drop(page, "lighthouse.QAV", demoBytes);
    await expectScreen(page, keysOf(["look"]));
    assert.match(await page.textContent("#notice"), /Resumed/);
  });

  it("shows the runner's error for a file that is no game, and plays again", async () => {
    // Text lines where the loader wants numbers.
    const notGame = Buffer.from("Buy milk and bread\r\n".repeat(40), "latin1");
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    writeFileSync(join(folder, "notes.QAV"), notGame);
    const expected = native("notes\n", ["--screen"], folder);
    assert.notEqual(expected.code, 0);
    await drop(page, "notes.qav", notGame);
    await page.waitForSelector("#play-again", { state: "visible" });
    assert.deepEqual(trimmed((await screenOf(page)).rows), expected.rows);
    assert.match(await page.textContent("#notice"), /Runtime error/);
    await page.click("#play-again");
    await expectScreen(page, "");
  });

  it("refuses a file too large to be a game without reading it", async () => {
    const before = (await screenOf(page)).rows;
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(3 * 1024 * 1024)], "huge.qav"));
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => /not opened/.test(document.getElementById("notice").textContent));
    assert.deepEqual((await screenOf(page)).rows, before);
  });

  it("loads index.html?game=PATH from the same site", async () => {
    const other = await openPage("?game=games/DEMO.QAV");
    await expectScreen(other, keysOf([]));
  });
});

describe("the page as a whole", () => {
  it("logged no errors or warnings", () => {
    assert.deepEqual(problems, []);
  });

  it("is small", () => {
    const files = ["index.html", "style.css", "tamblewick.js", "tamblewick.wasm", "cp437.woff2", "games/DEMO.QAV"];
    const size = files.reduce((sum, file) => sum + statSync(join(pageDir, file)).size, 0);
    figures.pageBytes = size;
    assert.ok(size < 400 * 1024, `the page is ${size} bytes`);
  });
});
