// The studio's files: the source kept in local storage, opened from a
// .toml or a .QAV (decompiled), downloaded, and shared as a link whose
// fragment holds the source compressed, so no server keeps anything. The
// compression (fflate) is loaded when a link is first made or opened.

const STORAGE_KEY = "tamblewick-studio.source";
const NAME_KEY = "tamblewick-studio.name";
const TESTS_KEY = "tamblewick-studio.tests";
const SHARE_PREFIX = "#source=";
// A game source is a few tens of kilobytes; a file far larger is no source.
export const MAX_OPEN_BYTES = 4 * 1024 * 1024;

function base64url(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000)
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
}

function fromBase64url(text) {
  const plain = atob(text.replaceAll("-", "+").replaceAll("_", "/"));
  return Uint8Array.from(plain, (character) => character.charCodeAt(0));
}

export async function shareLink(source) {
  const { deflateSync, strToU8 } = await import("./compression.js");
  const url = new URL(location.href);
  url.hash = SHARE_PREFIX.slice(1) + base64url(deflateSync(strToU8(source), { level: 9 }));
  return url.href;
}

// The source a shared link holds, or null (no link, or a damaged one).
export async function sharedSource(hash) {
  if (!hash.startsWith(SHARE_PREFIX)) return null;
  const { inflateSync, strFromU8 } = await import("./compression.js");
  try {
    return strFromU8(inflateSync(fromBase64url(hash.slice(SHARE_PREFIX.length))));
  } catch {
    return null;
  }
}

// Local storage, which a browser may refuse (full, or turned off).
function stored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export const savedSource = () => stored(STORAGE_KEY);
// False when the browser keeps no copy.
export const saveSource = (source) => store(STORAGE_KEY, source);
// The name titles downloads (and the map); without storage it is "game".
export const savedName = () => stored(NAME_KEY);
export const saveName = (name) => store(NAME_KEY, name);
export const savedTests = () => stored(TESTS_KEY);
export const saveTests = (text) => store(TESTS_KEY, text);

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
