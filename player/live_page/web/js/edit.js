// Editing the scene file the run was started on (POST /api/edit, scene_editor.hpp): offered when
// the server has a scene file to edit (swplay edit, or swplay run --inspect on a scene file; not
// swplay view), switched on and off with the header's Edit button (swplay edit opens with it on).
//
// While editing, the graph panel shows the edited machine as the file now stands (not the running
// one), with the check's findings marked on the states and transitions they concern and listed in
// the Edit card, which adds, renames and deletes states, adds and deletes transitions, adds,
// reorders and deletes actions (chosen from the catalogue, with a form built from each action's
// declaration: edit_form.js), and adds, renames and deletes variables and machines. Every edit is checked by the server before it is
// kept: a refused one shows why and changes nothing. Save writes the file; the run then restarts
// on it and this page reloads, editing the same machine.

import { edit, expectRestart, serving } from "./api.js";
import { $, el, show, toast } from "./dom.js";
import { on } from "./events.js";
import { actionForm, actionLine } from "./edit_form.js";
import { showGraph } from "./panels/graph.js";
import { selectMachine } from "./selection.js";
import { state } from "./state.js";

const KEEP = "swkit-edit"; // what survives the reload after a save: { machine, state }
const KINDS = ["float", "int", "bool", "string", "vector2", "vector3", "vector4", "color", "rect", "quaternion", "sceneObject"];

const ed = { model: null, catalogue: [], machine: null, picked: 0, on: false, form: null };

function machine() {
  return ed.model ? ed.model.machines.find((m) => m.pointer === ed.machine) || null : null;
}

function error(text) {
  const e = $("#edit-error");
  e.textContent = text || "";
  if (text) toast(text);
}

/// Sends an edit; the model it returns is shown. True when it was kept.
async function send(body) {
  const r = await edit(Object.assign({ machine: ed.machine }, body));
  if (!r.ok) {
    error(r.body.error || "error " + r.status);
    return false;
  }
  error("");
  take(r.body);
  return true;
}

function take(model) {
  if (model.catalogue) ed.catalogue = model.catalogue;
  ed.model = model;
  ed.machine = model.machine || null;
  const m = machine();
  if (m && ed.picked >= m.states.length) ed.picked = Math.max(0, m.states.length - 1);
  render();
}

// ---- the graph ---------------------------------------------------------------------------------

function drawGraph() {
  if (!ed.on || !ed.model || !ed.model.svg) return;
  const svg = showGraph(ed.model.svg, (i) => pick(i));
  svg.classList.add("edited");
  for (const f of findings()) {
    let id = null;
    if (f.global != null) id = "m0_g" + f.global;
    else if (f.transition != null) id = "m0_t" + f.state + "_" + f.transition;
    else if (f.state != null) id = "m0_s" + f.state;
    const n = id && svg.querySelector("#" + id);
    if (!n) continue;
    n.classList.add("finding", f.level);
    const t = document.createElementNS("http://www.w3.org/2000/svg", "title");
    t.textContent = f.message;
    n.append(t);
  }
  const p = svg.querySelector("#m0_s" + ed.picked);
  if (p) p.classList.add("picked");
}

function findings() {
  return ed.model ? ed.model.findings.filter((f) => !f.machine || f.machine === ed.machine) : [];
}

function pick(i) {
  ed.picked = i;
  render();
}

// ---- the card ----------------------------------------------------------------------------------

function button(text, id, onclick, title) {
  const b = el("button", "", text);
  if (id) b.id = id;
  if (title) b.title = title;
  b.onclick = onclick;
  return b;
}

function input(id, placeholder) {
  const i = el("input");
  i.id = id;
  i.placeholder = placeholder;
  return i;
}

function section(title) {
  const s = el("div", "edit-section");
  s.append(el("h3", "", title));
  return s;
}

function renderFindings(box) {
  const s = section("Check");
  const list = el("ul", "findings");
  list.id = "edit-findings";
  const all = findings();
  if (!all.length) list.append(el("li", "none", "No findings: swplay check passes."));
  for (const f of all) {
    const li = el("li", f.level, f.message);
    li.title = f.path;
    if (f.state != null) li.onclick = () => pick(f.state);
    list.append(li);
  }
  const others = ed.model.findings.length - all.length;
  if (others > 0) list.append(el("li", "none", others + " more in other machines"));
  s.append(list);
  box.append(s);
}

