#!/usr/bin/env python3
"""The live page's 3D view in headless Chromium (WebGL on SwiftShader), and its routes over HTTP:
three.js served from the installed folder and nothing outside it; examples/bend.json drawn, its
pipe's silhouette moving when a machine bends it, a click on the pipe selecting its object; a scene
with a main camera drawn as `swplay render` draws it; a recorded trace's view following the frame
asked for, a mesh sent once and then as runs of changed vertices. Writes a screenshot."""

import argparse
import base64
import http.client
import json
import os
import subprocess
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from live_page_support import (TIMEOUT, browsing, check, console_errors, main, pause_after_start, request,
                               start_server, stop_server)

# The canvas's pixels that are not the view's background, as a mask, its box and its centre.
SILHOUETTE = """
const c = document.querySelector('#view3d .v3-gl');
const w = c.width, h = c.height;
const g = document.createElement('canvas'); g.width = w; g.height = h;
const x = g.getContext('2d'); x.drawImage(c, 0, 0);
const d = x.getImageData(0, 0, w, h).data;
let n = 0, sx = 0, sy = 0, x0 = w, x1 = -1, y0 = h, y1 = -1;
for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) {
  const k = 4 * (j * w + i);
  if (Math.abs(d[k] - 38) + Math.abs(d[k + 1] - 43) + Math.abs(d[k + 2] - 51) < 30) continue;
  n++; sx += i; sy += j; x0 = Math.min(x0, i); x1 = Math.max(x1, i); y0 = Math.min(y0, j); y1 = Math.max(y1, j);
}
return {n, cx: n ? sx / n : -1, cy: n ? sy / n : -1, box: [x0, y0, x1, y1], w, h,
        cssW: c.clientWidth, cssH: c.clientHeight};
"""

# How many pixels two masks share, over how many either has: the canvas against a PNG (data URL).
AGREEMENT = """
const [url, done] = [arguments[0], arguments[arguments.length - 1]];
const c = document.querySelector('#view3d .v3-gl');
const w = c.width, h = c.height;
const read = (src) => { const g = document.createElement('canvas'); g.width = w; g.height = h;
  const x = g.getContext('2d'); x.drawImage(src, 0, 0, w, h); return x.getImageData(0, 0, w, h).data; };
const img = new Image();
img.onload = () => {
  const a = read(c), b = read(img);
  const on = (d, k) => Math.abs(d[k] - 38) + Math.abs(d[k + 1] - 43) + Math.abs(d[k + 2] - 51) >= 30;
  let both = 0, either = 0;
  for (let k = 0; k < a.length; k += 4) { const p = on(a, k), q = on(b, k); if (p && q) both++; if (p || q) either++; }
  done({both, either});
};
img.onerror = () => done(null);
img.src = url;
"""


def routes(port):
    """three.js from the installed folder, nothing outside it, and no replay in a live run."""
    status, body = request(port, "GET", "/three/build/three.module.js")
    check(status == 200 and "REVISION = '111'" in body, "three.module.js is served: %d" % status)
    status, body = request(port, "GET", "/three/examples/jsm/controls/OrbitControls.js")
    check(status == 200 and "OrbitControls" in body, "OrbitControls.js is served: %d" % status)
    for path in ("/three/../../../../etc/passwd", "/three/%2e%2e/%2e%2e/%2e%2e/etc/hostname.js",
                 "/three/build/../../../../etc/x.js", "/three//etc/x.js", "/three/examples/jsm/WebGL.d.ts",
                 "/three/nothing.js", "/three/"):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.putrequest("GET", path, skip_accept_encoding=True)
        c.endheaders()
        r = c.getresponse()
        r.read()
        c.close()
        check(r.status == 404, "%s must be refused, got %d" % (path, r.status))
    status, body = request(port, "POST", "/api/view", {"frame": 3})
    check(status == 400 and "live run" in body, "a live run has no frames to go to: %d %s" % (status, body))


def open_view(d, port):
    wait = WebDriverWait(d, TIMEOUT)
    d.get("http://127.0.0.1:%d/" % port)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".machine-item"))
    d.find_element(By.ID, "tab-view3d").click()
    wait.until(lambda d: d.find_element(By.ID, "view3d").get_attribute("data-ready") == "1")
    wait.until(lambda d: int(d.find_element(By.ID, "view3d").get_attribute("data-meshes") or 0) >= 1)
    time.sleep(0.5)
    return wait


