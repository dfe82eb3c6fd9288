// The selected machine's variables: kind and value, and (live) a box to set each. Clicking a
// variable's name selects it: its recent values (the last HISTORY the page saw) show as a small
// chart beside its value; a bool charts as 0 and 1.

import { control } from "../api.js";
import { $, el, show, toast } from "../dom.js";
import { on } from "../events.js";
import { selectedMachine, state } from "../state.js";

const HISTORY = 120;
const history = { machine: null, values: {} };  // variable name -> recent numbers
let chosen = null;                               // the selected variable's name

function remember(m, vals) {
  if (history.machine !== m.id) {
    history.machine = m.id;
    history.values = {};
  }
  for (const [k, v] of Object.entries(vals)) {
    const x = typeof v === "boolean" ? Number(v) : v;
    if (typeof x !== "number") continue;
    const h = history.values[k] || (history.values[k] = []);
    h.push(x);
    if (h.length > HISTORY) h.shift();
  }
}

const SVG = "http://www.w3.org/2000/svg";

function chart(values) {
  const w = 90, h = 24;
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("class", "history");
  svg.setAttribute("width", w);
  svg.setAttribute("height", h);
  if (values.length < 2) return svg;
  const lo = Math.min(...values), hi = Math.max(...values);
  const span = hi - lo || 1;
  const pts = values.map((v, i) => ((i * w) / (values.length - 1)).toFixed(1) + "," + (h - 2 - ((v - lo) / span) * (h - 4)).toFixed(1));
  const line = document.createElementNS(SVG, "polyline");
  line.setAttribute("points", pts.join(" "));
  svg.append(line);
  const t = document.createElementNS(SVG, "title");
  t.textContent = "last " + values.length + " values: " + lo + " to " + hi;
  svg.append(t);
  return svg;
}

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
    r.cells[0].className = "n" + (v.name === chosen ? " chosen" : "");
    r.cells[0].title = "Show its recent values";
    r.cells[0].onclick = () => {
      chosen = chosen === v.name ? null : v.name;
      renderVars();
    };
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
  const old = document.querySelector("#vars svg.history");
  if (old) old.remove();
  const at = chosen && document.querySelector("#vars .var-value[data-var='" + CSS.escape(chosen) + "']");
  if (at && history.values[chosen]) at.after(chart(history.values[chosen]));
}

on("select", ({ machine }) => {
  if (machine) renderVars();
});
on("watch", () => {
  const m = selectedMachine();
  if (m && state.mode === "live") remember(m, machineValues(m));
  updateVarValues();
});