function renderStates(box, m) {
  const s = section("States");
  const list = el("ul", "edit-states");
  list.id = "edit-states";
  m.states.forEach((st, i) => {
    const li = el("li", i === ed.picked ? "picked" : "");
    li.dataset.state = st.name;
    li.append(el("span", "name", st.name));
    const starts = m.start != null ? m.start === st.name : i === 0;
    if (starts) li.append(el("span", "badge", "start"));
    li.append(el("span", "count", st.actions.length + " actions"));
    li.onclick = () => pick(i);
    list.append(li);
  });
  if (!m.states.length) list.append(el("li", "none", "No states yet: add the first, it starts the machine."));
  s.append(list);
  const add = el("div", "edit-row");
  const name = input("edit-new-state", "New state's name");
  const go = () => send({ op: "addState", name: name.value }).then((ok) => ok && pick(machine().states.length - 1));
  name.onkeydown = (e) => {
    if (e.key === "Enter") go();
  };
  add.append(name, button("Add state", "edit-add-state", go));
  s.append(add);
  box.append(s);
}

function renderState(box, m) {
  const st = m.states[ed.picked];
  if (!st) return;
  const s = section("State " + st.name);
  s.id = "edit-state";
  const head = el("div", "edit-row");
  const rename = input("edit-rename", "New name");
  rename.value = st.name;
  head.append(
    rename,
    button("Rename", "edit-rename-go", () => send({ op: "renameState", state: st.name, name: rename.value })),
    button("Start here", "edit-set-start", () => send({ op: "setStart", state: st.name }), "Make it the machine's start state"),
    button("Delete", "edit-delete-state", () => send({ op: "deleteState", state: st.name }), "Delete the state and the transitions into it"),
  );
  s.append(head);

  // Actions, in the order they run.
  const acts = el("ol", "edit-actions");
  acts.id = "edit-actions";
  st.actions.forEach((a, i) => {
    const li = el("li");
    const line = actionLine(a);
    li.append(el("span", "type", line.type), el("span", "params", line.params));
    const tools = el("span", "tools");
    tools.append(
      button("\u270e", "", () => openForm(a.type, a.params, i), "Change its parameters"),
      button("\u2191", "", () => send({ op: "moveAction", state: st.name, index: i, to: i - 1 }), "Run it earlier"),
      button("\u2193", "", () => send({ op: "moveAction", state: st.name, index: i, to: i + 1 }), "Run it later"),
      button("\u00d7", "", () => send({ op: "deleteAction", state: st.name, index: i }), "Delete the action"),
    );
    if (i === 0) tools.children[1].disabled = true;
    if (i === st.actions.length - 1) tools.children[2].disabled = true;
    li.append(tools);
    acts.append(li);
  });
  if (!st.actions.length) acts.append(el("li", "none", "No actions."));
  s.append(el("h4", "", "Actions"), acts);

  // A new action: its type from the catalogue, then its form.
  const pickType = el("select");
  pickType.id = "edit-action-type";
  pickType.append(new Option("Add an action\u2026", ""));
  const groups = {};
  for (const t of ed.catalogue) {
    if (!groups[t.category]) {
      groups[t.category] = el("optgroup");
      groups[t.category].label = t.category || "Other";
      pickType.append(groups[t.category]);
    }
    const o = new Option(t.name, t.name);
    o.title = t.description;
    groups[t.category].append(o);
  }
  ed.form = null;
  const formBox = el("div");
  formBox.id = "edit-action-form";
  const addAction = button("Add action", "edit-add-action", async () => {
    const form = ed.form;
    if (!form) return;
    let params;
    try {
      params = form.params();
    } catch (e) {
      error(e.message);
      return;
    }
    // The model it returns draws the card afresh, without the form.
    if (form.index != null) send({ op: "setAction", state: st.name, index: form.index, params });
    else send({ op: "addAction", state: st.name, type: form.type, params });
  });
  addAction.hidden = true;
  // The form of a new action of `type`, or (`index`) of the action there, filled with `values`.
  const openForm = (type, values, index) => {
    formBox.textContent = "";
    const decl = ed.catalogue.find((t) => t.name === type);
    ed.form = null;
    addAction.hidden = !decl;
    if (!decl) return;
    const f = actionForm(decl, m, ed.model.objects, values);
    ed.form = { type: decl.name, params: f.params, index };
    addAction.textContent = index != null ? "Change action " + (index + 1) : "Add action";
    if (index != null) {
      pickType.value = "";
      formBox.prepend(el("div", "hint", "Changing action " + (index + 1) + ", " + type + ":"));
    }
    formBox.append(f.element);
  };
  pickType.onchange = () => openForm(pickType.value, null, null);
  s.append(pickType, formBox, addAction);

  // Transitions, by event.
  const [trs, addT] = transitionEditor(m, st.name, st.transitions, {
    list: "edit-transitions", event: "edit-event", to: "edit-to", add: "edit-add-transition",
    placeholder: "Event (STOP, FINISHED)", addText: "Add transition", none: "No transitions.",
  });
  s.append(el("h4", "", "Transitions"), trs, addT);
  box.append(s);
}

