// The live page: the scene from /api/scene, then a running scene's stream (live.js) or a
// recorded trace's replay (trace.js). The panels are modules of their own, each following the
// page's events (events.js); a new panel is a module imported here, with its place in
// index.html.

import { fetchScene } from "./api.js";
import { emit } from "./events.js";
import { follow } from "./live.js";
import { selectMachine } from "./selection.js";
import { state } from "./state.js";
import { loadTrace } from "./trace.js";

// The panels.
import "./panels/header.js";
import "./panels/tree.js";
import "./panels/graph.js";
import "./panels/send_event.js";
import "./panels/object.js";
import "./panels/variables.js";
import "./panels/actions.js";
import "./panels/timeline.js";
import "./view/view.js";
import "./panels/breakpoints.js";
import "./edit.js";

async function start() {
  const scene = await fetchScene();
  state.scene = scene;
  state.mode = scene.mode;
  for (const m of scene.machines) state.byPath[m.path] = m;
  emit("status", scene.status);
  if (state.mode === "trace") return loadTrace();
  emit("scene");
  follow();
  if (scene.machines.length) selectMachine(scene.machines[0].id);
}

start();
