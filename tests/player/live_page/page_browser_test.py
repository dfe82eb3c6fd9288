#!/usr/bin/env python3
"""The live page in a real browser: starts `swplay run examples/bend.json --inspect --port 0` and
drives headless Chromium through the page (machine list, graph, send event, pause and step, set a
variable), checks that its modules load with no error under the page's policy, and writes a
screenshot."""

import argparse
import os
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from live_page_support import (TIMEOUT, browsing, check, console_errors, frame, has_class, main,
                               pause_after_start, start_server, stop_server)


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
    # The event names its sender: the page; the FINISHED that follows, the engine.
    senders = [s.text for s in d.find_elements(By.CSS_SELECTOR, "#timeline .entry.event .s")]
    check("from page" in senders and "from engine finished" in senders, "the timeline's senders: %s" % senders)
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
    # The refused value's 400 is the one error the page may have logged.
    errors = [e for e in console_errors(d) if "/api/control" not in e]
    check(not errors, "the page logged errors: %s" % errors)
    time.sleep(4.5)  # let the message fade before the picture
    d.save_screenshot(screenshot)


def run():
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
        try:
            pause_after_start(port)
            with browsing(os.path.join(a.out, "live-page-failure.png")) as d:
                live_page(d, port, screenshot)
        finally:
            code, out = stop_server(proc)
        check(code == 0, "swplay exited with %d: %s" % (code, out))
        check("realtime:" in out, "the run's summary reports late frames: " + out)
    print("live page: screenshot in " + screenshot)


if __name__ == "__main__":
    main(run)