def click_at(d, x, y):
    """A click at a point of the canvas (CSS pixels from its top-left corner)."""
    from selenium.webdriver.common.action_chains import ActionChains
    stage = d.find_element(By.CSS_SELECTOR, "#view3d .v3-ui")
    w, h = stage.size["width"], stage.size["height"]
    ActionChains(d).move_to_element_with_offset(stage, int(x - w / 2), int(y - h / 2)).click().perform()


def bend_live(d, port, screenshot):
    wait = open_view(d, port)
    before = d.execute_script(SILHOUETTE)
    check(before["n"] > 200, "the pipe is drawn: %s" % before)
    # A machine bends the pipe: its angle set, one frame stepped.
    status, _ = request(port, "POST", "/api/control", {"op": "set", "machine": 0, "variable": "angle", "value": 120})
    check(status == 200, "set the angle")
    status, _ = request(port, "POST", "/api/control", {"op": "step", "frames": 1})
    check(status == 200, "step")
    def moved(d):
        s = d.execute_script(SILHOUETTE)
        return s if abs(s["cx"] - before["cx"]) + abs(s["cy"] - before["cy"]) > 6 else None
    after = wait.until(moved)
    check(after["box"] != before["box"], "the bent pipe's silhouette changed: %s then %s" % (before, after))
    # A click on nothing clears the selection; a click on the pipe selects its object.
    click_at(d, 4, 4)
    wait.until(lambda d: d.find_element(By.ID, "view3d").get_attribute("data-selected") == "")
    check(not d.find_elements(By.CSS_SELECTOR, "#tree .obj.sel"), "nothing is selected")
    k = after["cssW"] / after["w"]
    # The silhouette's centre can fall in the bend's hollow: the pixel of the mask nearest to it.
    px, py = d.execute_script("""
      const [cx, cy] = arguments;
      const c = document.querySelector('#view3d .v3-gl');
      const g = document.createElement('canvas'); g.width = c.width; g.height = c.height;
      const x = g.getContext('2d'); x.drawImage(c, 0, 0);
      const data = x.getImageData(0, 0, c.width, c.height).data;
      let best = null, bd = Infinity;
      for (let j = 0; j < c.height; j++) for (let i = 0; i < c.width; i++) {
        const k = 4 * (j * c.width + i);
        if (Math.abs(data[k] - 38) + Math.abs(data[k + 1] - 43) + Math.abs(data[k + 2] - 51) < 60) continue;
        const dd = (i - cx) ** 2 + (j - cy) ** 2;
        if (dd < bd) { bd = dd; best = [i, j]; }
      }
      return best;""", after["cx"], after["cy"])
    click_at(d, px * k, py * k)
    wait.until(lambda d: d.find_element(By.ID, "view3d").get_attribute("data-selected") == "Pipe")
    wait.until(lambda d: "Pipe" in " ".join(e.text for e in d.find_elements(By.CSS_SELECTOR, "#tree .obj.sel")))
    wait.until(lambda d: d.find_element(By.ID, "object-path").text == "Pipe")
    # The orbit view draws it too.
    for b in d.find_elements(By.CSS_SELECTOR, ".v3-modes button"):
        if b.text == "Orbit":
            b.click()
    wait.until(lambda d: d.find_element(By.ID, "view3d").get_attribute("data-mode") == "orbit")
    time.sleep(0.5)
    check(d.execute_script(SILHOUETTE)["n"] > 200, "the orbit view draws the pipe")
    errors = console_errors(d)
    check(not errors, "the page logged errors: %s" % errors)
    for b in d.find_elements(By.CSS_SELECTOR, ".v3-modes button"):
        if b.text == "Main camera":
            b.click()
    time.sleep(0.8)
    d.save_screenshot(screenshot)


def camera_agrees(d, port, swplay, scene, scratch):
    """The main camera's view and `swplay render` of the same frame cover the same pixels."""
    open_view(d, port)
    s = d.execute_script(SILHOUETTE)
    check(s["n"] > 500, "the scene is drawn: %s" % s)
    frame = int(d.find_element(By.ID, "view3d").get_attribute("data-frame"))
    png = os.path.join(scratch, "camera.png")
    subprocess.run([swplay, "render", scene, "--frame", str(frame), "--size", "%dx%d" % (s["w"], s["h"]),
                    "-o", png], check=True, cwd=scratch, capture_output=True)
    url = "data:image/png;base64," + base64.b64encode(open(png, "rb").read()).decode()
    got = d.execute_async_script(AGREEMENT, url)
    check(got and got["both"] >= 0.97 * got["either"], "the view and the picture agree: %s" % got)
    text = d.find_element(By.CSS_SELECTOR, "#view3d .v3-info").text
    check("Main Camera" in text and "perspective 50" in text, "the camera's settings are shown: " + text)


