// The timeline: events, state changes, variable changes (a trace's) and log lines, newest first,
// with a filter; the entries the batches left out are counted.

import { $, el, show } from "../dom.js";
import { on } from "../events.js";
import { state } from "../state.js";

const MAX_SHOWN = 400;

function entryText(r) {
  if (r.type === "event") return [r.machine, "\u2190 " + r.event + (r.state ? "  in " + r.state : "")];
  if (r.type === "state") return [r.machine, (r.from || "\u2205") + " \u2192 " + r.to + (r.event ? "  on " + r.event : "")];
  if (r.type === "var") return [r.machine, r.name + " = " + show(r.value)];
  return [r.source, r.text];
}

function kindText(r) {
  if (r.type === "state") return "state";
  return r.type === "log" ? r.level || "log" : r.type;
}

function renderTimeline() {
  const f = $("#timeline-filter").value.trim().toLowerCase();
  const box = $("#timeline");
  box.textContent = "";
  let n = 0;
  for (const r of state.timeline) {
    const [who, what] = entryText(r);
    if (f && !(who + " " + what + " " + r.type).toLowerCase().includes(f)) continue;
    if (++n > MAX_SHOWN) break;
    const e = el("div", "entry " + r.type + (r.level ? " " + r.level : ""));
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
