// The live page's server, as the page calls it: the scene, a machine's graph, the recorded
// trace, control requests and the stream of batches. The page reaches nothing else.

import { toast } from "./dom.js";
import { emit } from "./events.js";

export async function fetchScene() {
  return (await fetch("/api/scene")).json();
}

export async function fetchTrace() {
  return (await fetch("/api/trace")).json();
}

/// The machine's graph as an SVG document; throws when there is none.
export async function fetchGraph(id) {
  const r = await fetch("/api/graph?machine=" + id);
  if (!r.ok) throw new Error("no graph for machine " + id);
  return new DOMParser().parseFromString(await r.text(), "image/svg+xml");
}

/// Sends a control request; returns the reply, or null (with the error shown) when refused. A
/// reply's status goes to the page as a "status" event.
export async function control(body) {
  const r = await fetch("/api/control", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  const j = await r.json().catch(() => ({}));
  if (!r.ok) {
    toast(j.error || "error " + r.status);
    return null;
  }
  if (j.status) emit("status", j.status);
  return j;
}

let stream = null;
/// Opens the stream of batches for a page showing `machine` (an id or null) and `object` (a
/// path or null), closing the one open before; `onBatch` gets each batch.
export function openStream(machine, object, onBatch) {
  if (stream) stream.close();
  const q = "?machine=" + (machine == null ? -1 : machine) + "&object=" + encodeURIComponent(object || "");
  const s = new EventSource("/api/stream" + q);
  s.onmessage = (e) => onBatch(JSON.parse(e.data));
  // Refused (the server serves a few pages at once) or gone for good: say so, once.
  s.onerror = () => {
    if (s.readyState === EventSource.CLOSED && s === stream) toast("live updates stopped: the inspector refused this page's stream (too many pages open?)");
  };
  stream = s;
}
