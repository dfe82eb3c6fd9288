// A recorded trace (swplay view): every record at once, replayed up to the frame the scrubber
// shows. Machines the trace names but the scene does not have get their states and variables as
// the trace shows them.

import { fetchTrace } from "./api.js";
import { $ } from "./dom.js";
import { emit, on } from "./events.js";
import { selectMachine } from "./selection.js";
import { currentState, MAX_TIMELINE, selectedMachine, state, stateName } from "./state.js";

function scrubTo(frame) {
  const scene = state.scene;
  $("#frame").textContent = frame;
  state.active = {};
  const values = {};
  for (const m of scene.machines) values[m.path] = Object.assign({}, m.values || {});
  const upto = [];
  for (const r of state.records) {
    if (r.frame > frame) break;
    upto.push(r);
    const m = state.byPath[r.machine];
    if (r.type === "state" && m) {
      const to = m.states.findIndex((s) => s.name === r.to);
      const from = m.states.findIndex((s) => s.name === r.from);
      state.active[m.id] = { state: to, from, event: r.event };
    } else if (r.type === "var" && r.machine in values) values[r.machine][r.name] = r.value;
  }
  state.timeline = upto.slice(-MAX_TIMELINE).reverse();
  for (const m of scene.machines) m.values = values[m.path];
  const m = selectedMachine();
  state.watch = {};
  if (m) {
    const o = scene.objects.find((x) => x.path === m.object);
    state.watch.object = o && {
      path: o.path,
      transform: {},
      components: [{ type: "StateMachine", name: m.name, activeState: stateName(m, currentState(m)), variables: m.values }],
    };
  }
  emit("timeline");
  emit("moved");
  emit("watch");
}

/// Adds the machines only the trace names to the scene.
function addTraceMachines() {
  const scene = state.scene;
  for (const r of state.records) {
    if (!r.machine || state.byPath[r.machine]) continue;
    const m = {
      id: scene.machines.length,
      path: r.machine,
      object: r.machine.split("/").slice(0, -1).join("/"),
      name: r.machine.split("/").pop(),
      start: -1,
      active: -1,
      states: [],
      global: [],
      events: [],
      variables: [],
      values: {},
      graph: false,
    };
    scene.machines.push(m);
    state.byPath[m.path] = m;
    if (!scene.objects.find((o) => o.path === m.object))
      scene.objects.push({ path: m.object, name: m.object || "(scene)", depth: 0, components: [], machines: [] });
    scene.objects.find((o) => o.path === m.object).machines.push(m.id);
  }
  for (const r of state.records) {
    const m = state.byPath[r.machine];
    if (!m || m.graph !== false) continue;
    for (const n of [r.from, r.to, r.state])
      if (n && !m.states.find((s) => s.name === n)) m.states.push({ name: n, actions: [], transitions: [] });
    if (r.type === "var" && !m.variables.find((v) => v.name === r.name)) m.variables.push({ name: r.name, kind: typeof r.value });
  }
}

export async function loadTrace() {
  state.records = await fetchTrace();
  state.records.sort((a, b) => a.frame - b.frame);
  addTraceMachines();
  const last = state.records.length ? state.records[state.records.length - 1].frame : 0;
  const s = $("#scrub");
  s.max = last;
  s.value = last;
  s.oninput = () => scrubTo(Number(s.value));
  emit("scene");
  if (state.scene.machines.length) await selectMachine(state.scene.machines[0].id);
  else scrubTo(last);
}

on("selected", () => {
  if (state.mode === "trace") scrubTo(Number($("#scrub").value));
});
