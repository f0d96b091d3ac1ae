// Plays the browser page in Debian's Chromium and holds it against the
// native runner: after each command of the demo's winning walkthrough the
// page's 80 x 25 grid must be the screen that `tamblewick --screen` prints
// for the same keys, and every game shipped with the page wins with its
// walkthrough. Also: the scrollback and the reading view on a phone, text
// size and zoom, first contact (hints, mistyped names, files that are no
// game), progress kept safely (New game asks, the ending stays, blocked
// storage, a second tab, saves as key files), the live region, the single
// file from file://, axe-core in each state, and a console free of errors.
// It prints the budgets' figures: the page's compressed size, the time to
// the first screen (unthrottled and on a slow 4G profile) and per turn.
//   node browser_test.mjs    (after scripts/web.sh and a native build)
// WEB_DIR, TAMBLEWICK and CHROMIUM override where the page, the native
// runner and the browser are.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipped, launchChromium, serve } from "./test_browser.mjs";
import { buildSingleFile, shippedGames } from "./single_file.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const pageDir = process.env.WEB_DIR || join(root, "build-web");
const runner = process.env.TAMBLEWICK || join(root, "build", "tamblewick");
const gamesDir = join(root, "games");
const walkthrough = keyLines(readFileSync(join(gamesDir, "demo", "win.keys"), "latin1"));
const demoBytes = readFileSync(join(gamesDir, "DEMO.QAV"));
const axeScript = join(dirname(fileURLToPath(import.meta.url)), "node_modules", "axe-core", "axe.min.js");

function keyLines(text) {
  return text.split(/\r?\n/).slice(0, -1);
}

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
  const error = nativeRows.findIndex((row) => row !== null && row.startsWith("Runtime error 100 at"));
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

const PRESS_ANY_KEY = "Press any key...";

async function screenOf(page) {
  return page.$$eval("#screen .row", (rows) => ({
    rows: rows.map((row) => row.textContent),
    cursorRow: rows.findIndex((row) => row.querySelector(".cursor")) + 1,
  }));
}

function trimmed(rows) {
  return rows.map((row) => row.replace(/ +$/, ""));
}

// Waits until the page shows the native screen for these keys. Once a won
// game's closing key is pressed, the page takes its request away (the
// native run shows it either way): that row may be blank.
async function expectScreen(page, keys, cwd = gamesDir, timeout = 5000) {
  const run = native(keys, ["--screen"], cwd);
  const nativeRows = run.code === 0 ? run.rows.map((row) => (row === PRESS_ANY_KEY ? null : row)) : run.rows;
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

// Waits for the notice to match.
async function noticeMatches(page, pattern) {
  await page.waitForFunction(
    (source) => new RegExp(source).test(document.getElementById("notice").textContent),
    pattern.source,
  );
  return page.textContent("#notice");
}

async function answer(page, choice) {
  await page.waitForSelector("#question[open]");
  const text = await page.textContent("#question-text");
  await page.click(choice === "yes" ? "#question-yes" : "#question button[value=no]");
  return text;
}

async function noViolations(page, state) {
  if (!(await page.evaluate(() => typeof axe !== "undefined"))) await page.addScriptTag({ path: axeScript });
  const result = await page.evaluate(() => axe.run(document));
  const violations = result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`);
  assert.deepEqual(violations, [], `axe-core in the ${state} state`);
}

// The device pixels of the text a player reads in the view shown.
async function textPixels(page) {
  return page.evaluate(() => {
    const reading = !document.getElementById("reading").hidden;
    const element = reading ? document.querySelector("#read-live p") : document.getElementById("screen");
    return parseFloat(getComputedStyle(element).fontSize) * window.devicePixelRatio;
  });
}

// Every shipped game (games/index.json of the page) with the key files
// beside its source that win it: the run ends well with full score.
function winningWalkthroughs() {
  return shippedGames(pageDir).map((game) => {
    const folder = join(gamesDir, game.file.replace(/\.QAV$/i, "").toLowerCase());
    const keyFiles = existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith(".keys")) : [];
    const wins = keyFiles.filter((name) => {
      const keys = readFileSync(join(folder, name), "latin1");
      const run = spawnSync(runner, ["--screen", game.file], { cwd: gamesDir, input: Buffer.from(keys, "latin1") });
      const score = /Score: (-?\d+) out of (-?\d+)/.exec(run.stdout.toString("utf8").split("\n")[0]);
      return run.status === 0 && score !== null && score[1] === score[2];
    });
    const name = wins.includes("win.keys") ? "win.keys" : wins[0];
    return { ...game, keys: name && keyLines(readFileSync(join(folder, name), "latin1")) };
  });
}

// The commands of a game's win.keys, beside its source.
function winKeys(game) {
  return keyLines(readFileSync(join(gamesDir, game, "win.keys"), "latin1"));
}

// WCAG's contrast ratio of two CSS colours "rgb(r, g, b)".
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// --- Tests -------------------------------------------------------------------

let server;
let browser;
let origin;
const problems = []; // console errors and warnings, uncaught exceptions
const figures = {};

function watch(page) {
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") problems.push(`${page.url()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`${page.url()}: ${error}`));
}

