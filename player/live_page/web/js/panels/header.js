// The header: the run's status and frame, and the controls (pause, resume, step, speed); for a
// trace, the scrubber instead of the controls.

import { control } from "../api.js";
import { $ } from "../dom.js";
import { on } from "../events.js";
import { state } from "../state.js";

let shownFrame = -1;

function setStatus(s) {
  // Replies and batches travel on different connections: a reply may come after a newer batch.
  if (state.mode === "live" && s.frame < shownFrame) return;
  shownFrame = s.frame;
  $("#frame").textContent = s.frame;
  const chip = $("#status");
  if (state.mode === "trace") {
    chip.className = "chip trace";
    chip.textContent = "recorded trace";
    return;
  }
  const what = s.ended ? "ended" : s.paused ? "paused" : "running";
  chip.className = "chip " + what;
  chip.textContent = what + (s.late ? " \u00b7 " + s.late + " late" : "");
  if (s.paused && s.break != null) {
    const b = state.breaks.find((x) => x.id === s.break);
    chip.textContent += " \u00b7 breakpoint " + (b ? b.text : "#" + s.break);
  }
  const sp = String(s.speed);
  if ($("#speed").value !== sp) $("#speed").value = sp;
}

on("status", setStatus);
on("offline", () => {
  const chip = $("#status");
  chip.className = "chip gone";
  chip.textContent = "swplay gone";
});
on("scene", () => {
  if (state.mode !== "trace") return;
  $("#controls").style.display = "none";
  $("#scrubber").style.display = "flex";
});

$("#pause").onclick = () => control({ op: "pause" });
$("#resume").onclick = () => control({ op: "resume" });
$("#step").onclick = () => control({ op: "step", frames: 1 });
$("#step-n").onclick = () => control({ op: "step", frames: Number($("#step-count").value) });
$("#speed").onchange = (e) => control({ op: "speed", speed: e.target.value === "max" ? "max" : Number(e.target.value) });
