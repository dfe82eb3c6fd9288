// The selected machine's graph (laid out by the server with Graphviz): its active state lit, the
// state it came from and the transition it took marked. A machine without a graph (one only a
// trace names) shows its states as a list.

import { fetchGraph } from "../api.js";
import { $, el } from "../dom.js";
import { on } from "../events.js";
import { currentState, selectedMachine, state, stateName } from "../state.js";

function drawStateList(m) {
  const box = el("div", "state-list");
  m.states.forEach((s, i) => {
    const b = el("div", "state-box", s.name);
    b.id = "list_s" + i;
    box.append(b);
  });
  $("#graph").append(box);
}

/// Shows machine `m`'s graph (or its states as a list).
export async function loadGraph(m) {
  const g = $("#graph");
  g.innerHTML = "";
  if (m.graph === false) return drawStateList(m);
  try {
    const svg = (await fetchGraph(m.id)).documentElement;
    // Shrunk to the panel's width, but never below half size (the panel scrolls then); a
    // click switches to the natural size and back.
    g.append(document.importNode(svg, true));
    const shown = g.querySelector("svg");
    const w = (parseFloat(svg.getAttribute("width")) * 4) / 3;
    const h = (parseFloat(svg.getAttribute("height")) * 4) / 3;
    let natural = false;
    const size = () => {
      const k = natural ? 1 : Math.max(0.5, Math.min(1, (g.clientWidth - 28) / w, (g.clientHeight - 16) / h));
      shown.style.width = w * k + "px";
      shown.style.height = h * k + "px";
      g.classList.toggle("fit", !natural);
    };
    size();
    g.onclick = () => {
      natural = !natural;
      size();
    };
  } catch (e) {
    drawStateList(m);
  }
}

// Graphviz ids (player/core/graph.cpp): m0_sN a state, m0_tN_I a state's transition, m0_gI a global one.
function edgeId(m, a) {
  if (!a || a.from < 0 || a.event == null) return null;
  const from = m.states[a.from];
  if (from) {
    const i = from.transitions.findIndex((t) => t.event === a.event && t.to === a.state);
    if (i >= 0) return "m0_t" + a.from + "_" + i;
  }
  const g = m.global.findIndex((t) => t.event === a.event && t.to === a.state);
  return g >= 0 ? "m0_g" + g : null;
}

/// Lights the selected machine's current state, marks where it came from and how.
export function highlight() {
  const m = selectedMachine();
  if (!m) return;
  for (const n of document.querySelectorAll("#graph .active, #graph .previous, #graph .last")) n.classList.remove("active", "previous", "last");
  const cur = currentState(m);
  const a = state.active[m.id];
  const node = document.getElementById("m0_s" + cur) || document.getElementById("list_s" + cur);
  if (node) node.classList.add("active");
  if (a && a.from >= 0 && a.from !== cur) {
    const p = document.getElementById("m0_s" + a.from);
    if (p) p.classList.add("previous");
  }
  const e = edgeId(m, a);
  if (e && document.getElementById(e)) document.getElementById(e).classList.add("last");
  const now = $("#machine-title .now");
  if (now) now.textContent = "\u25CF " + stateName(m, cur);
}

on("select", ({ machine }) => {
  if (!machine) return;
  const title = $("#machine-title");
  title.textContent = "";
  title.append(el("span", "", machine.name || "(machine)"), el("span", "sub", machine.path), el("span", "now", ""));
});
on("moved", highlight);
