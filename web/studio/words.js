// Counts in words: "1 thread", "2 threads", "10,000 states".
const IRREGULAR = { match: "matches", "more thread": "more threads" };

export function plural(count, noun) {
  return count === 1 ? noun : (IRREGULAR[noun] ?? noun + "s");
}

export function counted(count, noun) {
  return `${count.toLocaleString("en")} ${plural(count, noun)}`;
}
