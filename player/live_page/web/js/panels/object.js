// The selected object's dump: its transform and each component's fields (a machine's active
// state and variables), as `swplay run --dump` writes them.

import { $, el, show } from "../dom.js";
import { on } from "../events.js";
import { state } from "../state.js";

function field(k, v) {
  const f = el("div", "field");
  f.append(el("span", "key", k), el("span", "val", show(v)));
  return f;
}

function renderDump() {
  const d = $("#dump");
  d.textContent = "";
  const o = state.watch.object;
  $("#object-path").textContent = o ? o.path : "";
  if (!o) {
    d.append(el("div", "hint", "Select an object to see its components."));
    return;
  }
  if (o.transform && Object.keys(o.transform).length) {
    const tr = el("div", "comp");
    tr.append(el("div", "comp-title", "Transform"));
    for (const [k, v] of Object.entries(o.transform)) tr.append(field(k, v));
    d.append(tr);
  }
  for (const c of o.components) {
    const box = el("div", "comp");
    box.append(el("div", "comp-title", c.type + (c.name ? " \u00b7 " + c.name : "") + (c.enabled === false ? " (disabled)" : "")));
    const fields = c.type === "StateMachine" ? Object.assign({ activeState: c.activeState }, c.variables) : c.fields || {};
    for (const [k, v] of Object.entries(fields)) box.append(field(k, v));
    d.append(box);
  }
}

on("watch", renderDump);
