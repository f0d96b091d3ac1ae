// A search in the background (solve_worker.js): one at a time, with its
// progress, ended at once by Stop, which ends the Worker (a new one is made
// for the next search).
import { counted } from "./words.js";

export function makeSearcher() {
  let worker = null;
  let run = 0; // the search under way; answers of an older one are dropped
  return {
    // The answer, or null when the search was stopped.
    search(message, onProgress) {
      run += 1;
      const id = run;
      worker ??= new Worker("solve_worker.js");
      return new Promise((resolve) => {
        this.cancel = () => resolve(null);
        worker.onmessage = ({ data }) => {
          if (data.id !== id) return;
          if (data.progress) onProgress(data.progress);
          else resolve(data.answer);
        };
        worker.onerror = (event) => {
          event.preventDefault();
          resolve({ error: `the search stopped: ${event.message || "its engine could not run"}` });
        };
        worker.postMessage({ id, ...message });
      });
    },
    stop() {
      run += 1;
      worker?.terminate();
      worker = null;
      this.cancel?.();
    },
    cancel: null,
  };
}

export function progressText(title, { depth, states, seconds }) {
  return `${title}: depth ${depth}, ${counted(states, "state")}, ${seconds.toFixed(1)} s`;
}
