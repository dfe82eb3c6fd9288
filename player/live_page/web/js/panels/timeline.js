// The timeline: events, state changes, variable changes (a trace's) and log lines, newest first,
// with a filter; the entries the batches left out are counted.

import { $, el, show } from "../dom.js";
import { on } from "../events.js";
import { selectMachine } from "../selection.js";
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

/// The machine that event entry `r`'s sender names, when it is an action of a machine the page
/// knows: a live batch gives its id, a trace only the text ("action PATH:STATE[I] TYPE"), whose
/// machine path is the longest known one before a colon.
function senderMachine(r) {
  if (typeof r.senderMachine === "number") return r.senderMachine;
  if (typeof r.sender !== "string" || !r.sender.startsWith("action ")) return null;
  const place = r.sender.slice(7, r.sender.lastIndexOf("["));
  for (let i = place.lastIndexOf(":"); i > 0; i = place.lastIndexOf(":", i - 1)) {
    const m = state.byPath[place.slice(0, i)];
    if (m && m.graph !== false) return m.id;
  }
  return null;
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
    if (f && !(who + " " + what + " " + r.type + " " + (r.sender || "")).toLowerCase().includes(f)) continue;
    if (++n > MAX_SHOWN) break;
    const e = el("div", "entry " + r.type + (r.level ? " " + r.level : "") + (r.ignored ? " ignored" : ""));
    e.append(el("span", "f", r.frame), el("span", "k", kindText(r)));
    const t = el("span", "t");
    t.append(el("span", "m", who + "  "), document.createTextNode(what));
    if (r.type === "event" && r.sender) {
      // Who sent it; an action's machine is selected by a click.
      const s = el("span", "s", "from " + r.sender);
      const id = senderMachine(r);
      if (id !== null) {
        s.classList.add("link");
        s.title = "Select the sending machine";
        s.onclick = () => selectMachine(id);
      }
      t.append(s);
    }
    e.append(t);
    box.append(e);
  }
  $("#timeline-count").textContent =
    state.timeline.length + " entries" + (state.notShown ? " \u00b7 " + state.notShown.toLocaleString("en-US") + " more not shown" : "");
}

on("timeline", renderTimeline);
$("#timeline-filter").oninput = renderTimeline;
