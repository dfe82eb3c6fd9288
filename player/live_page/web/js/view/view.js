// The 3D view, a tab beside the machine graph: the scene as its main camera sees it (the engine's
// camera matrices, the canvas at the screen's shape, the widgets over it) or from a free orbit
// camera, the selected object lit, and a click on a mesh or a widget selecting its object. The
// view's stream is open only while the tab shows, so a page that does not look costs the run
// nothing. three.js (Debian's libjs-three, served by swplay) loads the first time the tab opens.
// For a recorded trace the view follows the scrubber: the scene is run again to that frame.

import { $, el, toast } from "../dom.js";
import { on } from "../events.js";
import { selectObject } from "../selection.js";
import { state } from "../state.js";
import { drawWidgets, widgetAt } from "./widgets.js";
import { closeViewStream, openViewStream, showFrame } from "./wire.js";

const box = $("#view3d");
const widgets = new Map(); // id -> widget record
let view = null; // the three.js scene (scene3d.js), once loaded
let showing = false;
let queued = false;
let size = [1, 1];

const bar = el("div", "v3-bar");
const modes = el("div", "v3-modes");
const cameraButton = el("button", "on", "Main camera");
const orbitButton = el("button", "", "Orbit");
const frameButton = el("button", "v3-frame", "Frame all");
const info = el("span", "v3-info", "");
const point = el("span", "v3-point", "");
modes.append(cameraButton, orbitButton);
bar.append(modes, frameButton, info, point);
const stage = el("div", "v3-stage");
const glCanvas = el("canvas", "v3-gl");
const uiCanvas = el("canvas", "v3-ui");
stage.append(glCanvas, uiCanvas);
const holder = el("div", "v3-holder");
holder.append(stage);
box.append(bar, holder);

function describeCamera() {
  const c = view.camera;
  if (!c) return "";
  const meshes = view.items.size + (view.items.size === 1 ? " mesh" : " meshes");
  const omitted = view.omitted.meshes ? " \u00b7 " + view.omitted.meshes + " more not shown (too many vertices)" : "";
  if (view.mode === "orbit") return "orbit \u00b7 " + meshes + omitted;
  let what = "no main camera: a view that frames every mesh";
  if (c.object != null) {
    const kind = c.orthographic ? "orthographic, size " + c.size : "perspective " + c.fov + "\u00b0";
    what = c.object + " \u00b7 " + kind + " \u00b7 near " + c.near + " \u00b7 far " + c.far + " \u00b7 aspect " + Number(c.aspect.toPrecision(4));
    if (c.problem) what = c.object + " cannot draw (" + c.problem + "): a view that frames every mesh";
  }
  return what + " \u00b7 " + meshes + omitted;
}

/// Fits the stage to its holder: at the screen's shape for the main camera, whole for the orbit.
function layout() {
  if (!view) return;
  const w = Math.max(1, holder.clientWidth);
  const h = Math.max(1, holder.clientHeight);
  let sw = w;
  let sh = h;
  if (view.mode === "camera") {
    const aspect = view.screen[0] / view.screen[1];
    sw = Math.min(w, h * aspect);
    sh = sw / aspect;
  }
  sw = Math.max(1, Math.floor(sw));
  sh = Math.max(1, Math.floor(sh));
  if (sw === size[0] && sh === size[1]) return;
  size = [sw, sh];
  stage.style.width = sw + "px";
  stage.style.height = sh + "px";
  view.resize(sw, sh);
  uiCanvas.width = sw;
  uiCanvas.height = sh;
}

function draw() {
  queued = false;
  if (!view || !showing) return;
  layout();
  view.render();
  const g = uiCanvas.getContext("2d");
  if (view.mode === "camera") drawWidgets(g, widgets, view.screen, size, state.selectedObject);
  else g.clearRect(0, 0, size[0], size[1]);
  info.textContent = describeCamera();
  box.dataset.meshes = view.items.size;
  box.dataset.frame = view.frame;
  box.dataset.selected = view.selected == null ? "" : view.selected;
  box.dataset.mode = view.mode;
}

