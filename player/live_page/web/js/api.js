// The live page's server, as the page calls it: the scene, a machine's graph, the recorded
// trace, control requests and the stream of batches. The page reaches nothing else.
//
// A page that loses its server (swplay stopped) says so: a banner across the page, its controls
// disabled ("offline" on the body), and a probe every second; when a run serves this address
// again the page reloads, so that it starts clean on whatever that run is.

import { $, toast } from "./dom.js";
import { emit } from "./events.js";

let offline = false;
let stream = null;
let restarting = false;

/// A saved edit restarts the run: the page going offline next is that, and says so.
export function expectRestart() {
  restarting = true;
}

function banner(text) {
  let b = $("#offline-banner");
  if (!b) {
    b = document.createElement("div");
    b.id = "offline-banner";
    document.body.prepend(b);
  }
  b.textContent = text;
}

/// The server did not answer: show it, disable the controls, and wait for a server to come back.
export function lost() {
  if (offline) return;
  offline = true;
  if (stream) stream.close();
  stream = null;
  document.body.classList.add("offline");
  for (const c of document.querySelectorAll("button, select, input:not(.filter)")) {
    if (c.disabled) continue;
    c.disabled = true;
    c.dataset.offline = "1";
  }
  banner(restarting
    ? "Saved: the run restarts on the saved scene file; this page reloads when it serves again."
    : "swplay is gone: this page shows the run as it last was. It reconnects when a run serves " + location.host + " again.");
  emit("offline");
  const probe = async () => {
    if (await serving()) {
      location.reload();
      return;
    }
    setTimeout(probe, 1000);
  };
  setTimeout(probe, 1000);
}

/// Whether a run serves this address now: a HEAD of the page answered within a second (a
/// connection a stopping server took but will not answer does not stop the asking).
export async function serving() {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), 1000);
  try {
    const r = await fetch("/", { method: "HEAD", cache: "no-store", signal: abort.signal });
    return r.ok;
  } catch (e) {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/// fetch, with a failure to reach the server reported on the page (and the page gone offline).
async function call(url, init) {
  try {
    return await fetch(url, init);
  } catch (e) {
    lost();
    throw new Error("swplay is not answering (" + url + ")");
  }
}

/// The response's JSON; a failure is shown on the page, not only in the console.
async function json(url) {
  const r = await call(url);
  if (!r.ok) {
    const text = await r.text().catch(() => "");
    toast(url + ": error " + r.status + (text ? ": " + text.slice(0, 200) : ""));
    throw new Error(url + ": " + r.status);
  }
  return r.json();
}

export async function fetchScene() {
  return json("/api/scene");
}

export async function fetchTrace() {
  return json("/api/trace");
}

/// The machine's graph as an SVG document; throws when there is none.
export async function fetchGraph(id) {
  const r = await call("/api/graph?machine=" + id);
  if (!r.ok) throw new Error("no graph for machine " + id);
  return new DOMParser().parseFromString(await r.text(), "image/svg+xml");
}

/// Sends a control request; returns the reply, or null (with the error shown unless `quiet`)
/// when refused. A reply's status goes to the page as a "status" event.
export async function control(body, quiet) {
  let r;
  try {
    r = await call("/api/control", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch (e) {
    if (!quiet) toast(e.message);
    return null;
  }
  const j = await r.json().catch(() => ({}));
  if (!r.ok) {
    if (!quiet) toast(j.error || "error " + r.status);
    return null;
  }
  if (j.status) emit("status", j.status);
  return j;
}

/// Opens the stream of batches for a page showing `machine` (an id or null) and `object` (a
/// path or null), closing the one open before; `onBatch` gets each batch.
export function openStream(machine, object, onBatch) {
  if (offline) return;
  if (stream) stream.close();
  const q = "?machine=" + (machine == null ? -1 : machine) + "&object=" + encodeURIComponent(object || "");
  const s = new EventSource("/api/stream" + q);
  s.onmessage = (e) => onBatch(JSON.parse(e.data));
  s.onerror = async () => {
    if (s !== stream) return;
    // Gone (swplay stopped), or refused (the server serves a few pages at once): ask which.
    try {
      await fetch("/", { method: "HEAD", cache: "no-store" });
    } catch (e) {
      lost();
      return;
    }
    if (s.readyState === EventSource.CLOSED)
      toast("live updates stopped: the inspector refused this page's stream (too many pages open?)");
  };
  stream = s;
}

/// Sends an edit of the scene file (POST /api/edit); returns { ok, status, body } (the model, or
/// { error } when refused).
export async function edit(body) {
  let r;
  try {
    r = await call("/api/edit", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch (e) {
    return { ok: false, status: 0, body: { error: e.message } };
  }
  const j = await r.json().catch(() => ({ error: "error " + r.status }));
  return { ok: r.ok, status: r.status, body: j };
}
