// The map tab (and the chart's): the DOT of `tamblewick map` (or `chart`),
// laid out by Graphviz compiled to WebAssembly, which is loaded only when
// such a tab is first shown. A room, an exit or a step selects its record
// in the source.
let vizLoading = null;

function viz() {
  vizLoading ??= import("@viz-js/viz").then((module) => module.instance());
  return vizLoading;
}

// The source line an element of the map stands for: a room's record, the
// exit of an edge (by the direction its label starts with), or the action
// that moves the player.
function lineOf(element, places) {
  const title = element.querySelector("title")?.textContent ?? "";
  // A room of the map, or a step of the chart: an action, item or room.
  const record = /^(room|item|action)(\d+)$/.exec(title);
  if (record) {
    const line = places[record[1] + "s"][Number(record[2])];
    return (record[1] === "room" ? line?.line : line) ?? 0;
  }
  const edge = /^(room(\d+)|any_room)->/.exec(title);
  if (!edge) return 0;
  const label = [...element.querySelectorAll("text")].map((text) => text.textContent).join(" ");
  const action = /\(action (\d+)\)/.exec(label);
  if (element.querySelector("path")?.getAttribute("stroke-dasharray") === "1,5" && action)
    return places.actions[Number(action[1])] ?? 0;
  const from = places.rooms[Number(edge[2])];
  const direction = label.split(/\s/)[0];
  return from?.exits[direction] ?? from?.line ?? 0;
}

export function makeMap({ container, state, onSelect, label = "Map of the rooms" }) {
  let shown = null; // the DOT drawn
  let wanted = null;
  let places = null;
  let visible = false;

  async function draw() {
    if (!visible || wanted === null || wanted === shown) return;
    const dot = wanted;
    state.textContent = shown === null ? "Loading Graphviz…" : "";
    const graphviz = await viz();
    if (dot !== wanted) return;
    const svg = graphviz.renderSVGElement(dot);
    svg.setAttribute("role", "group");
    svg.setAttribute("aria-label", label);
    for (const element of svg.querySelectorAll("g.node, g.edge")) {
      const name = [...element.querySelectorAll("text")].map((text) => text.textContent).join(" ");
      element.setAttribute("tabindex", "0");
      element.setAttribute("role", "button");
      element.setAttribute("aria-label", `${name}: show in the source`);
    }
    container.replaceChildren(svg);
    shown = dot;
    state.textContent = "";
    container.dispatchEvent(new Event("drawn"));
  }

  function select(event) {
    const element = event.target.closest?.("g.node, g.edge");
    if (!element || !places) return;
    const line = lineOf(element, places);
    if (line > 0) onSelect(line);
  }
  container.addEventListener("click", select);
  container.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      select(event);
    }
  });

  return {
    // Called after each compile without errors.
    update(dot, newPlaces) {
      wanted = dot;
      places = newPlaces;
      draw();
    },
    // Nothing drawn (another source, not charted yet).
    clear() {
      wanted = null;
      shown = null;
      places = null;
      container.replaceChildren();
    },
    show() {
      visible = true;
      draw();
    },
    hide() {
      visible = false;
    },
  };
}
