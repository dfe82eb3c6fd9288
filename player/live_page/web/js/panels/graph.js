// The selected machine's graph (laid out by the server with Graphviz, top to bottom, each state's
// actions folded to a count): its active state lit, the state it came from and the transition it
// took marked. Two modes: "fit" shows the whole machine at the size that fits the panel (never so
// small that text drops below 11 px: past that the panel scrolls), "follow" shows it at full size
// and centres the active state and the transition it took whenever it changes. In either mode the
// active state is scrolled into view when it changes, and the graph refits when the panel
// resizes. Clicking a state lists its actions with every parameter. A machine without a graph
// (one only a trace names) shows its states as a list.

import { control, fetchGraph } from "../api.js";
import { $, el, show } from "../dom.js";
import { on } from "../events.js";
import { currentState, selectedMachine, state, stateName } from "../state.js";
import { addBreakpoint } from "./breakpoints.js";

// The smallest text in the page's graphs is 12 pt (16 px at full size): at 0.7 it is 11.2 px.
const MIN_SCALE = 0.7;
const MAX_SCALE = 1.5;

const view = { mode: "fit", svg: null, w: 0, h: 0, machine: null };

function tools() {
  let t = $("#graph-tools");
  if (t) return t;
  t = el("div", "graph-tools");
  t.id = "graph-tools";
  for (const [mode, text, title] of [
    ["fit", "Fit all", "Show the whole machine"],
    ["follow", "Follow", "Full size, centred on the active state"],
  ]) {
    const b = el("button", "", text);
    b.id = "graph-" + mode;
    b.title = title;
    b.onclick = () => setMode(mode);
    t.append(b);
  }
  $("#graph").before(t);
  const detail = el("div", "state-detail");
  detail.id = "state-detail";
  $("#graph").after(detail);
  return t;
}

function setMode(mode) {
  view.mode = mode;
  for (const b of document.querySelectorAll("#graph-tools button")) b.classList.toggle("on", b.id === "graph-" + mode);
  size();
  reveal(true);
}

/// The scale the graph is shown at in the current mode.
function scale() {
  const g = $("#graph");
  const fit = Math.min((g.clientWidth - 20) / view.w, (g.clientHeight - 20) / view.h);
  const k = view.mode === "fit" ? fit : Math.max(1, fit);
  return Math.max(MIN_SCALE, Math.min(MAX_SCALE, k));
}

function size() {
  if (!view.svg) return;
  const k = scale();
  view.svg.style.width = view.w * k + "px";
  view.svg.style.height = view.h * k + "px";
  view.svg.dataset.scale = k.toFixed(3);
}

/// The box of element `e` in the panel's scrolled content.
function boxOf(e) {
  const g = $("#graph");
  const base = g.getBoundingClientRect();
  const r = e.getBoundingClientRect();
  const l = r.left - base.left + g.scrollLeft, t = r.top - base.top + g.scrollTop;
  return { l, t, r: l + r.width, b: t + r.height };
}

/// The box to show: the active state and the transition it took, or the state alone when both
/// do not fit the panel (a transition back to the top of a long machine).
function focusBox() {
  const g = $("#graph");
  const node = g.querySelector(".node.active, .state-box.active");
  if (!node) return null;
  const box = boxOf(node);
  const edge = g.querySelector(".edge.last");
  if (!edge) return box;
  const e = boxOf(edge);
  const both = { l: Math.min(box.l, e.l), t: Math.min(box.t, e.t), r: Math.max(box.r, e.r), b: Math.max(box.b, e.b) };
  return both.r - both.l <= g.clientWidth - 24 && both.b - both.t <= g.clientHeight - 24 ? both : box;
}

/// Brings the active state into the panel: centred in "follow" mode (or when `centre`), only as
/// far as it takes in "fit" mode.
function reveal(centre) {
  const g = $("#graph");
  const box = focusBox();
  if (!box) return;
  const vw = g.clientWidth, vh = g.clientHeight;
  if (centre || view.mode === "follow") {
    g.scrollLeft = (box.l + box.r) / 2 - vw / 2;
    g.scrollTop = (box.t + box.b) / 2 - vh / 2;
    return;
  }
  const pad = 12;
  if (box.l < g.scrollLeft + pad || box.r > g.scrollLeft + vw - pad) g.scrollLeft = (box.l + box.r) / 2 - vw / 2;
  if (box.t < g.scrollTop + pad || box.b > g.scrollTop + vh - pad) g.scrollTop = (box.t + box.b) / 2 - vh / 2;
}

