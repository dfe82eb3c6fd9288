#!/usr/bin/env python3
"""`swplay view` in a real browser: records a trace of examples/bend.json, serves it with its
scene, and scrubs headless Chromium's page to two frames. Then a trace of a scene with a
plugin's action (examples/consumer/spin.json): refused without the plugin, served with it."""

import argparse
import os
import json
import subprocess
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from live_page_support import (TIMEOUT, browsing, check, console_errors, frame, has_class, main, request,
                               start_server, stop_server)


def trace_page(d, swplay, source, scratch, out):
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
        check(not d.find_element(By.ID, "controls").is_displayed(), "a trace has no run controls")
        scrub = d.find_element(By.ID, "scrub")
        d.execute_script("arguments[0].value = 40; arguments[0].dispatchEvent(new Event('input'));", scrub)
        wait.until(lambda d: has_class(d, "m0_s0", "active") and frame(d) == 40)
        angle = float(d.find_element(By.CSS_SELECTOR, "#vars .var-value[data-var='angle']").text)
        check(20 < angle < 40, "angle at frame 40 reconstructed from the trace: %s" % angle)
        check("Holding" not in d.find_element(By.ID, "timeline").text, "the timeline shows only frames up to 40")
        # Back to the last frame: the STOP names the action that sent it, a click on it selects its machine.
        d.execute_script("arguments[0].value = 120; arguments[0].dispatchEvent(new Event('input'));", scrub)
        wait.until(lambda d: has_class(d, "m0_s1", "active"))
        sender = d.find_element(By.CSS_SELECTOR, "#timeline .entry.event .s.link")
        check(sender.text == "from action Pipe/Bender:Bending[2] KeyPressed", "the STOP's sender: " + sender.text)
        d.find_element(By.ID, "timeline-card").screenshot(os.path.join(out, "live_page_sender.png"))
        sender.click()
        errors = console_errors(d)
        check(not errors, "the page logged errors: %s" % errors)
    finally:
        code, out_text = stop_server(proc)
        check(code == 0, "swplay view exited with %d: %s" % (code, out_text))
    # A trace recorded before events named their sender plays as it did.
    old = os.path.join(scratch, "old.trace.jsonl")
    with open(trace) as f, open(old, "w") as g:
        for line in f:
            r = json.loads(line)
            r.pop("sender", None)
            g.write(json.dumps(r, separators=(",", ":")) + "\n")
    proc, port = start_server([swplay, "view", old, "--scene", scene, "--port", "0"], scratch)
    try:
        wait = WebDriverWait(d, TIMEOUT)
        d.get("http://127.0.0.1:%d/" % port)
        wait.until(lambda d: has_class(d, "m0_s1", "active"))
        wait.until(lambda d: "\u2190 STOP" in d.find_element(By.ID, "timeline").text)
        senders = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#timeline .entry .s") if e.text]
        check(not senders, "an old trace's events show no sender: %s" % senders)
        errors = console_errors(d)
        check(not errors, "the page logged errors over an old trace: %s" % errors)
    finally:
        code, out_text = stop_server(proc)
        check(code == 0, "swplay view of an old trace exited with %d: %s" % (code, out_text))


def plugin_trace(swplay, plugin, source, scratch):
    trace = os.path.join(scratch, "spin.trace.jsonl")
    scene = os.path.join(source, "examples", "consumer", "spin.json")
    subprocess.run([swplay, "run", scene, "--quiet", "--plugin", plugin, "--trace", trace,
                    "--save-dir", os.path.join(scratch, "save")], check=True, cwd=scratch)
    without = subprocess.run([swplay, "view", trace, "--scene", scene, "--port", "0"], cwd=scratch,
                             capture_output=True, text=True, timeout=60)
    check(without.returncode == 1 and "Spin" in without.stderr,
          "a plugin's scene without its plugin: %d %s" % (without.returncode, without.stderr))
    proc, port = start_server([swplay, "view", trace, "--scene", scene, "--port", "0", "--plugin", plugin], scratch)
    try:
        status, text = request(port, "GET", "/api/scene")
        check(status == 200, "the scene of a plugin's trace: %d" % status)
        machine = json.loads(text)["machines"][0]
        check(machine["states"][0]["actions"] == ["Spin"], "the plugin's action in the scene: %s" % machine["states"][0])
        records = json.loads(request(port, "GET", "/api/trace")[1])
        check(any(r.get("to") == "Settled" for r in records), "the trace's records are served")
    finally:
        code, out = stop_server(proc)
        check(code == 0, "swplay view --plugin exited with %d: %s" % (code, out))


def run():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--plugin", required=True, help="the consumer's Spin plugin")
    p.add_argument("--out", default=".", help="folder for the timeline's screenshot")
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        with browsing() as d:
            trace_page(d, a.swplay, a.source, scratch, a.out)
        plugin_trace(a.swplay, a.plugin, a.source, scratch)
    print("swplay view: ok")


if __name__ == "__main__":
    main(run)
