// The scene panel: objects as a tree with their components, each machine under its object with
// its current state; a filter over paths, components and machine names.
//
// A scene of thousands of objects is drawn as the timeline is: only the rows in view, each
// ROW_HEIGHT pixels high, the rest room in a spacer; the rows drawn are kept and filled anew.
// The states of machines in view are shown at most every STATES_EVERY ms (a thousand machines
// changing every few frames are a blur at any rate), touching only the cells whose text changed.

import { $, atMostEvery, el } from "../dom.js";
import { on } from "../events.js";
import { selectMachine, selectObject } from "../selection.js";
import { currentState, machineById, state, stateName } from "../state.js";

const ROW_HEIGHT = 28;
const OVERSCAN = 6;
const STATES_EVERY = 200;

let rows = []; // { o } for an object, { o, m } for a machine under it, in scene order
const drawn = []; // the row elements, by place in the view

function listRows() {
  const f = $("#tree-filter").value.trim().toLowerCase();
  rows = [];
  for (const o of state.scene.objects) {
    const ms = o.machines.map(machineById).filter(Boolean);
    const text = (o.path + " " + o.components.join(" ") + " " + ms.map((m) => m.name).join(" ")).toLowerCase();
    if (f && !text.includes(f)) continue;
    rows.push({ o });
    for (const m of ms) rows.push({ o, m });
  }
}

function makeRow() {
  const row = el("div");
  row.a = el("span");
  row.b = el("span");
  row.c = el("span", "state");
  row.icon = el("span", "icon");
  return row;
}

function fill(row, r) {
  const { o, m } = r;
  if (row.entry !== r) {
    row.entry = r;
    row.textContent = "";
    if (m) {
      row.dataset.id = m.id;
      row.style.paddingLeft = "";
      row.style.marginLeft = 14 + o.depth * 14 + "px";
      row.a.className = "mname";
      row.a.textContent = m.name || "(machine)";
      row.append(row.icon, row.a, row.c);
      row.onclick = (e) => {
        e.stopPropagation();
        selectMachine(m.id);
      };
    } else {
      delete row.dataset.id;
      row.style.marginLeft = "";
      row.style.paddingLeft = 6 + o.depth * 14 + "px";
      row.a.className = "name";
      row.a.textContent = o.name;
      row.b.className = "comps";
      row.b.textContent = o.components.filter((c) => c !== "StateMachine").join(", ");
      row.append(row.a, row.b);
      row.onclick = () => selectObject(o.path);
    }
  }
  const cls = m ? "machine-item" + (m.id === state.selected ? " sel" : "") : "obj" + (o.path === state.selectedObject ? " sel" : "");
  if (row.className !== cls) row.className = cls;
  if (m) {
    const text = stateName(m, currentState(m));
    if (row.c.textContent !== text) row.c.textContent = text;
  }
}

function draw() {
  const tree = $("#tree");
  let list = tree.firstChild;
  if (!list) {
    list = el("div", "rows");
    tree.append(list);
  }
  list.style.height = rows.length * ROW_HEIGHT + "px";
  const first = Math.max(0, Math.floor(tree.scrollTop / ROW_HEIGHT) - OVERSCAN);
  const count = Math.max(0, Math.min(rows.length - first, Math.ceil(tree.clientHeight / ROW_HEIGHT) + 2 * OVERSCAN));
  while (drawn.length < count) {
    const row = makeRow();
    drawn.push(row);
    list.append(row);
  }
  for (let i = 0; i < drawn.length; ++i) {
    const row = drawn[i];
    if (i >= count) {
      row.hidden = true;
      row.entry = null;
      continue;
    }
    row.hidden = false;
    row.style.top = (first + i) * ROW_HEIGHT + "px";
    fill(row, rows[first + i]);
  }
}

function renderTree() {
  listRows();
  draw();
  const n = state.scene.machines.length;
  $("#machine-count").textContent = n + (n === 1 ? " machine" : " machines");
}

let pending = false;
function later() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    draw();
  });
}

on("scene", renderTree);
on("select", draw);
const drawMovedLive = atMostEvery(STATES_EVERY, draw);
on("moved", () => (state.mode === "live" ? drawMovedLive() : draw()));
$("#tree-filter").oninput = renderTree;
$("#tree").onscroll = later;
new ResizeObserver(later).observe($("#tree"));