function drawStateList(m) {
  const box = el("div", "state-list");
  m.states.forEach((s, i) => {
    const b = el("div", "state-box", s.name);
    b.id = "list_s" + i;
    b.onclick = () => showState(m, i);
    box.append(b);
  });
  $("#graph").append(box);
}

/// Shows machine `m`'s graph (or its states as a list).
export async function loadGraph(m) {
  tools();
  const g = $("#graph");
  g.innerHTML = "";
  view.svg = null;
  view.machine = m.id;
  $("#state-detail").textContent = "";
  if (m.graph === false) return drawStateList(m);
  try {
    const svg = (await fetchGraph(m.id)).documentElement;
    if (view.machine !== m.id) return;  // another machine was selected meanwhile
    place(svg, (i) => showState(m, i));
  } catch (e) {
    drawStateList(m);
  }
}

/// Puts an SVG graph into the panel at the current mode's size; clicking state `i` calls `onState(i)`.
function place(svg, onState) {
  const g = $("#graph");
  g.append(document.importNode(svg, true));
  view.svg = g.querySelector("svg");
  // Graphviz gives the size in points.
  view.w = (parseFloat(svg.getAttribute("width")) * 4) / 3;
  view.h = (parseFloat(svg.getAttribute("height")) * 4) / 3;
  view.svg.removeAttribute("width");
  view.svg.removeAttribute("height");
  // Graphviz's tooltips name the nodes by id: of no use to a designer.
  for (const t of view.svg.querySelectorAll("title")) t.remove();
  for (const n of view.svg.querySelectorAll("g.node")) {
    const match = /^m0_s(\d+)$/.exec(n.id);
    if (match) n.onclick = () => onState(Number(match[1]));
  }
  setMode(view.mode);
}

/// Shows a graph that is not the running machine's (the edited scene's, edit.js), with the same
/// sizing and modes; returns its SVG element.
export function showGraph(svgText, onState) {
  tools();
  const g = $("#graph");
  g.innerHTML = "";
  view.svg = null;
  view.machine = null;
  $("#state-detail").textContent = "";
  place(new DOMParser().parseFromString(svgText, "image/svg+xml").documentElement, onState);
  return view.svg;
}

/// Lists state `i`'s actions with every parameter, as the scene file gives them.
async function showState(m, i) {
  const box = $("#state-detail");
  box.textContent = "";
  for (const n of document.querySelectorAll("#graph .picked")) n.classList.remove("picked");
  const node = document.getElementById("m0_s" + i) || document.getElementById("list_s" + i);
  if (node) node.classList.add("picked");
  const head = el("div", "head");
  const close = el("button", "close", "\u00d7");
  close.title = "Close";
  close.onclick = () => {
    box.textContent = "";
    if (node) node.classList.remove("picked");
  };
  head.append(el("b", "", m.states[i] ? m.states[i].name : "state " + i));
  if (state.mode === "live" && m.states[i]) {
    const b = el("button", "break-here", "Break on entering");
    b.id = "break-here";
    b.title = "Pause the run at the frame this state is entered";
    b.onclick = () => addBreakpoint(m.path + ":" + m.states[i].name);
    head.append(b);
  }
  head.append(close);
  box.append(head);
  const r = await control({ op: "describe", machine: m.id }, true);
  const s = r && r.states && r.states[i];
  if (!s) {
    box.append(el("div", "hint", "Its actions are not known here (the trace names the state, the scene does not)."));
    return;
  }
  if (!s.actions.length) box.append(el("div", "hint", "No actions."));
  const list = el("ol", "action-list");
  for (const a of s.actions) {
    const li = el("li");
    li.append(el("div", "type", a.type));
    for (const [k, v] of Object.entries(a.params)) {
      const p = el("div", "param");
      p.append(el("span", "key", k), el("span", "val", show(v)));
      li.append(p);
    }
    list.append(li);
  }
  box.append(list);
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

let litState = null;

/// Lights the selected machine's current state, marks where it came from and how, and brings it
/// into view when it changed.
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
  const key = m.id + ":" + cur + ":" + (e || "");
  if (key !== litState) {
    litState = key;
    reveal(false);
  }
}

on("select", ({ machine }) => {
  if (!machine) return;
  const title = $("#machine-title");
  title.textContent = "";
  title.append(el("span", "", machine.name || "(machine)"), el("span", "sub", machine.path), el("span", "now", ""));
  litState = null;
});
on("moved", (ids) => {
  if (!ids || ids.includes(state.selected)) highlight();
});

new ResizeObserver(() => {
  size();
  reveal(false);
}).observe($("#graph"));
