// A running scene: the stream of batches for what the page shows, applied to the page's state.
// A batch (docs/live_page.md) carries "full" (the first: start afresh), "status", "active" (the
// machines whose state changed: the selected one as { state, from, event }, the others as their
// state alone), "timeline" and "dropped" (entries left out), and "watch".

import { openStream } from "./api.js";
import { emit, on } from "./events.js";
import { MAX_TIMELINE, state } from "./state.js";

function apply(b) {
  if (b.full) {
    state.timeline = [];
    state.notShown = 0;
  }
  if (b.status) emit("status", b.status);
  let moved = false;
  if (b.active) {
    for (const [id, a] of Object.entries(b.active))
      state.active[Number(id)] = typeof a === "number" ? { state: a, from: -1, event: null } : a;
    moved = true;
  }
  if (b.dropped) state.notShown += b.dropped;
  if (b.timeline) {
    for (const r of b.timeline) state.timeline.unshift(r);
    if (state.timeline.length > MAX_TIMELINE) state.timeline.length = MAX_TIMELINE;
    emit("timeline");
  }
  if (b.watch) {
    state.watch = b.watch;
    emit("watch");
  }
  if (moved) emit("moved");
}

/// Opens the stream for the current selection.
export function follow() {
  openStream(state.selected, state.selectedObject, apply);
}

on("selected", () => {
  if (state.mode === "live") follow();
});
