// Selecting a machine or an object: the panels follow ("select"), the machine's graph loads, and
// then the page follows it ("selected": the live stream reopens for it, a trace shows it at the
// frame scrubbed to).

import { emit } from "./events.js";
import { loadGraph, highlight } from "./panels/graph.js";
import { machineById, state } from "./state.js";

export async function selectMachine(id) {
  state.selected = id;
  const m = machineById(id);
  state.selectedObject = m.object;
  emit("select", { machine: m });
  await loadGraph(m);
  highlight();
  emit("selected");
}

export function selectObject(path) {
  state.selectedObject = path;
  const o = state.scene.objects.find((x) => x.path === path);
  if (o && o.machines.length && o.machines[0] !== state.selected) return selectMachine(o.machines[0]);
  emit("select", { machine: null });
  emit("selected");
}
