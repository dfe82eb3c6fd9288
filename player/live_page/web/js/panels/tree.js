// The scene panel: objects as a tree with their components, each machine under its object with
// its current state; a filter over paths, components and machine names.

import { $, el } from "../dom.js";
import { on } from "../events.js";
import { selectMachine, selectObject } from "../selection.js";
import { currentState, machineById, state, stateName } from "../state.js";

const MAX_ROWS = 2000;

function renderTree() {
  const scene = state.scene;
  const f = $("#tree-filter").value.trim().toLowerCase();
  const tree = $("#tree");
  tree.textContent = "";
  let shown = 0;
  for (const o of scene.objects) {
    const ms = o.machines.map(machineById).filter(Boolean);
    const text = (o.path + " " + o.components.join(" ") + " " + ms.map((m) => m.name).join(" ")).toLowerCase();
    if (f && !text.includes(f)) continue;
    if (++shown > MAX_ROWS) break;
    const row = el("div", "obj" + (o.path === state.selectedObject ? " sel" : ""));
    row.style.paddingLeft = 6 + o.depth * 14 + "px";
    row.append(el("span", "name", o.name), el("span", "comps", o.components.filter((c) => c !== "StateMachine").join(", ")));
    row.onclick = () => selectObject(o.path);
    tree.append(row);
    for (const m of ms) {
      const it = el("div", "machine-item" + (m.id === state.selected ? " sel" : ""));
      it.dataset.id = m.id;
      it.style.marginLeft = 14 + o.depth * 14 + "px";
      it.append(el("span", "icon"), el("span", "mname", m.name || "(machine)"), el("span", "state", stateName(m, currentState(m))));
      it.onclick = (e) => {
        e.stopPropagation();
        selectMachine(m.id);
      };
      tree.append(it);
    }
  }
  $("#machine-count").textContent = scene.machines.length + (scene.machines.length === 1 ? " machine" : " machines");
}

function refreshTreeStates() {
  for (const it of document.querySelectorAll(".machine-item")) {
    const m = machineById(Number(it.dataset.id));
    if (m) it.querySelector(".state").textContent = stateName(m, currentState(m));
  }
}

on("scene", renderTree);
on("select", renderTree);
on("moved", refreshTreeStates);
$("#tree-filter").oninput = renderTree;
