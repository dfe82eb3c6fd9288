// The live page: one HTML document with its style and script inline. It fetches nothing
// but the live page's own /api/ addresses.
#include "player/live_page/live_page.hpp"

namespace swkit {

namespace {
// Builds its view from /api/scene, then takes one of two paths. In live mode an event stream feeds
// apply(), which merges each batch into the shared active, timeline and watch state, while
// controls are posted to /api/control; setStatus() drops a status whose frame is older than the
// one shown. In trace mode scrubTo() rebuilds that state from the first record on and stops at the
// first later frame, so the records must stay sorted. highlight() looks SVG elements up by id, so
// the graph must name state 2's second transition m0_t2_1.
constexpr std::string_view kPage = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>swkit inspector</title>
<style>
:root {
  --bg: #f3f5f8; --card: #ffffff; --ink: #1e293b; --muted: #64748b; --line: #e2e8f0;
  --accent: #d97706; --accent-soft: #fef3c7; --blue: #2563eb; --green: #2f855a; --red: #dc2626;
  --head: #0f172a;
  font-family: "DejaVu Sans", "Segoe UI", Helvetica, Arial, sans-serif; font-size: 13px; color: var(--ink);
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); height: 100vh; display: flex; flex-direction: column; }
header { background: var(--head); color: #e2e8f0; display: flex; align-items: center; gap: 18px; padding: 10px 16px; }
header .brand { font-weight: 700; font-size: 15px; letter-spacing: .02em; }
header .brand span { color: #fbbf24; }
.chip { display: inline-block; padding: 2px 9px; border-radius: 999px; font-size: 11px; font-weight: 600; }
.chip.running { background: #166534; color: #dcfce7; }
.chip.paused { background: #92400e; color: #fef3c7; }
.chip.ended { background: #334155; color: #e2e8f0; }
.chip.trace { background: #1e40af; color: #dbeafe; }
.frame { font-variant-numeric: tabular-nums; font-size: 14px; }
.frame b { font-size: 18px; color: #fff; }
.controls { display: flex; align-items: center; gap: 6px; margin-left: auto; }
button, select, input { font: inherit; }
button { border: 1px solid #cbd5e1; background: #fff; color: var(--ink); border-radius: 6px; padding: 4px 10px; cursor: pointer; }
button:hover { border-color: var(--accent); }
header button { background: #1e293b; border-color: #334155; color: #e2e8f0; }
header button:hover { border-color: #fbbf24; }
header select, header input { background: #1e293b; color: #e2e8f0; border: 1px solid #334155; border-radius: 6px; padding: 3px 6px; }
header input[type=number] { width: 64px; }
#scrubber { display: none; align-items: center; gap: 8px; margin-left: auto; }
#scrub { width: 420px; accent-color: #fbbf24; }
main { flex: 1; display: grid; grid-template-columns: 270px minmax(0, 1fr) 370px; gap: 12px; padding: 12px; min-height: 0; }
.col { display: flex; flex-direction: column; gap: 12px; min-height: 0; min-width: 0; }
.card { background: var(--card); border: 1px solid var(--line); border-radius: 10px; box-shadow: 0 1px 2px rgba(15,23,42,.05); display: flex; flex-direction: column; min-height: 0; min-width: 0; }
.card h2 { margin: 0; font-size: 11px; text-transform: uppercase; letter-spacing: .08em; color: var(--muted); padding: 10px 12px 6px; display: flex; align-items: center; gap: 8px; }
.card h2 .count { margin-left: auto; text-transform: none; letter-spacing: 0; }
.filter { margin: 0 12px 8px; padding: 5px 8px; border: 1px solid var(--line); border-radius: 6px; background: #f8fafc; }
.scroll { overflow: auto; min-height: 0; flex: 1; padding: 0 6px 8px; }
#tree .obj { padding: 3px 6px; border-radius: 6px; cursor: pointer; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#tree .obj:hover { background: #f1f5f9; }
#tree .obj.sel { background: #eef2ff; }
#tree .obj .name { font-weight: 600; }
#tree .obj .comps { color: var(--muted); font-size: 11px; margin-left: 4px; }
.machine-item { margin: 1px 0 3px; padding: 4px 8px; border-radius: 6px; cursor: pointer; display: flex; gap: 6px; align-items: center; border: 1px solid transparent; }
.machine-item:hover { border-color: var(--line); }
.machine-item.sel { background: var(--accent-soft); border-color: #fcd34d; }
.machine-item .icon { width: 8px; height: 8px; border-radius: 50%; background: var(--green); flex: none; }
.machine-item .state { margin-left: auto; color: var(--muted); font-size: 11px; }
#graph-card { flex: 1; }
#machine-title { font-size: 15px; font-weight: 700; padding: 12px 14px 2px; display: flex; align-items: baseline; gap: 10px; }
#machine-title .sub { font-size: 12px; font-weight: 400; color: var(--muted); }
#machine-title .now { margin-left: auto; font-size: 12px; font-weight: 600; color: var(--accent); }
#graph { flex: 1; overflow: auto; padding: 8px 14px; display: flex; min-height: 180px; cursor: zoom-in; }
#graph.fit { cursor: zoom-out; }
#graph svg { margin: auto; flex: none; }
#graph .empty { color: var(--muted); }
#graph g.node.active polygon, #graph g.node.active path, #graph .state-box.active { fill: #fde68a; stroke: var(--accent); stroke-width: 2.6px; }
#graph g.node.active { filter: drop-shadow(0 0 6px rgba(217,119,6,.55)); }
#graph g.node.previous polygon, #graph g.node.previous path { stroke: #f59e0b; stroke-dasharray: 4 2; }
#graph g.edge.last path { stroke: var(--accent); stroke-width: 2.6px; }
#graph g.edge.last polygon { fill: var(--accent); stroke: var(--accent); }
#graph g.edge.last text { fill: #b45309; font-weight: 700; }
.state-list { display: flex; flex-wrap: wrap; gap: 8px; }
.state-box { border: 1.5px solid #64748b; border-radius: 8px; padding: 6px 12px; background: #fff; }
#below { display: flex; gap: 12px; padding: 0 14px 12px; align-items: flex-start; flex-wrap: wrap; }
#below .group { display: flex; gap: 6px; align-items: center; }
#below label { color: var(--muted); font-size: 11px; text-transform: uppercase; letter-spacing: .06em; }
#below select { border: 1px solid #cbd5e1; border-radius: 6px; padding: 4px 6px; background: #fff; }
#send-event { background: var(--accent); color: #fff; border-color: var(--accent); font-weight: 600; }
#actions { list-style: none; margin: 0; padding: 0; display: flex; gap: 6px; flex-wrap: wrap; }
#actions li { border: 1px solid var(--line); border-radius: 6px; padding: 2px 8px; background: #f8fafc; font-size: 12px; }
#actions li.finished { color: var(--green); border-color: #bbf7d0; background: #f0fdf4; }
#actions li.finished::before { content: "\2713 "; font-weight: 700; }
#actions li.running::before { content: "\25B6 "; color: var(--accent); font-size: 10px; }
#timeline-card { height: 36%; }
.entry { display: grid; grid-template-columns: 64px 62px 1fr; gap: 8px; padding: 3px 8px; border-bottom: 1px solid #f1f5f9; align-items: baseline; }
.entry .f { color: var(--muted); font-variant-numeric: tabular-nums; text-align: right; }
.entry .k { font-size: 10px; font-weight: 700; text-transform: uppercase; border-radius: 4px; padding: 1px 5px; text-align: center; }
.entry.event .k { background: #dbeafe; color: #1e40af; }
.entry.state .k { background: var(--accent-soft); color: #92400e; }
.entry.log .k { background: #f1f5f9; color: #475569; }
.entry.log.warning .k { background: #fef9c3; color: #854d0e; }
.entry.log.error .k { background: #fee2e2; color: #991b1b; }
.entry .t { overflow-wrap: anywhere; }
.entry .m { color: var(--muted); }
table { border-collapse: collapse; width: 100%; }
#vars td { padding: 4px 6px; border-bottom: 1px solid #f1f5f9; vertical-align: middle; }
#vars td.n { font-weight: 600; }
#vars td.kind { color: var(--muted); font-size: 11px; }
#vars .var-value { font-family: "DejaVu Sans Mono", monospace; font-size: 12px; }
#vars input { width: 90px; padding: 3px 5px; border: 1px solid var(--line); border-radius: 5px; font-family: "DejaVu Sans Mono", monospace; font-size: 12px; }
#vars button { padding: 2px 8px; font-size: 12px; }
#dump { font-family: "DejaVu Sans Mono", monospace; font-size: 11.5px; }
#dump .comp { margin: 4px 6px 10px; }
#dump .comp-title { font-family: "DejaVu Sans", sans-serif; font-weight: 700; font-size: 12px; margin-bottom: 3px; color: #334155; }
#dump .field { display: flex; gap: 8px; padding: 1px 0; }
#dump .field .key { color: var(--muted); min-width: 90px; }
#dump .field .val { overflow-wrap: anywhere; }
#message { position: fixed; bottom: 14px; left: 50%; transform: translateX(-50%); background: #991b1b; color: #fff; padding: 8px 14px; border-radius: 8px; display: none; box-shadow: 0 4px 14px rgba(0,0,0,.2); }
#message.ok { background: #166534; }
.hint { color: var(--muted); padding: 6px 12px; }
</style>
</head>
<body>
<header>
  <div class="brand">swkit <span>inspector</span></div>
  <span id="status" class="chip running">running</span>
  <div class="frame">frame <b id="frame">0</b></div>
  <div class="controls" id="controls">
    <button id="pause" title="Pause between two frames">&#10074;&#10074; Pause</button>
    <button id="resume" title="Run on">&#9654; Resume</button>
    <button id="step" title="Run one frame, then pause">Step</button>
    <input id="step-count" type="number" min="1" value="10" title="Frames to step">
    <button id="step-n">Step N</button>
    <select id="speed" title="Speed">
      <option value="0.25">0.25&times;</option><option value="0.5">0.5&times;</option>
      <option value="1" selected>1&times;</option><option value="2">2&times;</option>
      <option value="4">4&times;</option><option value="8">8&times;</option>
      <option value="max">max speed</option>
    </select>
  </div>
  <div id="scrubber"><span>frame</span><input id="scrub" type="range" min="0" max="0" value="0"></div>
</header>
<main>
  <div class="col">
    <section class="card" style="flex:1">
      <h2>Scene <span class="count" id="machine-count"></span></h2>
      <input class="filter" id="tree-filter" placeholder="Filter objects, components, machines">
      <div class="scroll" id="tree"></div>
    </section>
  </div>
  <div class="col">
    <section class="card" id="graph-card">
      <div id="machine-title">Select a machine</div>
      <div id="graph"><div class="empty">The graph of the selected machine shows here.</div></div>
      <div id="below">
        <div class="group"><label>Event</label><select id="event-select"></select><button id="send-event">Send event</button></div>
        <div class="group"><label>Actions</label><ul id="actions"></ul></div>
      </div>
    </section>
    <section class="card" id="timeline-card">
      <h2>Timeline <span class="count" id="timeline-count"></span></h2>
      <input class="filter" id="timeline-filter" placeholder="Filter events, state changes, log lines">
      <div class="scroll" id="timeline"></div>
    </section>
  </div>
  <div class="col">
    <section class="card">
      <h2>Variables</h2>
      <div class="scroll" style="max-height: 300px"><table id="vars"></table></div>
    </section>
    <section class="card" style="flex:1">
      <h2>Object <span class="count" id="object-path"></span></h2>
      <div class="scroll" id="dump"><div class="hint">Select an object to see its components.</div></div>
    </section>
  </div>
</main>
<div id="message"></div>
<script>
"use strict";
const $ = (s) => document.querySelector(s);
const el = (tag, cls, text) => { const e = document.createElement(tag); if (cls) e.className = cls; if (text !== undefined) e.textContent = text; return e; };
const MAX_TIMELINE = 1000;
let scene = null, mode = "live", selected = null, selectedObject = null, stream = null;
let active = {};        // machine id -> { state, from, event }
let timeline = [];      // newest first
let notShown = 0;       // timeline entries the batches left out (see renderTimeline)
let watch = {};
let records = [];       // trace mode: every record
let byPath = {};        // machine path -> machine

function machineById(id) { return scene.machines.find((m) => m.id === id); }
function stateName(m, i) { return m && i >= 0 && m.states[i] ? m.states[i].name : "-"; }

function toast(text, ok) {
  const m = $("#message");
  m.textContent = text; m.className = ok ? "ok" : ""; m.style.display = "block";
  clearTimeout(toast.timer); toast.timer = setTimeout(() => (m.style.display = "none"), ok ? 1200 : 4000);
}

async function control(body) {
  const r = await fetch("/api/control", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const j = await r.json().catch(() => ({}));
  if (!r.ok) { toast(j.error || ("error " + r.status)); return null; }
  if (j.status) setStatus(j.status);
  return j;
}

let shownFrame = -1;
function setStatus(s) {
  // Replies and batches travel on different connections: a reply may come after a newer batch.
  if (mode === "live" && s.frame < shownFrame) return;
  shownFrame = s.frame;
  $("#frame").textContent = s.frame;
  const chip = $("#status");
  if (mode === "trace") { chip.className = "chip trace"; chip.textContent = "recorded trace"; return; }
  const what = s.ended ? "ended" : s.paused ? "paused" : "running";
  chip.className = "chip " + what; chip.textContent = what + (s.late ? " \u00b7 " + s.late + " late" : "");
  const sp = String(s.speed);
  if ($("#speed").value !== sp) $("#speed").value = sp;
}

// ---- scene tree ------------------------------------------------------------------------------
function renderTree() {
  const f = $("#tree-filter").value.trim().toLowerCase();
  const tree = $("#tree"); tree.textContent = "";
  let shown = 0;
  for (const o of scene.objects) {
    const ms = o.machines.map(machineById).filter(Boolean);
    const text = (o.path + " " + o.components.join(" ") + " " + ms.map((m) => m.name).join(" ")).toLowerCase();
    if (f && !text.includes(f)) continue;
    if (++shown > 2000) break;
    const row = el("div", "obj" + (o.path === selectedObject ? " sel" : ""));
    row.style.paddingLeft = (6 + o.depth * 14) + "px";
    row.append(el("span", "name", o.name), el("span", "comps", o.components.filter((c) => c !== "StateMachine").join(", ")));
    row.onclick = () => selectObject(o.path);
    tree.append(row);
    for (const m of ms) {
      const it = el("div", "machine-item" + (m.id === selected ? " sel" : ""));
      it.dataset.id = m.id;
      it.style.marginLeft = (14 + o.depth * 14) + "px";
      it.append(el("span", "icon"), el("span", "mname", m.name || "(machine)"), el("span", "state", stateName(m, currentState(m))));
      it.onclick = (e) => { e.stopPropagation(); selectMachine(m.id); };
      tree.append(it);
    }
  }
  $("#machine-count").textContent = scene.machines.length + (scene.machines.length === 1 ? " machine" : " machines");
}

function currentState(m) { return active[m.id] ? active[m.id].state : m.active; }

function refreshTreeStates() {
  for (const it of document.querySelectorAll(".machine-item")) {
    const m = machineById(Number(it.dataset.id));
    if (m) it.querySelector(".state").textContent = stateName(m, currentState(m));
  }
}

// ---- selection -------------------------------------------------------------------------------
async function selectMachine(id) {
  selected = id;
  const m = machineById(id);
  selectedObject = m.object;
  renderTree();
  const title = $("#machine-title"); title.textContent = "";
  title.append(el("span", "", m.name || "(machine)"), el("span", "sub", m.path), el("span", "now", ""));
  const sel = $("#event-select"); sel.textContent = "";
  for (const ev of m.events) { const o = el("option", "", ev); o.value = ev; sel.append(o); }
  renderVars();
  $("#graph").innerHTML = "";
  if (m.graph !== false) {
    try {
      const r = await fetch("/api/graph?machine=" + id);
      if (!r.ok) throw new Error();
      const doc = new DOMParser().parseFromString(await r.text(), "image/svg+xml");
      const svg = doc.documentElement;
      // Shrunk to the panel's width, but never below half size (the panel scrolls then); a
      // click switches to the natural size and back.
      const g = $("#graph");
      g.append(document.importNode(svg, true));
      const shown = g.querySelector("svg");
      const w = parseFloat(svg.getAttribute("width")) * 4 / 3, h = parseFloat(svg.getAttribute("height")) * 4 / 3;
      let natural = false;
      const size = () => {
        const k = natural ? 1 : Math.max(0.5, Math.min(1, (g.clientWidth - 28) / w, (g.clientHeight - 16) / h));
        shown.style.width = (w * k) + "px"; shown.style.height = (h * k) + "px";
        g.classList.toggle("fit", !natural);
      };
      size();
      g.onclick = () => { natural = !natural; size(); };
    } catch (e) { drawStateList(m); }
  } else drawStateList(m);
  highlight();
  if (mode === "live") openStream(); else scrubTo(Number($("#scrub").value));
}

function selectObject(path) {
  selectedObject = path;
  const o = scene.objects.find((x) => x.path === path);
  if (o && o.machines.length && o.machines[0] !== selected) return selectMachine(o.machines[0]);
  renderTree();
  if (mode === "live") openStream(); else scrubTo(Number($("#scrub").value));
}

function drawStateList(m) {
  const box = el("div", "state-list");
  m.states.forEach((s, i) => { const b = el("div", "state-box", s.name); b.id = "list_s" + i; box.append(b); });
  $("#graph").append(box);
}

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

function highlight() {
  const m = selected == null ? null : machineById(selected);
  if (!m) return;
  for (const n of document.querySelectorAll("#graph .active, #graph .previous, #graph .last")) n.classList.remove("active", "previous", "last");
  const cur = currentState(m), a = active[m.id];
  const node = document.getElementById("m0_s" + cur) || document.getElementById("list_s" + cur);
  if (node) node.classList.add("active");
  if (a && a.from >= 0 && a.from !== cur) { const p = document.getElementById("m0_s" + a.from); if (p) p.classList.add("previous"); }
  const e = edgeId(m, a); if (e && document.getElementById(e)) document.getElementById(e).classList.add("last");
  const now = $("#machine-title .now"); if (now) now.textContent = "\u25CF " + stateName(m, cur);
}

// ---- variables and the object dump ------------------------------------------------------------
function machineValues(m) {
  const o = watch.object;
  if (o && o.path === m.object)
    for (const c of o.components) if (c.type === "StateMachine" && c.name === m.name) return c.variables || {};
  return m.values || {};
}

// Floats travel as doubles (0.800000011920929): shown with the digits a float has.
function round(v) { return typeof v === "number" && !Number.isInteger(v) ? Number(v.toPrecision(7)) : Array.isArray(v) ? v.map(round) : v; }
function show(v) { return JSON.stringify(round(v)); }

function renderVars() {
  const t = $("#vars"); t.textContent = "";
  const m = selected == null ? null : machineById(selected);
  if (!m || !m.variables.length) { const r = t.insertRow(); r.insertCell().textContent = m ? "No variables." : "Select a machine."; return; }
  for (const v of m.variables) {
    const r = t.insertRow();
    r.insertCell().textContent = v.name; r.cells[0].className = "n";
    const k = r.insertCell(); k.className = "kind"; k.textContent = v.kind;
    const val = r.insertCell(); const span = el("span", "var-value"); span.dataset.var = v.name; val.append(span);
    if (mode === "live") {
      const ed = r.insertCell(); const inp = el("input"); inp.dataset.var = v.name; inp.placeholder = "value";
      const b = el("button", "set", "Set"); b.dataset.var = v.name;
      b.onclick = () => setVariable(m, v, inp.value);
      inp.onkeydown = (e) => { if (e.key === "Enter") setVariable(m, v, inp.value); };
      ed.append(inp, " ", b);
    }
  }
  updateVarValues();
}

function updateVarValues() {
  const m = selected == null ? null : machineById(selected);
  if (!m) return;
  const vals = machineValues(m);
  for (const s of document.querySelectorAll("#vars .var-value")) {
    const v = vals[s.dataset.var];
    s.textContent = v === undefined ? "" : show(v);
  }
}

async function setVariable(m, v, text) {
  let value;
  try { value = JSON.parse(text); } catch (e) { value = text; }
  if (v.kind === "string" && typeof value !== "string") value = text;
  const r = await control({ op: "set", machine: m.id, variable: v.name, value });
  if (r) toast(v.name + (r.value === undefined ? " set" : " = " + show(r.value)), true);
}

function renderDump() {
  const d = $("#dump"); d.textContent = "";
  const o = watch.object;
  $("#object-path").textContent = o ? o.path : "";
  if (!o) { d.append(el("div", "hint", "Select an object to see its components.")); return; }
  if (o.transform && Object.keys(o.transform).length) {
    const tr = el("div", "comp"); tr.append(el("div", "comp-title", "Transform"));
    for (const [k, v] of Object.entries(o.transform)) { const f = el("div", "field"); f.append(el("span", "key", k), el("span", "val", show(v))); tr.append(f); }
    d.append(tr);
  }
  for (const c of o.components) {
    const box = el("div", "comp");
    box.append(el("div", "comp-title", c.type + (c.name ? " \u00b7 " + c.name : "") + (c.enabled === false ? " (disabled)" : "")));
    const fields = c.type === "StateMachine" ? Object.assign({ activeState: c.activeState }, c.variables) : (c.fields || {});
    for (const [k, v] of Object.entries(fields)) { const f = el("div", "field"); f.append(el("span", "key", k), el("span", "val", show(v))); box.append(f); }
    d.append(box);
  }
}

function renderActions() {
  const ul = $("#actions"); ul.textContent = "";
  const m = selected == null ? null : machineById(selected);
  if (!m) return;
  if (watch.machine && watch.machine.id === m.id) {
    for (const a of watch.machine.actions) ul.append(el("li", a.finished ? "finished" : "running", a.type));
  } else {
    const s = m.states[currentState(m)];
    if (s) for (const a of s.actions) ul.append(el("li", "", a));
  }
  if (!ul.children.length) ul.append(el("li", "", "none"));
}

// ---- timeline --------------------------------------------------------------------------------
function entryText(r) {
  if (r.type === "event") return [r.machine, "\u2190 " + r.event + (r.state ? "  in " + r.state : "")];
  if (r.type === "state") return [r.machine, (r.from || "\u2205") + " \u2192 " + r.to + (r.event ? "  on " + r.event : "")];
  if (r.type === "var") return [r.machine, r.name + " = " + show(r.value)];
  return [r.source, r.text];
}

function renderTimeline() {
  const f = $("#timeline-filter").value.trim().toLowerCase();
  const box = $("#timeline"); box.textContent = "";
  let n = 0;
  for (const r of timeline) {
    const [who, what] = entryText(r);
    if (f && !(who + " " + what + " " + r.type).toLowerCase().includes(f)) continue;
    if (++n > 400) break;
    const e = el("div", "entry " + r.type + (r.level ? " " + r.level : ""));
    e.append(el("span", "f", r.frame), el("span", "k", r.type === "state" ? "state" : r.type === "log" ? (r.level || "log") : r.type));
    const t = el("span", "t"); t.append(el("span", "m", who + "  "), document.createTextNode(what));
    e.append(t); box.append(e);
  }
  $("#timeline-count").textContent = timeline.length + " entries" +
    (notShown ? " \u00b7 " + notShown.toLocaleString("en-US") + " more not shown" : "");
}

// ---- live updates ----------------------------------------------------------------------------
function openStream() {
  if (stream) stream.close();
  const q = "?machine=" + (selected == null ? -1 : selected) + "&object=" + encodeURIComponent(selectedObject || "");
  stream = new EventSource("/api/stream" + q);
  stream.onmessage = (e) => apply(JSON.parse(e.data));
}

function apply(b) {
  if (b.full) { timeline = []; notShown = 0; }
  if (b.status) setStatus(b.status);
  let moved = false;
  // The selected machine comes as { state, from, event }, the others as their state alone.
  if (b.active) { for (const [id, a] of Object.entries(b.active)) active[Number(id)] = typeof a === "number" ? { state: a, from: -1, event: null } : a; moved = true; }
  if (b.dropped) notShown += b.dropped;
  if (b.timeline) { for (const r of b.timeline) timeline.unshift(r); if (timeline.length > MAX_TIMELINE) timeline.length = MAX_TIMELINE; renderTimeline(); }
  if (b.watch) { watch = b.watch; renderDump(); updateVarValues(); renderActions(); }
  if (moved) { refreshTreeStates(); highlight(); if (!b.watch) renderActions(); }
}

// ---- trace replay ----------------------------------------------------------------------------
function scrubTo(frame) {
  $("#frame").textContent = frame;
  active = {};
  const values = {};
  for (const m of scene.machines) values[m.path] = Object.assign({}, m.values || {});
  const upto = [];
  for (const r of records) {
    if (r.frame > frame) break;
    upto.push(r);
    const m = byPath[r.machine];
    if (r.type === "state" && m) {
      const to = m.states.findIndex((s) => s.name === r.to), from = m.states.findIndex((s) => s.name === r.from);
      active[m.id] = { state: to, from, event: r.event };
    } else if (r.type === "var" && r.machine in values) values[r.machine][r.name] = r.value;
  }
  timeline = upto.slice(-MAX_TIMELINE).reverse();
  for (const m of scene.machines) m.values = values[m.path];
  const m = selected == null ? null : machineById(selected);
  watch = {};
  if (m) {
    const o = scene.objects.find((x) => x.path === m.object);
    watch.object = o && { path: o.path, transform: {}, components: [{ type: "StateMachine", name: m.name, activeState: stateName(m, currentState(m)), variables: m.values }] };
  }
  renderTimeline(); refreshTreeStates(); highlight(); updateVarValues(); renderDump(); renderActions();
}

async function loadTrace() {
  records = await (await fetch("/api/trace")).json();
  records.sort((a, b) => a.frame - b.frame);
  // Machines the trace names but the scene does not have: their states as the trace shows them.
  for (const r of records) {
    if (!r.machine || byPath[r.machine]) continue;
    const m = { id: scene.machines.length, path: r.machine, object: r.machine.split("/").slice(0, -1).join("/"), name: r.machine.split("/").pop(),
      start: -1, active: -1, states: [], global: [], events: [], variables: [], values: {}, graph: false };
    scene.machines.push(m); byPath[m.path] = m;
    if (!scene.objects.find((o) => o.path === m.object)) scene.objects.push({ path: m.object, name: m.object || "(scene)", depth: 0, components: [], machines: [] });
    scene.objects.find((o) => o.path === m.object).machines.push(m.id);
  }
  for (const r of records) {
    const m = byPath[r.machine];
    if (!m || m.graph !== false) continue;
    for (const n of [r.from, r.to, r.state]) if (n && !m.states.find((s) => s.name === n)) m.states.push({ name: n, actions: [], transitions: [] });
    if (r.type === "var" && !m.variables.find((v) => v.name === r.name)) m.variables.push({ name: r.name, kind: typeof r.value });
  }
  const last = records.length ? records[records.length - 1].frame : 0;
  const s = $("#scrub"); s.max = last; s.value = last;
  s.oninput = () => scrubTo(Number(s.value));
  renderTree();
  if (scene.machines.length) await selectMachine(scene.machines[0].id); else scrubTo(last);
}

// ---- start -----------------------------------------------------------------------------------
async function start() {
  scene = await (await fetch("/api/scene")).json();
  mode = scene.mode;
  for (const m of scene.machines) byPath[m.path] = m;
  setStatus(scene.status);
  if (mode === "trace") {
    $("#controls").style.display = "none"; $("#scrubber").style.display = "flex";
    $("#send-event").disabled = true;
    return loadTrace();
  }
  renderTree();
  openStream();
  if (scene.machines.length) selectMachine(scene.machines[0].id);
}

$("#pause").onclick = () => control({ op: "pause" });
$("#resume").onclick = () => control({ op: "resume" });
$("#step").onclick = () => control({ op: "step", frames: 1 });
$("#step-n").onclick = () => control({ op: "step", frames: Number($("#step-count").value) });
$("#speed").onchange = (e) => control({ op: "speed", speed: e.target.value === "max" ? "max" : Number(e.target.value) });
$("#send-event").onclick = async () => {
  const ev = $("#event-select").value;
  if (selected == null || !ev) return;
  const r = await control({ op: "event", machine: selected, event: ev });
  if (r) toast(ev + " sent", true);
};
$("#tree-filter").oninput = renderTree;
$("#timeline-filter").oninput = renderTimeline;
start();
</script>
</body>
</html>
)PAGE";
}  // namespace

// Hands out a view of the string literal itself, without a copy: the characters have static
// storage, so the view stays valid for the whole run and can be read from several threads at once.
// The text starts directly at the doctype, with no blank line before it, and ends with the newline
// after the closing html tag. Its size is fixed at compile time, and the literal's terminating
// null is not counted in it. The raw string ends at the first closing parenthesis followed by PAGE
// and a double quote, so edits to the page must not introduce that sequence; other quotes and
// backslashes need no escaping for C++.
std::string_view livePageHtml() { return kPage; }

}  // namespace swkit
