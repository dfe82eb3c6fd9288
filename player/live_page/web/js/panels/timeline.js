// The timeline: events, state changes, variable changes (a trace's) and log lines, newest first,
// with a filter; the entries the batches left out are counted.

import { $, atMostEvery, el, show } from "../dom.js";
import { on } from "../events.js";
import { selectMachine } from "../selection.js";
import { machineById, state } from "../state.js";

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
  // A machine that came after the page loaded the scene is not there to select.
  if (typeof r.senderMachine === "number") return machineById(r.senderMachine) ? r.senderMachine : null;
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

// The timeline draws only the rows in view: every row is one line of ROW_HEIGHT pixels (a longer
// text is cut, whole in its tooltip), the rows above and below the view are room in a spacer, and
// the rows drawn are kept and filled anew. Changes are drawn in an animation frame, however many
// batches came, and new entries at most every NEW_EVERY ms (scrolling and filtering at once): a
// busy run costs the page a few dozen rows ten times a second.
const ROW_HEIGHT = 22;
const OVERSCAN = 4; // rows drawn past each edge of the view
const NEW_EVERY = 100;

let shown = []; // the entries that pass the filter, newest first
let filterText = "";
const drawn = []; // the row elements, by place in the view
let pending = false;
let refilter = true;
let firstShown = null; // the newest entry shown at the last draw

function rowText(r) {
  // Made once for each entry: the texts never change.
  if (r.rowText === undefined) {
    if (r.type === "event" && r.ignored === undefined) r.ignored = ignored(r);
    const [who, what] = entryText(r);
    r.rowText = [who, what];
    r.rowSearch = (who + " " + what + " " + r.type + " " + (r.sender || "")).toLowerCase();
  }
  return r.rowText;
}

function fill(row, r) {
  if (row.entry === r) return;
  row.entry = r;
  const [who, what] = rowText(r);
  row.className = "entry " + r.type + (r.level ? " " + r.level : "") + (r.ignored ? " ignored" : "");
  row.f.textContent = r.frame;
  row.k.textContent = kindText(r);
  row.m.textContent = who + "  ";
  row.w.textContent = what;
  const id = r.type === "event" && r.sender ? senderMachine(r) : null;
  row.s.textContent = r.type === "event" && r.sender ? "from " + r.sender : "";
  row.s.className = "s" + (id !== null ? " link" : "");
  row.s.title = id !== null ? "Select the sending machine" : "";
  row.s.onclick = id !== null ? () => selectMachine(id) : null;
  row.title = who + "  " + what + (r.type === "event" && r.sender ? "  from " + r.sender : "");
}

function makeRow() {
  const row = el("div", "entry");
  row.f = el("span", "f");
  row.k = el("span", "k");
  const t = el("span", "t");
  row.m = el("span", "m");
  row.w = document.createTextNode("");
  row.s = el("span", "s");
  t.append(row.m, row.w, row.s);
  row.append(row.f, row.k, t);
  return row;
}

function draw() {
  pending = false;
  const box = $("#timeline");
  if (refilter) {
    refilter = false;
    const f = filterText;
    shown = f ? state.timeline.filter((r) => rowText(r) && r.rowSearch.includes(f)) : state.timeline;
    // Entries that came above the view push it down: what the reader looks at stays in place.
    if (box.scrollTop > 0 && firstShown && shown[0] !== firstShown) {
      const was = shown.indexOf(firstShown);
      if (was > 0) box.scrollTop += was * ROW_HEIGHT;
    }
    firstShown = shown[0] || null;
  }
  let list = box.firstChild;
  if (!list) {
    list = el("div", "rows");
    box.append(list);
  }
  list.style.height = shown.length * ROW_HEIGHT + "px";
  const first = Math.max(0, Math.floor(box.scrollTop / ROW_HEIGHT) - OVERSCAN);
  const count = Math.min(shown.length - first, Math.ceil(box.clientHeight / ROW_HEIGHT) + 2 * OVERSCAN);
  while (drawn.length < count) {
    const row = makeRow();
    drawn.push(row);
    list.append(row);
  }
  for (let i = 0; i < drawn.length; ++i) {
    const row = drawn[i];
    if (i >= count) {
      row.hidden = true;
      row.entry = null;
      continue;
    }
    row.hidden = false;
    row.style.top = (first + i) * ROW_HEIGHT + "px";
    fill(row, shown[first + i]);
  }
  $("#timeline-count").textContent =
    state.timeline.length + " entries" + (state.notShown ? " \u00b7 " + state.notShown.toLocaleString("en-US") + " more not shown" : "") +
    (filterText ? " \u00b7 " + shown.length + " match" : "");
}

function later(again) {
  refilter = refilter || again;
  if (!pending) {
    pending = true;
    requestAnimationFrame(draw);
  }
}

const drawNew = () => {
  refilter = true;
  draw();
};
const drawNewLive = atMostEvery(NEW_EVERY, drawNew);
// A live run's entries come in a stream; a trace's when the scrubber moves, drawn at once.
on("timeline", () => (state.mode === "live" ? drawNewLive() : drawNew()));
$("#timeline-filter").oninput = () => {
  filterText = $("#timeline-filter").value.trim().toLowerCase();
  later(true);
};
$("#timeline").onscroll = () => later(false);
new ResizeObserver(() => later(false)).observe($("#timeline"));
