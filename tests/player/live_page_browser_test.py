#!/usr/bin/env python3
"""The livePage page in a real browser: starts `swplay run examples/bend.json --inspect --port 0`,
checks that bad control requests are refused while the run goes on, then drives headless
Chromium through the page (machine list, graph, send event, pause and step, set a variable) and
writes a screenshot. Then `swplay view` over a recorded trace, scrubbed to two frames.

Needs Debian's chromium, chromium-driver and python3-selenium (scripts/setup installs them)."""

import argparse
import http.client
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

TIMEOUT = 20  # seconds any one thing may take to show


def start_server(cmd, cwd):
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.time() + 60
    while time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if line.startswith("inspector: http://127.0.0.1:"):
            return proc, int(line.strip().rsplit(":", 1)[1].rstrip("/"))
    proc.kill()
    raise SystemExit("swplay did not print the live page address: " + " ".join(cmd))


def stop_server(proc):
    proc.send_signal(signal.SIGTERM)
    out, _ = proc.communicate(timeout=30)
    return proc.returncode, out


def request(port, method, path, body=None, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    h = {"Content-Type": "application/json"}
    h.update(headers or {})
    data = body if isinstance(body, (bytes, str)) or body is None else json.dumps(body)
    c.request(method, path, body=data, headers=h)
    r = c.getresponse()
    text = r.read().decode("utf-8", "replace")
    c.close()
    return r.status, text


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def bad_requests(port):
    """Each refused with its status; none changes the run."""
    huge = json.dumps({"op": "pause", "pad": "x" * 100_000})
    cases = [
        ("unknown machine", {"op": "event", "machine": 99, "event": "STOP"}, {}, 400, "unknown machine"),
        ("unknown event", {"op": "event", "machine": 0, "event": "NOPE"}, {}, 400, "no transition"),
        ("wrong value kind", {"op": "set", "machine": 0, "variable": "angle", "value": "fast"}, {}, 400, "expected a number"),
        ("unknown variable", {"op": "set", "machine": 0, "variable": "nope", "value": 1}, {}, 400, "no variable"),
        ("unknown op", {"op": "explode"}, {}, 400, "unknown op"),
        ("step out of range", {"op": "step", "frames": 0}, {}, 400, "frames"),
        ("speed out of range", {"op": "speed", "speed": 100}, {}, 400, "speed"),
        ("not JSON", "{op: pause", {}, 400, "JSON object"),
        ("not JSON content", json.dumps({"op": "pause"}), {"Content-Type": "text/plain"}, 400, "JSON body"),
        ("huge body", huge, {}, 400, "too large"),
        ("foreign Host", {"op": "pause"}, {"Host": "attacker.example:%d" % port}, 403, "Host"),
        ("foreign Origin", {"op": "pause"}, {"Origin": "http://attacker.example"}, 403, "another page"),
    ]
    before = json.loads(request(port, "GET", "/api/scene")[1])["machines"][0]
    for name, body, headers, status, text in cases:
        got, reply = request(port, "POST", "/api/control", body, headers)
        check(got == status and text in reply, "%s: expected %d with %r, got %d %s" % (name, status, text, got, reply[:200]))
    got, _ = request(port, "GET", "/", headers={"Host": "rebound.example:%d" % port})
    check(got == 403, "a page under a foreign Host name must be refused, got %d" % got)
    got, _ = request(port, "GET", "/api/file?path=/etc/passwd")
    check(got == 404, "there is no file endpoint, got %d" % got)
    after = json.loads(request(port, "GET", "/api/scene")[1])["machines"][0]
    check(after["active"] == before["active"] and after["values"]["angle"] == before["values"]["angle"],
          "a refused request changed the run")


def browser():
    opts = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=1440,900", "--hide-scrollbars", "--force-device-scale-factor=1"):
        opts.add_argument(a)
    opts.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=opts)


def frame(d):
    return int(d.find_element(By.ID, "frame").text)


def has_class(d, element_id, cls):
    els = d.find_elements(By.ID, element_id)
    return bool(els) and cls in (els[0].get_attribute("class") or "").split()


