// A running scene: the stream of batches for what the page shows, applied to the page's state.
// A batch (docs/live_page.md) carries "full" (the first: start afresh), "status", "active" (the
// machines whose state changed: the selected one as { state, from, event }, the others as their
// state alone), "timeline" and "dropped" (entries left out), and "watch".

import { openStream } from "./api.js";
import { emit, on } from "./events.js";
import { atMostEvery } from "./dom.js";
import { MAX_TIMELINE, state } from "./state.js";

// Batches are applied as they come, but what they changed is shown at most every SHOW_EVERY ms
// (the panels follow the events emitted then): a page drawing 30 batches a second would draw
// 30 frames a second, most of them for a counter that moved by two.
const SHOW_EVERY = 60;
const changed = { status: null, moved: null, all: false, timeline: false, watch: false };

function apply(b) {
  if (b.full) {
    state.timeline = [];
    state.notShown = 0;
    changed.all = true;
  }
  if (b.status) changed.status = b.status;
  if (b.active) {
    changed.moved = changed.moved || new Set();
    for (const [id, a] of Object.entries(b.active)) {
      state.active[Number(id)] = typeof a === "number" ? { state: a, from: -1, event: null } : a;
      changed.moved.add(Number(id));
    }
  }
  if (b.dropped) state.notShown += b.dropped;
  if (b.timeline) {
    for (const r of b.timeline) state.timeline.unshift(r);
    if (state.timeline.length > MAX_TIMELINE) state.timeline.length = MAX_TIMELINE;
    changed.timeline = true;
  }
  if (b.watch) {
    state.watch = b.watch;
    changed.watch = true;
  }
  show();
}

const show = atMostEvery(SHOW_EVERY, () => {
  const c = Object.assign({}, changed);
  Object.assign(changed, { status: null, moved: null, all: false, timeline: false, watch: false });
  if (c.status) emit("status", c.status);
  if (c.timeline) emit("timeline");
  if (c.watch) emit("watch");
  // The machines that moved; after a full batch, every one.
  if (c.moved) emit("moved", c.all ? undefined : [...c.moved]);
});

/// Opens the stream for the current selection.
export function follow() {
  openStream(state.selected, state.selectedObject, apply);
}

on("selected", () => {
  if (state.mode === "live") follow();
});
