// The page's state, shared by every panel. The scene as /api/scene gave it; the selection; what
// the stream's batches (or, for a trace, the replay) brought. Panels read it; main.js, the stream
// and the trace replay write it and then emit the matching event (events.js).

export const MAX_TIMELINE = 1000;  // timeline entries the page keeps

export const state = {
  scene: null,          // { mode, status, dt, objects: [...], machines: [...] }
  mode: "live",         // "live" or "trace"
  selected: null,       // the selected machine's id
  selectedObject: null, // the selected object's path
  active: {},           // machine id -> { state, from, event }
  timeline: [],         // newest first
  notShown: 0,          // timeline entries the batches left out
  watch: {},            // { machine: { id, actions }, object: DUMP }
  records: [],          // trace mode: every record
  byPath: {},           // machine path -> machine
  breaks: [],           // live: the breakpoints set, [{ id, text }]
  breakHit: null,       // live: the id of the breakpoint that paused the run
};

export function machineById(id) {
  // Machines are listed by id, but for those a trace adds or that are gone: found at their
  // place first, looked for only when another machine is there.
  const at = state.scene.machines[id];
  return at && at.id === id ? at : state.scene.machines.find((m) => m.id === id);
}

export function selectedMachine() {
  return state.selected == null ? null : machineById(state.selected);
}

export function stateName(m, i) {
  return m && i >= 0 && m.states[i] ? m.states[i].name : "-";
}

export function currentState(m) {
  return state.active[m.id] ? state.active[m.id].state : m.active;
}
