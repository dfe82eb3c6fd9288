// The timeline: events, state changes, variable changes (a trace's) and log lines, newest first,
// with a filter; the entries the batches left out are counted.

import { $, el, show } from "../dom.js";
import { on } from "../events.js";
import { state } from "../state.js";

const MAX_SHOWN = 400;

/// Whether event entry `r` was ignored: no transition of the state it came in (nor a global one)
/// takes it. Unknown when the scene does not have the machine's transitions.
function ignored(r) {
  const m = state.byPath[r.machine];
  if (!m || m.graph === false || !r.state) return false;
  const s = m.states.find((x) => x.name === r.state);
  if (!s) return false;
  return !s.transitions.some((t) => t.event === r.event) && !m.global.some((t) => t.event === r.event);
}

function entryText(r) {
  if (r.type === "event")
    return [r.machine, "\u2190 " + r.event + (r.state ? "  in " + r.state : "") + (r.ignored ? "  (ignored: no transition takes it)" : "")];
  if (r.type === "state") return [r.machine, (r.from || "\u2205") + " \u2192 " + r.to + (r.event ? "  on " + r.event : "")];
  if (r.type === "var") return [r.machine, r.name + " = " + show(r.value)];
  if (r.type === "page")
    return ["the page", r.op + (r.frames ? " " + r.frames : "") + (r.speed ? " " + r.speed : "") +
      (r.machine ? " " + r.machine : "") + (r.event ? " \u2190 " + r.event : "") + (r.name ? " " + r.name + " = " + show(r.value) : "")];
  return [r.source, r.text];
}

function kindText(r) {
  if (r.type === "state") return "state";
  if (r.ignored) return "ignored";
  return r.type === "log" ? r.level || "log" : r.type;
}

function renderTimeline() {
  const f = $("#timeline-filter").value.trim().toLowerCase();
  const box = $("#timeline");
  box.textContent = "";
  let n = 0;
  for (const r of state.timeline) {
    if (r.type === "event" && r.ignored === undefined) r.ignored = ignored(r);
    const [who, what] = entryText(r);
    if (f && !(who + " " + what + " " + r.type).toLowerCase().includes(f)) continue;
    if (++n > MAX_SHOWN) break;
    const e = el("div", "entry " + r.type + (r.level ? " " + r.level : "") + (r.ignored ? " ignored" : ""));
    e.append(el("span", "f", r.frame), el("span", "k", kindText(r)));
    const t = el("span", "t");
    t.append(el("span", "m", who + "  "), document.createTextNode(what));
    e.append(t);
    box.append(e);
  }
  $("#timeline-count").textContent =
    state.timeline.length + " entries" + (state.notShown ? " \u00b7 " + state.notShown.toLocaleString("en-US") + " more not shown" : "");
}

on("timeline", renderTimeline);
$("#timeline-filter").oninput = renderTimeline;
