// The form of one action, built from its declaration as the catalogue lists it (the same listing
// as `swplay actions --json`): a row per parameter with its name, a star when it is required, its
// tooltip, and a control for its kind: a variable picker listing the machine's variables of the
// kind the parameter binds (a parameter the action writes to takes a variable only), an object
// picker listing "owner" and the objects that carry the component the parameter must carry, a
// choice of an enumeration's members (a key, an axis), a number, a yes/no choice, or text (JSON where the kind is not text). A parameter left empty keeps
// its default, shown greyed in its place.

import { el } from "./dom.js";

const TEXT_KINDS = ["string", "StringVar", "StateEvent", "Key", "LogLevel"];
const NUMBER_KINDS = ["float", "int", "FloatVar", "IntVar"];
const OBJECT_KINDS = ["OwnerDefault", "SceneObject", "SceneObjectVar"];

function shown(v) {
  return v === null || v === undefined ? "" : typeof v === "string" ? v : JSON.stringify(v);
}

/// What the default says, for the placeholder: "default: 0", "default: none".
function defaultText(p) {
  const d = p.default;
  if (d === null || (d && typeof d === "object" && !Array.isArray(d) && d.var === null)) return "default: none";
  return "default: " + shown(d);
}

/// Puts a value the scene file gives into a select, adding it when it is not among the choices.
function choose(select, value) {
  if (![...select.options].some((o) => o.value === value)) select.append(new Option(value, value));
  select.value = value;
}

/// One parameter's row: { row, value() } where value() is the JSON to send, undefined to leave it
/// out, or throws with the reason. `given`: the value the scene file gives it now (undefined: none).
function parameterRow(p, machine, objects, given) {
  const row = el("div", "param-row");
  row.title = p.tooltip || "";
  const label = el("label", "", p.name + (p.required ? " *" : ""));
  label.htmlFor = "edit-param-" + p.name;
  row.append(label);
  const controls = el("div", "param-controls");
  row.append(controls);
  let bind = null;
  if (p.binds) {
    bind = el("select", "bind");
    bind.id = "edit-bind-" + p.name;
    bind.append(new Option(p.output ? "choose a " + p.binds + " variable" : "constant", ""));
    const vars = machine.variables.filter((v) => v.kind === p.binds);
    for (const v of vars) bind.append(new Option("$" + v.name, v.name));
    if (!vars.length) {
      const none = new Option("(no " + p.binds + " variable)", "");
      none.disabled = true;
      bind.append(none);
    }
    controls.append(bind);
  }
  let input = null;
  let read = () => undefined;
  const objectKind = p.mustCarry || OBJECT_KINDS.includes(p.kind);
  if (p.output) {
    // the action writes its result there: a variable or nothing
  } else if (objectKind) {
    input = el("select");
    input.append(new Option(defaultText(p), ""));
    input.append(new Option("owner (the machine's object)", "owner"));
    for (const o of objects)
      if (!p.mustCarry || o.components.includes(p.mustCarry)) input.append(new Option(o.path, o.path));
    read = () => (input.value === "" ? undefined : input.value);
  } else if (p.choices && p.choices.length) {
    // An enumeration: its members, as the declaration names them.
    input = el("select");
    input.append(new Option(defaultText(p), ""));
    for (const c of p.choices) input.append(new Option(c, c));
    read = () => (input.value === "" ? undefined : input.value);
  } else if (p.kind === "bool" || p.binds === "bool") {
    input = el("select");
    input.append(new Option(defaultText(p), ""), new Option("true", "true"), new Option("false", "false"));
    read = () => (input.value === "" ? undefined : input.value === "true");
  } else if (NUMBER_KINDS.includes(p.kind)) {
    input = el("input");
    input.type = "number";
    input.step = "any";
    input.placeholder = defaultText(p);
    read = () => {
      if (input.value.trim() === "") return undefined;
      const n = Number(input.value);
      if (!Number.isFinite(n)) throw new Error(p.name + ": expected a number");
      return n;
    };
  } else {
    input = el("input");
    input.placeholder = defaultText(p);
    const text = TEXT_KINDS.includes(p.kind) || p.binds === "string";
    read = () => {
      const t = input.value;
      if (t === "") return undefined;
      if (text) return t;
      try {
        return JSON.parse(t);
      } catch (e) {
        return t;
      }
    };
  }
  if (input) {
    input.id = "edit-param-" + p.name;
    input.classList.add("constant");
    controls.append(input);
    if (bind) bind.onchange = () => (input.disabled = bind.value !== "");
  }
  // The value it has now, for an action being changed.
  if (given !== undefined && given !== null) {
    if (bind && typeof given === "object" && !Array.isArray(given) && "var" in given) {
      if (given.var != null) choose(bind, given.var);
      if (input) input.disabled = given.var != null;
    } else if (input && input.tagName === "SELECT") {
      choose(input, typeof given === "boolean" ? String(given) : String(given));
    } else if (input) {
      input.value = typeof given === "string" ? given : JSON.stringify(given);
    }
  }
  if (p.mustCarry) row.append(el("div", "param-note", "must carry " + p.mustCarry));
  const value = () => {
    if (bind && bind.value !== "") return { var: bind.value };
    const v = read();
    if (v === undefined && p.required) throw new Error(p.name + " is required" + (p.tooltip ? " (" + p.tooltip + ")" : ""));
    return v;
  };
  return { row, value };
}

/// The form of action type `decl` for a machine of the edited scene (`machine` from the edit model,
/// `objects` its objects), filled with `values` (an action's parameters as the file gives them, to
/// change it): { element, params() } where params() gives the parameters to send, or throws with
/// what is missing.
export function actionForm(decl, machine, objects, values) {
  const element = el("div", "action-form");
  if (decl.description) element.append(el("div", "hint", decl.description));
  const rows = [];
  for (const p of decl.parameters) {
    const r = parameterRow(p, machine, objects, values ? values[p.name] : undefined);
    rows.push([p.name, r]);
    element.append(r.row);
  }
  if (!decl.parameters.length) element.append(el("div", "hint", "No parameters."));
  const params = () => {
    const out = {};
    for (const [name, r] of rows) {
      const v = r.value();
      if (v !== undefined) out[name] = v;
    }
    return out;
  };
  return { element, params };
}

/// One action as a line: its type and the parameters the scene file gives it.
export function actionLine(a) {
  const parts = Object.entries(a.params).map(([k, v]) => k + "=" + (v && typeof v === "object" && "var" in v ? "$" + v.var : shown(v)));
  return { type: a.type, params: parts.join(", ") };
}