def trace_view(swplay, source, scratch):
    """swplay view TRACE --scene SCENE: the view at the frame asked for, as deltas."""
    scene = os.path.join(source, "examples", "bend.json")
    trace = os.path.join(scratch, "trace.jsonl")
    subprocess.run([swplay, "run", scene, "--trace", trace, "--save-dir", os.path.join(scratch, "save")],
                   check=True, cwd=scratch, capture_output=True)
    proc, port = start_server([swplay, "view", trace, "--scene", scene, "--port", "0"], scratch)
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("GET", "/api/view")
        r = c.getresponse()
        buf = b""

        def batch():
            """The stream's next batch (heartbeats skipped)."""
            nonlocal buf
            deadline = time.time() + 10
            while time.time() < deadline:
                while b"\n\n" in buf:
                    event, buf = buf.split(b"\n\n", 1)
                    if event.startswith(b"data: "):
                        return json.loads(event[6:])
                buf += r.read1(65536)
            raise AssertionError("no batch came")

        full = batch()
        check(full.get("full") and len(full["add"]) == 1 and full["add"][0]["path"] == "Pipe", "a full batch first")
        vertices = len(base64.b64decode(full["add"][0]["vertices"])) // 12
        for frame in (30, 60):
            status, body = request(port, "POST", "/api/view", {"frame": frame})
            check(status == 200 and json.loads(body)["frame"] == frame, "frame %d: %d %s" % (frame, status, body))
            b = batch()
            check(b["frame"] == frame, "the view shows frame %d: %s" % (frame, b.get("frame")))
            check("add" not in b and b.get("runs"), "frame %d comes as runs of vertices: %s" % (frame, json.dumps(b)[:300]))
            sent = sum(len(base64.b64decode(x["vertices"])) // 12 for x in b["runs"])
            check(0 < sent <= vertices, "runs of at most the mesh: %d of %d" % (sent, vertices))
        # Back to an earlier frame: the scene is run again, and what differs still comes as runs.
        status, _ = request(port, "POST", "/api/view", {"frame": 10})
        b = batch()
        check(status == 200 and b["frame"] == 10 and "add" not in b, "back to frame 10: %s" % list(b))
        c.close()
        for body, text in (({"frame": -1}, "whole number"), ({"frame": "x"}, "whole number"), ({}, "whole number")):
            status, reply = request(port, "POST", "/api/view", body)
            check(status == 400 and text in reply, "%s refused: %d %s" % (body, status, reply))
    finally:
        code, out = stop_server(proc)
    check(code == 0, "swplay view exited with %d: %s" % (code, out))


def run():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--out", required=True, help="folder for the screenshot")
    a = p.parse_args()
    screenshot = os.path.join(a.out, "live_page_view3d.png")
    with tempfile.TemporaryDirectory() as scratch:
        trace_view(a.swplay, a.source, scratch)
        with browsing(os.path.join(a.out, "live-page-view3d-failure.png"), webgl=True) as d:
            scene = os.path.join(a.source, "examples", "bend.json")
            proc, port = start_server([a.swplay, "run", scene, "--inspect", "--port", "0",
                                       "--save-dir", os.path.join(scratch, "save")], scratch)
            try:
                pause_after_start(port)
                routes(port)
                bend_live(d, port, screenshot)
            finally:
                code, out = stop_server(proc)
            check(code == 0, "swplay exited with %d: %s" % (code, out))
            scene = os.path.join(a.source, "tests", "player", "live_page", "view3d_scene.json")
            proc, port = start_server([a.swplay, "run", scene, "--inspect", "--port", "0",
                                       "--save-dir", os.path.join(scratch, "save")], scratch)
            try:
                pause_after_start(port)
                camera_agrees(d, port, a.swplay, scene, scratch)
            finally:
                stop_server(proc)
    print("live page 3D view: screenshot in " + screenshot)


if __name__ == "__main__":
    main(run)
