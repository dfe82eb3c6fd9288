// The actions of the selected machine's active state: finished or running, as the page's watch
// reports them (or, before it does, as the scene lists them).

import { $, el } from "../dom.js";
import { on } from "../events.js";
import { currentState, selectedMachine, state } from "../state.js";

function renderActions() {
  const ul = $("#actions");
  ul.textContent = "";
  const m = selectedMachine();
  if (!m) return;
  const w = state.watch.machine;
  if (w && w.id === m.id) {
    for (const a of w.actions) ul.append(el("li", a.finished ? "finished" : "running", a.type));
  } else {
    const s = m.states[currentState(m)];
    if (s) for (const a of s.actions) ul.append(el("li", "", a));
  }
  if (!ul.children.length) ul.append(el("li", "", "none"));
}

on("watch", renderActions);
on("moved", (ids) => {
  if (!ids || ids.includes(state.selected)) renderActions();
});
