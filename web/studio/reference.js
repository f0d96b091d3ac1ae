// The source format's keys for completion and for the hover text of a key,
// loaded the first time the editor needs them (source_keys.js): the first
// view does without them.
let loading = null;

// { SOURCE_KEYS, keyHelp } once loaded.
export function sourceReference() {
  loading ??= import("./source_keys.js");
  return loading;
}

export const DIRECTION_WORDS = ["north", "south", "east", "west", "up", "down", "in", "out"];
