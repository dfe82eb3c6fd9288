// The 3D view's wire: its own stream of batches (GET /api/view, docs/live_page.md) and, for a
// recorded trace, the frame its scene is run to (POST /api/view). Meshes travel as base64 of
// little-endian float32 (positions, normals) and uint32 (triangles).

import { toast } from "../dom.js";

let stream = null;

/// Opens the view's stream; `onBatch` gets each batch. Closes the one open before.
export function openViewStream(onBatch) {
  closeViewStream();
  stream = new EventSource("/api/view");
  stream.onmessage = (e) => onBatch(JSON.parse(e.data));
}

/// Closes the stream: nobody looks, and the run keeps no copy of the scene for the view.
export function closeViewStream() {
  if (stream) stream.close();
  stream = null;
}

let latest = null; // the newest frame asked for, not sent yet
let sending = null;

function take() {
  const f = latest;
  latest = null;
  return f;
}

async function sendFrames() {
  for (let f = take(); f != null; f = take()) {
    const r = await fetch("/api/view", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ frame: f }),
    });
    if (!r.ok) {
      const j = await r.json().catch(() => ({}));
      toast(j.error || "error " + r.status);
    }
  }
}

/// Asks for the trace's scene at `frame`; while a request is out only the newest frame asked for
/// waits, so a dragged scrubber sends one request at a time.
export function showFrame(frame) {
  latest = frame;
  if (!sending) sending = sendFrames().finally(() => (sending = null));
}

function bytesOf(b64) {
  const s = atob(b64);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

export function floats(b64) {
  return new Float32Array(bytesOf(b64).buffer);
}

export function indices(b64) {
  return new Uint32Array(bytesOf(b64).buffer);
}