def live_page(d, port, screenshot):
    wait = WebDriverWait(d, TIMEOUT)
    d.get("http://127.0.0.1:%d/" % port)
    # The machine list, then the machine itself with its start state lit.
    item = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".machine-item[data-id='0']"))
    check("Bender" in item.text, "machine list shows " + item.text)
    item.click()
    wait.until(lambda d: has_class(d, "m0_s0", "active"))
    check(not has_class(d, "m0_s1", "active"), "only the active state is lit")
    # Send an event: the graph and the timeline follow.
    Select(d.find_element(By.ID, "event-select")).select_by_value("STOP")
    d.find_element(By.ID, "send-event").click()
    wait.until(lambda d: has_class(d, "m0_s1", "active") and not has_class(d, "m0_s0", "active"))
    wait.until(lambda d: has_class(d, "m0_t0_0", "last"))
    wait.until(lambda d: "Bending \u2192 Holding" in d.find_element(By.ID, "timeline").text)
    check("\u2205 \u2192 Bending" in d.find_element(By.ID, "timeline").text,
          "the timeline keeps what happened before the page opened")
    # Resume, pause, step one frame: the counter moves by exactly one.
    start = frame(d)
    d.find_element(By.ID, "resume").click()
    wait.until(lambda d: frame(d) > start)
    d.find_element(By.ID, "pause").click()
    wait.until(lambda d: d.find_element(By.ID, "status").text.startswith("paused"))
    time.sleep(0.3)
    paused_at = frame(d)
    d.find_element(By.ID, "step").click()
    wait.until(lambda d: frame(d) == paused_at + 1)
    time.sleep(0.5)
    check(frame(d) == paused_at + 1, "one step ran more than one frame")
    # Set a float variable; the dump shows it.
    box = d.find_element(By.CSS_SELECTOR, "#vars input[data-var='angle']")
    box.clear()
    box.send_keys("12.5")
    d.find_element(By.CSS_SELECTOR, "#vars button[data-var='angle']").click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, "#vars .var-value[data-var='angle']").text == "12.5")
    wait.until(lambda d: "12.5" in d.find_element(By.ID, "dump").text)
    # A wrong value is reported on the page and changes nothing.
    box.clear()
    box.send_keys("fast")
    d.find_element(By.CSS_SELECTOR, "#vars button[data-var='angle']").click()
    wait.until(lambda d: "expected a number" in d.find_element(By.ID, "message").text)
    check(d.find_element(By.CSS_SELECTOR, "#vars .var-value[data-var='angle']").text == "12.5", "a refused value was set")
    box.clear()
    time.sleep(4.5)  # let the message fade before the picture
    d.save_screenshot(screenshot)


def trace_page(d, swplay, source, scratch):
    trace = os.path.join(scratch, "bend.trace.jsonl")
    scene = os.path.join(source, "examples", "bend.json")
    subprocess.run([swplay, "run", scene, "--quiet", "--frames", "120", "--trace", trace, "--trace-vars",
                    "--save-dir", os.path.join(scratch, "save")], check=True, cwd=scratch)
    proc, port = start_server([swplay, "view", trace, "--scene", scene, "--port", "0"], scratch)
    try:
        wait = WebDriverWait(d, TIMEOUT)
        d.get("http://127.0.0.1:%d/" % port)
        wait.until(lambda d: d.find_element(By.ID, "status").text == "recorded trace")
        wait.until(lambda d: has_class(d, "m0_s1", "active"))  # the last frame: after STOP (frame 90)
        scrub = d.find_element(By.ID, "scrub")
        d.execute_script("arguments[0].value = 40; arguments[0].dispatchEvent(new Event('input'));", scrub)
        wait.until(lambda d: has_class(d, "m0_s0", "active") and frame(d) == 40)
        angle = float(d.find_element(By.CSS_SELECTOR, "#vars .var-value[data-var='angle']").text)
        check(20 < angle < 40, "angle at frame 40 reconstructed from the trace: %s" % angle)
        check("Holding" not in d.find_element(By.ID, "timeline").text, "the timeline shows only frames up to 40")
    finally:
        code, out = stop_server(proc)
        check(code == 0, "swplay view exited with %d: %s" % (code, out))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--out", required=True, help="folder for the screenshot")
    a = p.parse_args()
    screenshot = os.path.join(a.out, "live_page.png")
    with tempfile.TemporaryDirectory() as scratch:
        scene = os.path.join(a.source, "examples", "bend.json")
        # --dt 0.05: the scripted Space press of frame 90 comes 4.5 s in, after the checks that
        # need the start state; the run is paused first thing anyway.
        proc, port = start_server([a.swplay, "run", scene, "--inspect", "--port", "0", "--dt", "0.05",
                                   "--save-dir", os.path.join(scratch, "save")], scratch)
        d = None
        try:
            status, _ = request(port, "POST", "/api/control", {"op": "pause"})
            check(status == 200, "pause")
            bad_requests(port)
            d = browser()
            try:
                live_page(d, port, screenshot)
            except Exception:
                d.save_screenshot(os.path.join(a.out, "live-page-failure.png"))
                raise
        finally:
            code, out = stop_server(proc)
        check(code == 0, "swplay exited with %d: %s" % (code, out))
        check("realtime:" in out, "the run's summary reports late frames: " + out)
        try:
            trace_page(d, a.swplay, a.source, scratch)
        finally:
            d.quit()
    print("live page: screenshot in " + screenshot)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print("FAILED: %s" % e)
        sys.exit(1)
