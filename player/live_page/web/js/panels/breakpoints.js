// Breakpoints (a live run's): the list set (from the command line's --break or here), a box to
// add one in any of the forms swplay run --break takes, a button to remove each; the one that
// paused the run is marked. The state panel adds "break on entering" for the state shown.

import { control } from "../api.js";
import { $, el, toast } from "../dom.js";
import { emit, on } from "../events.js";
import { state } from "../state.js";

function render() {
  const ul = $("#breaks");
  ul.textContent = "";
  for (const b of state.breaks) {
    const li = el("li", b.id === state.breakHit ? "hit" : "");
    li.dataset.id = b.id;
    li.append(el("span", "text", b.text));
    const x = el("button", "remove", "\u00d7");
    x.title = "Remove this breakpoint";
    x.onclick = () => change({ op: "break", remove: b.id });
    li.append(x);
    ul.append(li);
  }
  if (!state.breaks.length) ul.append(el("li", "none", "None: the run pauses only when asked."));
  const hit = state.breaks.find((b) => b.id === state.breakHit);
  $("#break-hit").textContent = hit ? "stopped at " + hit.text : "";
}

async function change(body) {
  const r = await control(body);
  if (!r) return false;
  state.breaks = r.breaks || [];
  render();
  return true;
}

/// Adds breakpoint `text`; true when the run took it.
export async function addBreakpoint(text) {
  const ok = await change({ op: "break", add: text });
  if (ok) toast("breakpoint set: " + text, true);
  return ok;
}

on("scene", () => {
  if (state.mode !== "live") {
    $("#breaks-card").style.display = "none";
    return;
  }
  control({ op: "break" }, true).then((r) => {
    if (!r) return;
    state.breaks = r.breaks || [];
    render();
    emit("status", r.status);
  });
});
on("status", (s) => {
  if (state.mode !== "live") return;
  const hit = s.break == null ? null : s.break;
  if (hit === state.breakHit) return; // nothing to draw anew
  state.breakHit = hit;
  const known = s.break == null || state.breaks.some((b) => b.id === s.break);
  if (!known) change({ op: "break" });
  else render();
});

$("#break-add").onclick = async () => {
  const t = $("#break-text").value.trim();
  if (t && (await addBreakpoint(t))) $("#break-text").value = "";
};
$("#break-text").onkeydown = (e) => {
  if (e.key === "Enter") $("#break-add").click();
};
