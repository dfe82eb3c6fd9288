#!/usr/bin/env python3
"""`swplay view` in a real browser: records a trace of examples/bend.json, serves it with its
scene, and scrubs headless Chromium's page to two frames."""

import argparse
import os
import subprocess
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from live_page_support import TIMEOUT, browser, check, console_errors, frame, has_class, main, start_server, stop_server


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
        check(not d.find_element(By.ID, "controls").is_displayed(), "a trace has no run controls")
        scrub = d.find_element(By.ID, "scrub")
        d.execute_script("arguments[0].value = 40; arguments[0].dispatchEvent(new Event('input'));", scrub)
        wait.until(lambda d: has_class(d, "m0_s0", "active") and frame(d) == 40)
        angle = float(d.find_element(By.CSS_SELECTOR, "#vars .var-value[data-var='angle']").text)
        check(20 < angle < 40, "angle at frame 40 reconstructed from the trace: %s" % angle)
        check("Holding" not in d.find_element(By.ID, "timeline").text, "the timeline shows only frames up to 40")
        errors = console_errors(d)
        check(not errors, "the page logged errors: %s" % errors)
    finally:
        code, out = stop_server(proc)
        check(code == 0, "swplay view exited with %d: %s" % (code, out))


def run():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        d = browser()
        try:
            trace_page(d, a.swplay, a.source, scratch)
        finally:
            d.quit()
    print("swplay view: ok")


if __name__ == "__main__":
    main(run)