/// A list of transitions (state `from`'s, or with `from` null the machine's global ones), each
/// with its delete button, and a row that adds one: the ids name the list and the row's fields.
function transitionEditor(m, from, transitions, ids) {
  const list = el("ul", "edit-transitions");
  list.id = ids.list;
  for (const t of transitions) {
    const li = el("li");
    li.append(el("span", "event", t.event), el("span", "", " \u2192 " + t.to));
    li.append(button("\u00d7", "", () => send({ op: "deleteTransition", state: from, event: t.event }), "Delete the transition"));
    list.append(li);
  }
  if (!transitions.length) list.append(el("li", "none", ids.none));
  const add = el("div", "edit-row");
  const event = input(ids.event, ids.placeholder);
  const to = el("select");
  to.id = ids.to;
  for (const x of m.states) to.append(new Option(x.name, x.name));
  add.append(event, to, button(ids.addText, ids.add, () => send({ op: "addTransition", state: from, event: event.value, to: to.value })));
  return [list, add];
}

/// Transitions taken from whatever state is active (the machine's global transitions).
function renderGlobal(box, m) {
  if (!m.states.length) return;
  const s = section("Any state");
  const [list, add] = transitionEditor(m, null, m.global, {
    list: "edit-global", event: "edit-global-event", to: "edit-global-to", add: "edit-add-global",
    placeholder: "Event taken in any state", addText: "Add", none: "No transitions from any state.",
  });
  s.append(list, add);
  box.append(s);
}

function renderVariables(box, m) {
  const s = section("Variables");
  const list = el("ul", "edit-vars");
  list.id = "edit-vars";
  for (const v of m.variables) list.append(el("li", "", v.name + " : " + v.kind + " = " + show(v.value)));
  if (!m.variables.length) list.append(el("li", "none", "No variables."));
  const add = el("div", "edit-row");
  const name = input("edit-var-name", "Name");
  const kind = el("select");
  kind.id = "edit-var-kind";
  for (const k of KINDS) kind.append(new Option(k, k));
  const value = input("edit-var-value", "Value (0, [0, 1, 0], \"text\")");
  add.append(
    name,
    kind,
    value,
    button("Add variable", "edit-add-var", () => {
      const body = { op: "addVariable", name: name.value, kind: kind.value };
      if (value.value !== "") {
        try {
          body.value = JSON.parse(value.value);
        } catch (e) {
          body.value = value.value;
        }
      }
      send(body);
    }),
  );
  s.append(list, add);
  if (m.variables.length) {
    // One renamed (the machine's bindings of it follow) or deleted (refused while bound).
    const change = el("div", "edit-row");
    const which = el("select");
    which.id = "edit-var-pick";
    for (const v of m.variables) which.append(new Option(v.name, v.name));
    const rename = input("edit-var-new-name", "New name");
    change.append(
      which,
      rename,
      button("Rename", "edit-var-rename", () => send({ op: "renameVariable", variable: which.value, name: rename.value }), "Rename it, and where the machine's actions bind it"),
      button("Delete", "edit-var-delete", () => send({ op: "deleteVariable", variable: which.value }), "Delete it (refused while an action binds it)"),
    );
    s.append(change);
  }
  box.append(s);
}

