// The studio's files: the author's sources kept in local storage (each
// with its name, title and test threads, one of them open), opened from a
// .toml or a .QAV (decompiled), downloaded, and shared as a link whose
// fragment holds the source compressed, so no server keeps anything. The
// compression (fflate) is loaded when a link is first made or opened.

const PREFIX = "tamblewick-studio.";
const SHARE_PREFIX = "#source=";
// A game source is a few tens of kilobytes; a file far larger is no
// source, and a link never inflates past it either.
export const MAX_OPEN_BYTES = 4 * 1024 * 1024;
// The compressed bytes given to the inflater at a time: at deflate's
// utmost ratio (about 1 to 1032) each yields at most about 1 MB, so a
// bomb is stopped within a megabyte of the bound.
const INFLATE_STEP = 1024;

function base64url(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000)
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const plain = atob(text.replaceAll("-", "+").replaceAll("_", "/"));
  return Uint8Array.from(plain, (character) => character.charCodeAt(0));
}

export async function shareLink(source) {
  const { deflateSync, strToU8 } = await import("./compression.js");
  const url = new URL(location.href);
  url.hash = SHARE_PREFIX.slice(1) + base64url(deflateSync(strToU8(source), { level: 9 }));
  return url.href;
}

// Inflates `bytes`, stopping as soon as more than `limit` bytes have come
// out: { bytes } or { error } in words.
async function inflateBounded(bytes, limit) {
  const { Inflate } = await import("./compression.js");
  const chunks = [];
  let size = 0;
  let ended = false;
  const inflater = new Inflate((chunk, final) => {
    size += chunk.length;
    if (size <= limit) chunks.push(chunk);
    ended ||= final;
  });
  try {
    for (let at = 0; at < bytes.length && size <= limit; at += INFLATE_STEP) {
      const end = Math.min(at + INFLATE_STEP, bytes.length);
      inflater.push(bytes.subarray(at, end), end === bytes.length);
    }
  } catch {
    return { error: "its compressed source is damaged" };
  }
  if (size > limit) return { error: `it inflates to more than ${limit / (1024 * 1024)} MB, far more than a game's source` };
  if (!ended) return { error: "it is cut short" };
  const whole = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return { bytes: whole };
}

// What a link's fragment holds: null (no shared source), { source }, or
// { error } saying in words why the link cannot be opened.
export async function sharedSource(hash) {
  if (!hash.startsWith(SHARE_PREFIX)) return null;
  const packed = fromBase64url(hash.slice(SHARE_PREFIX.length));
  if (packed === null || packed.length === 0) return { error: "This link's source is damaged: it is not the text a Share link holds." };
  const inflated = await inflateBounded(packed, MAX_OPEN_BYTES);
  if (inflated.error) return { error: `This link's source cannot be opened: ${inflated.error}.` };
  try {
    return { source: new TextDecoder("utf-8", { fatal: true }).decode(inflated.bytes) };
  } catch {
    return { error: "This link's source cannot be opened: it is not UTF-8 text." };
  }
}

// --- Local storage, which a browser may refuse (full, or turned off) --------

export function stored(key) {
  try {
    return localStorage.getItem(PREFIX + key);
  } catch {
    return null;
  }
}

// What local storage holds at most for an origin is about 5 million
// characters: a longer text is not even tried (the try takes long).
const MAX_STORED_CHARACTERS = 4 << 20;

// False when the browser keeps nothing; `null` removes the key.
export function store(key, value) {
  if (value !== null && value.length > MAX_STORED_CHARACTERS) return false;
  try {
    if (value === null) localStorage.removeItem(PREFIX + key);
    else localStorage.setItem(PREFIX + key, value);
    return true;
  } catch {
    return false;
  }
}

function storedJson(key) {
  try {
    return JSON.parse(stored(key));
  } catch {
    return null;
  }
}

// --- The author's sources ---------------------------------------------------
// The list (`sources`: [{ id, name, title }]) and which is open (`open`);
// each source's text is `source.ID`, its threads `tests.ID`, its play
// session `keys.ID`. A browser that kept one source before the list keeps
// it as the first.

export function keptSources() {
  let list = storedJson("sources");
  if (!Array.isArray(list)) {
    list = [];
    const old = stored("source");
    if (old !== null) {
      list.push({ id: "1", name: stored("name") || "game", title: "" });
      const tests = stored("tests");
      // Kept as a list at once, so that the old source is taken once only.
      if (store("source.1", old) && (tests === null || store("tests.1", tests)) && keepSourceList(list, "1"))
        for (const key of ["source", "name", "tests"]) store(key, null);
    }
  }
  return list.filter((entry) => entry && typeof entry.id === "string" && stored("source." + entry.id) !== null);
}

export function keepSourceList(list, openId) {
  return store("sources", JSON.stringify(list)) && store("open", openId);
}

export const openSourceId = () => stored("open");
export const newSourceId = (list) => String(Math.max(0, ...list.map((entry) => Number(entry.id) || 0)) + 1);

// --- Answers, kept by the source text they answer ---------------------------

// A 53-bit hash of a text (cyrb53): the key of the answers kept for it.
export function textHash(text) {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

const ANSWERS_KEPT = 12; // source texts whose answers are kept, the latest

// The answers kept for a source text: { prove, chart, ... } (empty when none).
export function keptAnswers(hash) {
  const all = storedJson("answers") ?? {};
  return all[hash]?.answers ?? {};
}

// Keeps one answer (`part`: "prove", "chart") for a source text; the
// oldest texts' answers make room. False when the browser keeps nothing.
export function keepAnswer(hash, part, answer) {
  const all = storedJson("answers") ?? {};
  const entry = all[hash] ?? { answers: {} };
  entry.answers[part] = answer;
  entry.at = Date.now();
  all[hash] = entry;
  const latest = Object.entries(all)
    .sort((a, b) => b[1].at - a[1].at)
    .slice(0, ANSWERS_KEPT);
  return store("answers", JSON.stringify(Object.fromEntries(latest)));
}

export function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// A game's title as a file's name: lower case, words joined by hyphens.
export function nameOfTitle(title) {
  const name = title
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40)
    .replace(/-+$/, "");
  return name || "game";
}