// A page whose console is watched, unless the test provokes failures.
async function openPage(search = "", options = {}, watched = true) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  if (watched) watch(page);
  await page.goto(`${origin}/index.html${search}`);
  return page;
}

before(async () => {
  assert.ok(existsSync(join(pageDir, "index.html")), `no page in ${pageDir}: run scripts/web.sh`);
  assert.ok(existsSync(runner), `no native runner at ${runner}`);
  server = await serve(pageDir);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (Object.keys(figures).length > 0) console.log("figures:", JSON.stringify(figures));
  // The budgets: measured here, not asserted (but the size), since times
  // depend on the machine.
  const budgets = [
    ["served size, KB", figures.servedBytes / 1024, 120],
    ["first screen, ms", figures.firstScreenMs, 250],
    ["first screen on slow 4G, ms", figures.slow4gFirstScreenMs, 1500],
    ["mean turn, ms", figures.meanTurnMs, 5],
  ];
  for (const [name, value, budget] of budgets) {
    if (value === undefined || Number.isNaN(value)) continue;
    console.log(`budget: ${name}: ${+value.toFixed(2)} of ${budget}${value > budget ? " (over)" : ""}`);
  }
});

describe("the demo's winning walkthrough", () => {
  let page;
  before(async () => {
    page = await openPage();
  });

  it("shows the banner as the native runner does, with a hint and the games", async () => {
    await expectScreen(page, "");
    assert.match(await page.textContent("#hint"), /Type marigold and press Enter to play Marigold/);
    assert.equal(await page.isVisible("#loading"), false);
    await noViolations(page, "banner");
  });

  it("plays every command to the same screen", async () => {
    await typeCommand(page, "demo");
    await expectScreen(page, keysOf([]));
    // The first commands arrive at once and are queued in order.
    const queued = 6;
    await burst(page, keysOf(walkthrough.slice(0, queued)).slice("demo\n".length));
    await expectScreen(page, keysOf(walkthrough.slice(0, queued)));
    await noViolations(page, "play");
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

  it("keeps the ending on screen when keys follow the win, without its request for a key", async () => {
    const ending = (await screenOf(page)).rows;
    assert.ok(ending.every((row) => !row.startsWith(PRESS_ANY_KEY)), "the key was pressed");
    await typeCommand(page, "look");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(100);
    assert.deepEqual((await screenOf(page)).rows, ending);
    assert.match(await page.textContent("#notice"), /The game is over/);
    await noViolations(page, "ending");
  });

  it("read each turn's new text out, without the echo, the padding or the moves", async () => {
    const stream = native(keysOf(walkthrough), []).rows;
    const spoken = await page.$$eval("#spoken p", (lines) => lines.map((line) => line.textContent));
    const said = spoken.join(" ");
    assert.ok(spoken.length > 20);
    assert.equal(await page.getAttribute("#spoken", "role"), "log");
    assert.doesNotMatch(said, /  |>> |No\. of moves/);
    // The text of the last turns, row by row in order.
    const told = stream.slice(-15).filter((row) => row.trim() !== "" && !row.startsWith(">> ") && !/Score:/.test(row));
    let at = 0;
    for (const row of told) {
      at = said.indexOf(row.trim(), at);
      assert.ok(at >= 0, `${JSON.stringify(row)} was read out`);
    }
    assert.match(said, /Lamp Room\. Score 45 out of 45\./);
  });

  it("saves the transcript as --transcript writes it, the ending included", async () => {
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

describe("every shipped game", () => {
  for (const game of winningWalkthroughs()) {
    it(`${game.title} (${game.file}) wins with its walkthrough in the page`, async () => {
      assert.ok(game.keys, `no key file beside ${game.file}'s source wins it`);
      const page = await openPage();
      await page.click("#games summary");
      await page.click(`#games-list button[data-game="${game.file.replace(/\.QAV$/i, "")}"]`);
      const name = game.file.replace(/\.QAV$/i, "");
      await burst(page, game.keys.map((line) => line + "\n").join(""));
      await page.keyboard.press("Enter"); // the key the ending waits for
      await noticeMatches(page, /The game is over/);
      const keys = [name, ...game.keys].map((line) => line + "\n").join("");
      await expectScreen(page, keys);
      await page.context().close();
    });
  }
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

  it("pastes after text was selected, and copies rows without their padding", async () => {
    const page = await openPage();
    await typeCommand(page, "demo");
    await expectScreen(page, keysOf([])); // a row redrawn would lose the selection
    await page.evaluate(() => {
      const range = document.createRange();
      const row = [...document.querySelectorAll("#screen .row")].find(
        (element) => element.textContent.trim() !== "" && element.getClientRects().length > 0,
      );
      range.selectNodeContents(row);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      document.body.focus();
    });
    const copied = await page.evaluate(() => {
      const data = new DataTransfer();
      document.dispatchEvent(new ClipboardEvent("copy", { clipboardData: data, bubbles: true, cancelable: true }));
      return data.getData("text/plain");
    });
    assert.ok(copied.length > 0 && copied === copied.trimEnd(), JSON.stringify(copied));
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "look\r\nn\n");
      document.body.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await expectScreen(page, keysOf(["look", "n"]));
  });
});

describe("forced colours", () => {
  it("show the cursor as a highlighted cell", async () => {
    const page = await openPage("", { forcedColors: "active" });
    await page.waitForSelector("#screen .cursor");
    const [cursor, row] = await page.$eval("#screen .cursor", (cell) => [
      getComputedStyle(cell).backgroundColor,
      getComputedStyle(cell.parentElement.firstElementChild).backgroundColor,
    ]);
    assert.notEqual(cursor, row);
    assert.notEqual(cursor, "rgba(0, 0, 0, 0)");
  });
});

describe("colours", () => {
  it("give every status bar colour's text 4.5:1 or more, on the screen and in the reading view", async () => {
    const page = await openPage();
    await expectScreen(page, "");
    const pairs = await page.evaluate(() => {
      const found = [];
      for (const [holder, tag] of [[document.getElementById("screen"), "span"], [document.getElementById("reading"), "p"]]) {
        for (let colour = 1; colour < 16; colour += 1) {
          if (colour === 8) continue; // black: no status bar has it
          const cell = document.createElement(tag);
          cell.className = "c" + colour;
          cell.textContent = "Score";
          holder.append(cell);
          const style = getComputedStyle(cell);
          found.push({ where: holder.id, colour, text: style.color, background: style.backgroundColor });
          cell.remove();
        }
      }
      return found;
    });
    for (const pair of pairs) {
      const ratio = contrast(pair.text, pair.background);
      assert.ok(ratio >= 4.5, `${pair.where}: colour ${pair.colour}: ${pair.text} on ${pair.background} is ${ratio.toFixed(2)}:1`);
    }
    // Marigold's green bar as it is drawn.
    await typeCommand(page, "marigold");
    await page.waitForFunction(() => /Score: 0 out of 18/.test(document.getElementById("screen").textContent));
    const bar = await page.$eval("#status-row span", (cell) => [getComputedStyle(cell).color, getComputedStyle(cell).backgroundColor]);
    assert.ok(contrast(...bar) >= 4.5, JSON.stringify(bar));
  });
});

describe("a phone's toolbar", () => {
  it("shows every control within the width, with words of 16 px or more", async () => {
    const page = await openPage("", { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    await page.waitForSelector("#reading:not([hidden]) .prompt");
    await page.evaluate(() => {
      document.getElementById("play-again").hidden = false; // as at the ending
      document.getElementById("notice").textContent = "A notice.";
    });
    const controls = await page.$$eval("header button, header select, header summary, header a, #hint, #notice", (elements) =>
      elements
        .filter((element) => element.getClientRects().length > 0)
        .map((element) => {
          const box = element.getBoundingClientRect();
          return { what: element.id || element.textContent.trim(), left: box.left, right: box.right, px: parseFloat(getComputedStyle(element).fontSize) };
        }),
    );
    assert.ok(controls.length >= 10, JSON.stringify(controls));
    for (const control of controls) {
      assert.ok(control.left >= 0 && control.right <= 390, `${control.what}: ${control.left} to ${control.right} of 390 px`);
      assert.ok(control.px >= 16, `${control.what}: ${control.px} px`);
    }
    // The game keeps most of the height.
    const stage = await page.$eval("#stage", (element) => element.getBoundingClientRect().height);
    assert.ok(stage > 844 * 0.55, `the game has ${stage} of 844 px`);
  });
});

describe("the scrollback, the reading view and text size", () => {
  it("keeps the intro above the screen after 40 commands, reached with PageUp", async () => {
    const page = await openPage();
    await typeCommand(page, "demo");
    const commands = Array(40).fill("look");
    await burst(page, commands.map((command) => command + "\n").join(""));
    await expectScreen(page, keysOf(commands));
    const intro = native(keysOf([]), []).rows.find((row) => row.startsWith("GULL ROCK LIGHT."));
    assert.ok((await page.textContent("#scrollback")).includes(intro));
    const bottom = await page.$eval("#log", (log) => log.scrollTop);
    await page.keyboard.press("PageUp");
    await page.waitForFunction((top) => document.getElementById("log").scrollTop < top, bottom);
    // Typing goes back to the live screen.
    await typeCommand(page, "look");
    await page.waitForFunction(() => {
      const log = document.getElementById("log");
      return log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
    });
  });

  it("opens a phone in the reading view: 16 px text or more, the prompt in sight", async () => {
    const page = await openPage("", { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    await page.waitForSelector("#reading:not([hidden]) .prompt");
    await noViolations(page, "reading view");
    await typeCommand(page, "demo");
    for (const command of walkthrough.slice(0, 5)) await typeCommand(page, command);
    await page.waitForFunction(() => /No\. of moves: 5/.test(document.getElementById("read-status").textContent));
    await page.waitForTimeout(100); // the scroll to the bottom waits for a frame
    assert.ok((await textPixels(page)) >= 16);
    const prompt = await page.$eval("#read-live .prompt", (line) => {
      const box = line.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, text: line.textContent };
    });
    assert.match(prompt.text, /^>> /);
    assert.ok(prompt.top >= 0 && prompt.bottom <= 844, JSON.stringify(prompt));
    // The rows are reflowed: a paragraph of the intro is one line.
    const intro = native(keysOf([]), []).rows.findIndex((row) => row.startsWith("GULL ROCK LIGHT."));
    const paragraph = native(keysOf([]), []).rows.slice(intro, intro + 3).join(" ");
    assert.ok((await page.textContent("#reading")).includes(paragraph));
    await noViolations(page, "reading view");
    await page.click("#view");
    await expectScreen(page, keysOf(walkthrough.slice(0, 5)));
    assert.equal(await page.isVisible("#screen"), true);
    // Back again, after more rows scrolled off meanwhile: each line once.
    for (const command of walkthrough.slice(5, 8)) await typeCommand(page, command);
    await expectScreen(page, keysOf(walkthrough.slice(0, 8)));
    const stream = native(keysOf(walkthrough.slice(0, 8)), []).rows;
    const shed = stream.filter((row) => row.startsWith("A dim shed")).length;
    assert.ok(shed > 0);
    // Back and forth with nothing new in between, too.
    for (const clicks of [1, 2]) {
      for (let i = 0; i < clicks; i += 1) await page.click("#view");
      const text = await page.textContent("#reading");
      assert.equal(text.split(paragraph).length, 2, "the intro is shown once");
      assert.equal(text.split("A dim shed").length - 1, shed, "each room's text as often as it was shown");
    }
  });

  it("joins a row back into its paragraph when its next word would have ended at column 80", async () => {
    const page = await openPage("", { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    await page.waitForSelector("#reading:not([hidden]) .prompt");
    await typeCommand(page, "marigold");
    // "... by the stove, twisting" is 76 characters: "her" would end at column 80.
    await page.waitForFunction(() => document.getElementById("reading").textContent.includes("twisting her apron"));
  });

  it("keeps the status bar at the top while scrolling back, never amid the rows that scrolled off", async () => {
    const page = await openPage();
    await typeCommand(page, "marigold");
    await burst(page, winKeys("marigold").map((command) => command + "\n").join(""));
    await noticeMatches(page, /The game is over/);
    const kept = await page.$$eval("#scrollback .row", (rows) => rows.map((row) => row.textContent));
    assert.ok(kept.length > 25, `${kept.length} rows kept`);
    assert.deepEqual(kept.filter((row) => /Score: .* No\. of moves:/.test(row)), []);
    const bar = native(["marigold", ...winKeys("marigold")].map((line) => line + "\n").join("")).rows[0].trimEnd();
    for (const at of [0, 0.5, 1]) {
      const top = await page.evaluate((at) => {
        const log = document.getElementById("log");
        log.scrollTop = at * (log.scrollHeight - log.clientHeight);
        const box = log.getBoundingClientRect();
        const row = document.elementFromPoint(box.left + box.width / 2, box.top + 2).closest(".row");
        return { id: row && row.id, text: row && row.textContent.trimEnd() };
      }, at);
      assert.deepEqual(top, { id: "status-row", text: bar }, `scrolled to ${at * 100} %`);
    }
  });

  it("shows text larger than 100 % in the reading view on a desktop, and the screen fitted when chosen", async () => {
    const page = await openPage("", { viewport: { width: 1280, height: 800 } });
    await expectScreen(page, "");
    const normal = await textPixels(page);
    for (const size of ["125", "150", "200", "300"]) {
      await page.selectOption("#size", size);
      assert.equal(await page.isVisible("#reading"), true, `${size} %: the reading view`);
      assert.ok((await textPixels(page)) >= normal * (Number(size) / 100) * 0.99, `${size} %: larger`);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${size} %: fits`);
    }
    await noticeMatches(page, /wider than the window/);
    await page.click("#view");
    await expectScreen(page, "");
    const screen = await page.$eval("#screen", (element) => element.getBoundingClientRect().right);
    assert.ok(screen <= 1280, `the screen ends at ${screen} px of 1280`);
  });

  it("makes the text larger with the size control (remembered) and with zoom", async () => {
    const page = await openPage("", { viewport: { width: 1280, height: 800 } });
    await expectScreen(page, "");
    const normal = await textPixels(page);
    await page.selectOption("#size", "150");
    assert.ok((await textPixels(page)) > normal * 1.4);
    await page.reload();
    await expectScreen(page, "");
    assert.ok((await textPixels(page)) > normal * 1.4, "the size is remembered");
    await page.selectOption("#size", "100");
    // Browser zoom to 200 %: half the CSS pixels, each two device pixels.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 640, height: 400, deviceScaleFactor: 2, mobile: false });
    await page.waitForFunction(() => window.devicePixelRatio === 2);
    await page.waitForTimeout(100);
    assert.ok((await textPixels(page)) > normal * 1.2, `${await textPixels(page)} against ${normal}`);
  });
});

describe("first contact", () => {
  it("recommends the newcomers' game, and lists each game with a line and its length", async () => {
    const page = await openPage();
    await expectScreen(page, "");
    assert.match(await page.textContent("#hint"), /New to text adventures\? Type marigold and press Enter to play Marigold, the one to start with/);
    await page.click("#games summary");
    const listed = await page.$$eval("#games-list button", (buttons) =>
      buttons.map((button) => ({ title: button.querySelector("strong").textContent, line: button.querySelector(".game-line").textContent })),
    );
    assert.deepEqual(listed.map((game) => game.title), ["Gull Rock Light", "Marigold", "The Wendle Clock"]);
    for (const game of listed) assert.match(game.line, /^[A-Z].*\. (Five|Ten) rooms, won in about \d+ commands\.$/, game.title);
    await noViolations(page, "games list");
  });

  it("opens the Games list with New game on the title screen", async () => {
    const page = await openPage();
    await expectScreen(page, "");
    await page.click("#new-game");
    await page.waitForSelector("#games[open]");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.game), "DEMO");
    await noticeMatches(page, /Pick a game to start/);
  });

  it("says a mistyped name in words with the names there are, and the next name typed plays", async () => {
    const page = await openPage();
    await typeCommand(page, "demoo");
    const stderr = spawnSync(runner, ["--screen"], { cwd: gamesDir, input: "demoo\n" }).stderr.toString("utf8");
    const words = stderr.split("\n").find((line) => line !== "" && !line.startsWith("Runtime error"));
    assert.match(words, /no such file/);
    const notice = await noticeMatches(page, /There is no game called demoo here/);
    assert.ok(notice.includes(`(${words}).`), `${JSON.stringify(notice)} says ${JSON.stringify(words)}`);
    assert.match(notice, /Type demo, marigold or wendle and press Enter, or pick one from Games\.$/);
    assert.equal(await page.isVisible("#play-again"), false, "no Play again: there was no game");
    await noViolations(page, "error");
    await typeCommand(page, "demo");
    await expectScreen(page, keysOf([]));
  });

  it("says every ?game= failure on the page", async () => {
    for (const [search, pattern] of [
      ["?game=games/50%25.QAV", /50%\.QAV could not be fetched: 40\d/],
      ["?game=http://example.com/x.QAV", /Only games from this site/],
      ["?game=../index.html", /outside this site's games folder/],
      ["?game=index.html", /outside this site's games folder/],
      ["?game=games/../tamblewick.wasm", /outside this site's games folder/],
    ]) {
      const page = await openPage(search, {}, false);
      await noticeMatches(page, pattern);
      await expectScreen(page, "");
      await page.context().close();
    }
  });

  it("asks before playing a ?game= file that does not look like a game, as Open does", async () => {
    const page = await openPage("?game=games/index.json");
    assert.match(await answer(page, "no"), /index\.json does not look like a game file: its lines do not end in CR LF/);
    await noticeMatches(page, /index\.json was not opened/);
    await expectScreen(page, "");
  });

  it("says when the engine cannot be fetched", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route("**/tamblewick.wasm", (route) => route.abort());
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => /could not be loaded/.test(document.getElementById("loading").textContent));
    assert.equal(await page.isVisible("#loading"), true);
    await context.close();
  });
});

describe("progress kept safely", () => {
  it("asks before New game throws a game away", async () => {
    const page = await openPage();
    await typeCommand(page, "demo");
    await typeCommand(page, "look");
    await expectScreen(page, keysOf(["look"]));
    await page.click("#new-game");
    assert.match(await answer(page, "no"), /Start demo again from the beginning/);
    await typeCommand(page, "n");
    await expectScreen(page, keysOf(["look", "n"]));
    await page.click("#new-game");
    await answer(page, "yes");
    await expectScreen(page, keysOf([]));
  });

  it("says so when the browser's storage is blocked, and plays on", async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      Object.defineProperty(window, "localStorage", {
        get() {
          throw new DOMException("blocked", "SecurityError");
        },
      });
    });
    const page = await context.newPage();
    watch(page);
    await page.goto(`${origin}/index.html`);
    await typeCommand(page, "demo");
    await typeCommand(page, "look");
    await noticeMatches(page, /does not let the page keep your progress/);
    await expectScreen(page, keysOf(["look"]));
    await context.close();
  });

  it("tells a second tab of the game that it is open elsewhere; the first tab's save stays", async () => {
    const first = await openPage();
    await typeCommand(first, "demo");
    await typeCommand(first, "n");
    await expectScreen(first, keysOf(["n"]));
    const second = await first.context().newPage();
    watch(second);
    await second.goto(`${origin}/index.html`);
    await expectScreen(second, keysOf(["n"]));
    await noticeMatches(second, /open in another tab/);
    await typeCommand(second, "look");
    await expectScreen(second, keysOf(["n", "look"]));
    await first.reload();
    await expectScreen(first, keysOf(["n"]));
  });

  it("downloads a save that the terminal replays, and loads it in another browser", async () => {
    const page = await openPage();
    const played = walkthrough.slice(0, 4);
    await typeCommand(page, "demo");
    for (const command of played) await typeCommand(page, command);
    await expectScreen(page, keysOf(played));
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-save")]);
    const save = join(folder, "demo.keys");
    await download.saveAs(save);
    const replayed = spawnSync(runner, ["--screen", "--replay", save, "DEMO.QAV"], { cwd: gamesDir, input: "" });
    assert.deepEqual(replayed.stdout.toString("utf8").split("\n").slice(1, 10), native(keysOf(played)).rows.slice(1, 10));
    const other = await openPage();
    await typeCommand(other, "demo");
    const [chooser] = await Promise.all([other.waitForEvent("filechooser"), other.click("#load-save")]);
    await chooser.setFiles(save);
    await expectScreen(other, keysOf(played));
  });
});

describe("the end of a game", () => {
  it("takes Press any key... away once the key was pressed, and Play again is in sight", async () => {
    const page = await openPage();
    await typeCommand(page, "marigold");
    const commands = winKeys("marigold");
    while (commands[commands.length - 1] === "") commands.pop(); // the closing key, pressed below
    await burst(page, commands.map((command) => command + "\n").join(""));
    await page.waitForFunction(() => /Press any key/.test(document.getElementById("screen").textContent));
    await page.keyboard.press("x");
    await noticeMatches(page, /The game is over/);
    await page.waitForFunction(() => !/Press any key/.test(document.getElementById("screen").textContent));
    assert.match(await page.textContent("#screen"), /You found Marigold and won the game/);
    assert.equal(await page.isVisible("#play-again"), true);
  });
});

describe("saves that are no save", () => {
  it("refuses a binary file and asks about a game file renamed as a save", async () => {
    const page = await openPage();
    await typeCommand(page, "demo");
    await typeCommand(page, "look");
    await expectScreen(page, keysOf(["look"]));
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    const binary = Buffer.alloc(900 * 1024);
    for (let i = 0; i < binary.length; i += 1) binary[i] = (i * 131 + 7) % 256;
    const small = binary.subarray(0, 4096);
    const files = [
      ["binary.keys", binary, /binary\.keys is too large to be a save/],
      ["small.keys", small, /small\.keys is not a save: it holds binary bytes/],
    ];
    for (const [name, bytes, pattern] of files) {
      writeFileSync(join(folder, name), bytes);
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#load-save")]);
      await chooser.setFiles(join(folder, name));
      await noticeMatches(page, pattern);
    }
    writeFileSync(join(folder, "demo.keys"), demoBytes);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#load-save")]);
    await chooser.setFiles(join(folder, "demo.keys"));
    assert.match(await answer(page, "no"), /demo\.keys does not look like a save of demo: it has a line of \d+ characters, longer than a command can be \(40\)/);
    await noticeMatches(page, /demo\.keys was not loaded/);
    await typeCommand(page, "n");
    await expectScreen(page, keysOf(["look", "n"]));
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

  it("a reload replays the keys, says where the player is, and goes on from there", async () => {
    await page.reload();
    await expectScreen(page, keysOf(played));
    assert.match(await page.textContent("#notice"), /Resumed/);
    const room = native(keysOf(played)).rows[0].trim().split(/  +/)[0];
    await page.waitForFunction(
      (room) => document.getElementById("spoken").textContent.includes("Resumed where you left off. " + room),
      room,
    );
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
    await answer(page, "yes");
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

  it("shows the runner's error with the terminal's words for a file that is no game", async () => {
    // Text lines where the loader wants numbers.
    const notGame = Buffer.from("Buy milk and bread\r\n".repeat(40), "latin1");
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    writeFileSync(join(folder, "notes.QAV"), notGame);
    const expected = native("notes\n", ["--screen"], folder);
    const stderr = spawnSync(runner, ["--screen"], { cwd: folder, input: "notes\n" }).stderr.toString("utf8");
    const words = stderr.split("\n").find((line) => line !== "" && !line.startsWith("Runtime error"));
    assert.notEqual(expected.code, 0);
    await drop(page, "notes.qav", notGame);
    await page.waitForSelector("#play-again", { state: "visible" });
    assert.deepEqual(trimmed((await screenOf(page)).rows), expected.rows);
    const notice = await page.textContent("#notice");
    assert.match(notice, /Runtime error/);
    assert.ok(notice.includes(words), `${JSON.stringify(notice)} says ${JSON.stringify(words)}`);
    await page.click("#play-again");
    await expectScreen(page, "");
  });

  it("warns before playing a file that does not look like a game", async () => {
    for (const [name, bytes, why] of [
      ["picture.png", Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]), /binary bytes/],
      ["page.html", Buffer.from("<!DOCTYPE html>\n<p>hello</p>\n"), /CR LF/],
    ]) {
      await drop(page, name, bytes);
      assert.match(await answer(page, "no"), why);
      await noticeMatches(page, /was not opened/);
    }
    await expectScreen(page, "");
    // Played anyway, it is what the runner makes of it.
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    writeFileSync(join(folder, "page.html.QAV"), "<p>\n");
    await drop(page, "page.html", Buffer.from("<p>\n"));
    await answer(page, "yes");
    await expectScreen(page, "page.html\n", folder);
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

describe("the single file", () => {
  it("plays from file:// with everything inlined", async () => {
    const folder = mkdtempSync(join(tmpdir(), "tamblewick-"));
    const file = join(folder, "tamblewick.html");
    writeFileSync(file, buildSingleFile(pageDir, shippedGames(pageDir)));
    const context = await browser.newContext();
    const page = await context.newPage();
    watch(page);
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(pathToFileURL(file).href);
    await expectScreen(page, "");
    await typeCommand(page, "demo");
    await typeCommand(page, walkthrough[0]);
    await expectScreen(page, keysOf(walkthrough.slice(0, 1)));
    assert.deepEqual(requests.filter((url) => !url.startsWith("data:") && url !== pathToFileURL(file).href), []);
    assert.equal(await page.$("#studio-link"), null, "no Studio link where there is no studio");
    await context.close();
  });

  it("links the served page to a studio that is there", async () => {
    const page = await openPage();
    const href = await page.$eval("#studio-link", (link) => link.href);
    const response = await page.request.get(href);
    assert.equal(response.status(), 200, href);
  });
});

describe("the page as a whole", () => {
  it("draws the first screen soon (figure printed: the median of five fresh loads)", async () => {
    const times = [];
    for (let i = 0; i < 5; i += 1) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(`${origin}/index.html`);
      await page.waitForFunction(() => performance.getEntriesByName("tamblewick-first-screen").length > 0);
      times.push(await page.evaluate(() => performance.getEntriesByName("tamblewick-first-screen")[0].startTime));
      await context.close();
    }
    times.sort((a, b) => a - b);
    figures.firstScreenMs = Math.round(times[2]);
  });

  it("loads on a slow 4G profile (figure printed)", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    // Chromium's own slow 4G preset, and its CPU slowed four times.
    await cdp.send("Network.emulateNetworkConditions", {
      offline: false,
      latency: 150,
      downloadThroughput: (1.6 * 1024 * 1024) / 8,
      uploadThroughput: (750 * 1024) / 8,
    });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => performance.getEntriesByName("tamblewick-first-screen").length > 0, null, {
      timeout: 20000,
    });
    figures.slow4gFirstScreenMs = Math.round(
      await page.evaluate(() => performance.getEntriesByName("tamblewick-first-screen")[0].startTime),
    );
    await context.close();
  });

  it("logged no errors or warnings", () => {
    assert.deepEqual(problems, []);
  });

  it("is at most 120 KB compressed as served", () => {
    const files = ["index.html", "style.css", "tamblewick.js", "tamblewick.wasm", "cp437.woff2", "games/index.json"];
    for (const game of shippedGames(pageDir)) files.push("games/" + game.file);
    const size = files.reduce((sum, file) => sum + statSync(join(pageDir, file)).size, 0);
    const served = files.reduce((sum, file) => sum + gzipped(join(pageDir, file)).length, 0);
    figures.pageBytes = size;
    figures.servedBytes = served;
    assert.ok(served <= 120 * 1024, `the page is ${served} bytes compressed`);
  });
});