/// The machines of the scene: one added to an object (by name), the shown one deleted.
function renderMachines(box, m) {
  const s = section("Machines");
  s.id = "edit-machines";
  if (ed.model.machines.length > 1) {
    const choose = el("select");
    choose.id = "edit-machine";
    for (const x of ed.model.machines) choose.append(new Option(x.object + "/" + x.name, x.pointer));
    choose.value = ed.machine;
    choose.onchange = () => {
      ed.machine = choose.value;
      ed.picked = 0;
      send({ op: "open" });
    };
    s.append(choose);
  }
  if (m) {
    const row = el("div", "edit-row");
    row.append(
      el("span", "name", m.object + "/" + m.name),
      button("Delete machine", "edit-delete-machine", () => send({ op: "deleteMachine" }).then((ok) => ok && (ed.picked = 0)), "Delete the machine from its object"),
    );
    s.append(row);
  }
  const add = el("div", "edit-row");
  const object = el("select");
  object.id = "edit-machine-object";
  for (const o of ed.model.objects) object.append(new Option(o.path, o.pointer));
  if (m) {
    const owner = ed.model.objects.find((o) => o.path === m.object);
    if (owner) object.value = owner.pointer;
  }
  const name = input("edit-machine-name", "New machine's name");
  add.append(
    object,
    name,
    button("Add machine", "edit-add-machine", () => {
      ed.picked = 0;
      send({ op: "addMachine", machine: null, object: object.value, name: name.value });
    }),
  );
  if (!ed.model.objects.length) add.append(el("div", "hint", "The scene has no object to put a machine on."));
  s.append(add);
  box.append(s);
}

function render() {
  const card = $("#edit-card");
  const box = $("#edit-body");
  box.textContent = "";
  if (!ed.on || !ed.model) return;
  card.hidden = false;
  $("#edit-file").textContent = ed.model.file + (ed.model.dirty ? " \u2022 not saved" : "");
  $("#edit-save").disabled = !ed.model.dirty;
  $("#edit-undo").disabled = !ed.model.undo;
  $("#edit-undo").title = ed.model.undo ? "Undo the last edit not saved (" + ed.model.undo + " to undo)" : "Nothing to undo";
  const m = machine();
  if (!m) {
    box.append(el("div", "hint", "The scene has no state machine yet: add one to an object."));
    renderMachines(box, null);
    return;
  }
  renderFindings(box);
  renderMachines(box, m);
  renderStates(box, m);
  renderState(box, m);
  renderGlobal(box, m);
  renderVariables(box, m);
  drawGraph();
}

async function setEditing(editing) {
  ed.on = editing;
  document.body.classList.toggle("editing", editing);
  $("#edit-toggle").classList.toggle("on", editing);
  $("#edit-card").hidden = !editing;
  if (editing) {
    await send({ op: "open" });
  } else if (state.selected != null) {
    selectMachine(state.selected); // the running machine's graph again
  }
}

async function save() {
  const r = await edit({ op: "save" });
  if (!r.ok) {
    error(r.body.error || "error " + r.status);
    return;
  }
  sessionStorage.setItem(KEEP, JSON.stringify({ machine: ed.machine, state: ed.picked }));
  expectRestart();
  error("");
  $("#edit-file").textContent = ed.model.file + " \u2022 saved; the run restarts";
  toast("Saved " + r.body.saved + ": the run restarts on it", true);
  // The server goes on a moment (its reply sent), stops, and the restarted run serves the same
  // port: once it does, the page starts afresh on it.
  const restarted = async () => {
    if (await serving()) location.reload();
    else setTimeout(restarted, 300);
  };
  setTimeout(restarted, 800);
}

async function revert() {
  const r = await edit({ op: "revert", machine: ed.machine });
  if (!r.ok) return error(r.body.error || "error " + r.status);
  error("");
  take(r.body);
}

async function start() {
  // Only whether there is a scene to edit: the scene is loaded for editing once editing is on.
  const r = await edit({ op: "status" });
  if (!r.ok || !r.body.editable) return; // nothing to edit here (a recorded trace)
  $("#edit-toggle").hidden = false;
  $("#edit-toggle").onclick = () => setEditing(!ed.on);
  $("#edit-save").onclick = save;
  $("#edit-revert").onclick = revert;
  $("#edit-undo").onclick = () => send({ op: "undo" });
  let kept = null;
  try {
    kept = JSON.parse(sessionStorage.getItem(KEEP) || "null");
  } catch (e) {
    kept = null;
  }
  sessionStorage.removeItem(KEEP);
  if (kept) {
    ed.machine = kept.machine;
    ed.picked = kept.state || 0;
  }
  if (r.body.editing || kept) setEditing(true);
}

// The running machine's graph replaces the edited one when a machine is selected: draw it again.
on("selected", () => drawGraph());

start();