function redraw() {
  if (queued) return;
  queued = true;
  requestAnimationFrame(draw);
}

function onBatch(b) {
  if (b.full) widgets.clear();
  view.apply(b);
  for (const w of b.widgets || []) widgets.set(w.id, w);
  for (const id of b.widgetsGone || []) widgets.delete(id);
  box.dataset.ready = "1";
  redraw();
}

function setMode(mode) {
  view.setMode(mode);
  cameraButton.classList.toggle("on", mode === "camera");
  orbitButton.classList.toggle("on", mode === "orbit");
  frameButton.style.display = mode === "orbit" ? "" : "none";
  uiCanvas.style.pointerEvents = mode === "orbit" ? "none" : "";
  size = [0, 0];
  redraw();
}

let loading = null;
/// Loads three.js and makes the scene, once; whether it could.
function load() {
  if (!loading)
    loading = import("./scene3d.js").then(
      ({ View3D }) => {
        view = new View3D(glCanvas);
        view.controls.addEventListener("change", redraw);
        new ResizeObserver(redraw).observe(holder);
        setMode("camera");
        return true;
      },
      (e) => {
        holder.textContent = "";
        holder.append(el("div", "hint", "The 3D view cannot start: " + e.message));
        return false;
      }
    );
  return loading;
}

async function show() {
  showing = true;
  $("#graph").hidden = true;
  box.hidden = false;
  $("#tab-graph").classList.remove("on");
  $("#tab-view3d").classList.add("on");
  if (!(await load()) || !showing) return;
  box.dataset.ready = "";
  openViewStream(onBatch);
  if (state.mode === "trace") showFrame(Number($("#scrub").value));
  redraw();
}

function hide() {
  showing = false;
  closeViewStream();
  box.hidden = true;
  $("#graph").hidden = false;
  $("#tab-view3d").classList.remove("on");
  $("#tab-graph").classList.add("on");
}

// A click (a press and release that did not drag the orbit) picks a widget or a mesh; on nothing
// it clears the object selection. The widgets' layer takes the pointer over the main camera's
// view and lets it through to the orbit controls (on the canvas below) in the orbit view.
let pressed = null;
stage.addEventListener("pointerdown", (e) => (pressed = [e.offsetX, e.offsetY]));
stage.addEventListener("pointerup", (e) => {
  if (!view || !pressed || Math.hypot(e.offsetX - pressed[0], e.offsetY - pressed[1]) > 4) return;
  pressed = null;
  const w = view.mode === "camera" ? widgetAt(widgets, view.screen, size, e.offsetX, e.offsetY) : null;
  const path = w ? w.path : view.pick((2 * e.offsetX) / size[0] - 1, 1 - (2 * e.offsetY) / size[1]);
  if (path !== state.selectedObject) selectObject(path);
});
// The screen point under the pointer, in the engine's pixels (bottom-left origin): what screen
// picking of the scene gets for the same place.
stage.addEventListener("pointermove", (e) => {
  if (!view || view.mode !== "camera") return (point.textContent = "");
  const x = (e.offsetX / size[0]) * view.screen[0];
  const y = (1 - e.offsetY / size[1]) * view.screen[1];
  point.textContent = "screen (" + Math.round(x) + ", " + Math.round(y) + ")";
});
stage.addEventListener("pointerleave", () => (point.textContent = ""));

cameraButton.onclick = () => setMode("camera");
orbitButton.onclick = () => setMode("orbit");
frameButton.onclick = () => {
  view.frameAll();
  redraw();
};
$("#tab-graph").onclick = hide;
$("#tab-view3d").onclick = () => show().catch((e) => toast(e.message));

on("select", () => {
  if (!view) return;
  view.highlight(state.selectedObject);
  redraw();
});
on("selected", () => {
  if (!view) return;
  view.highlight(state.selectedObject);
  redraw();
});
on("scene", () => {
  if (state.mode === "trace") $("#scrub").addEventListener("input", () => showing && showFrame(Number($("#scrub").value)));
});
