// The selected machine's variables: kind and value, and (live) a box to set each.

import { control } from "../api.js";
import { $, el, show, toast } from "../dom.js";
import { on } from "../events.js";
import { selectedMachine, state } from "../state.js";

function machineValues(m) {
  const o = state.watch.object;
  if (o && o.path === m.object)
    for (const c of o.components) if (c.type === "StateMachine" && c.name === m.name) return c.variables || {};
  return m.values || {};
}

async function setVariable(m, v, text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch (e) {
    value = text;
  }
  if (v.kind === "string" && typeof value !== "string") value = text;
  const r = await control({ op: "set", machine: m.id, variable: v.name, value });
  if (r) toast(v.name + (r.value === undefined ? " set" : " = " + show(r.value)), true);
}

function renderVars() {
  const t = $("#vars");
  t.textContent = "";
  const m = selectedMachine();
  if (!m || !m.variables.length) {
    const r = t.insertRow();
    r.insertCell().textContent = m ? "No variables." : "Select a machine.";
    return;
  }
  for (const v of m.variables) {
    const r = t.insertRow();
    r.insertCell().textContent = v.name;
    r.cells[0].className = "n";
    const k = r.insertCell();
    k.className = "kind";
    k.textContent = v.kind;
    const val = r.insertCell();
    const span = el("span", "var-value");
    span.dataset.var = v.name;
    val.append(span);
    if (state.mode === "live") {
      const ed = r.insertCell();
      const inp = el("input");
      inp.dataset.var = v.name;
      inp.placeholder = "value";
      const b = el("button", "set", "Set");
      b.dataset.var = v.name;
      b.onclick = () => setVariable(m, v, inp.value);
      inp.onkeydown = (e) => {
        if (e.key === "Enter") setVariable(m, v, inp.value);
      };
      ed.append(inp, " ", b);
    }
  }
  updateVarValues();
}

function updateVarValues() {
  const m = selectedMachine();
  if (!m) return;
  const vals = machineValues(m);
  for (const s of document.querySelectorAll("#vars .var-value")) {
    const v = vals[s.dataset.var];
    s.textContent = v === undefined ? "" : show(v);
  }
}

on("select", ({ machine }) => {
  if (machine) renderVars();
});
on("watch", updateVarValues);
