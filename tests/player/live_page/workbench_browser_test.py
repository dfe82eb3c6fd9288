#!/usr/bin/env python3
"""The live page as a designer's workbench, in headless Chromium, on a machine of twelve states
(twelve_states.json): the active state stays inside the graph's panel after each transition, in
both graph modes, with its text at least 11 px; a chosen variable's recent values chart beside
it; clicking a state lists its actions in full; an
event the active state does not take is marked ignored in the timeline; when swplay stops, the
page says so and disables its controls; and a breakpoint on a state, set on the command line or on
the page, pauses the run at the frame the state is entered. Writes screenshots for docs/live_page.md."""

import argparse
import os
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from live_page_support import (TIMEOUT, browsing, check, console_errors, frame, main, pause_after_start,
                               start_server, stop_server)

# The active state's box against the graph panel's, and the smallest text's size in px.
GEOMETRY = """
const g = document.getElementById('graph');
const n = g.querySelector('.node.active');
if (!n) return null;
const a = n.getBoundingClientRect(), p = g.getBoundingClientRect();
const svg = g.querySelector('svg');
const k = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
let least = 1e9;
for (const t of svg.querySelectorAll('text'))
  least = Math.min(least, parseFloat(t.getAttribute('font-size')) * k);
return {inside: a.left >= p.left && a.right <= p.right && a.top >= p.top && a.bottom <= p.bottom,
        id: n.id, least: least};
"""


def active_state(d):
    return d.execute_script(GEOMETRY)


def walk(d, wait, mode, out):
    """Steps the paused run through twelve transitions; after each, the lit state is in view."""
    d.find_element(By.ID, "graph-" + mode).click()
    seen = set()
    last = active_state(d)["id"]
    for _ in range(12):
        request_step(d)
        wait.until(lambda d: active_state(d) and active_state(d)["id"] != last)
        time.sleep(0.15)  # the scroll follows the highlight at once; let the batch settle
        g = active_state(d)
        last = g["id"]
        seen.add(last)
        check(g["inside"], "%s mode: the active state %s is outside the graph panel" % (mode, last))
        check(g["least"] >= 11, "%s mode: text of %.1f px" % (mode, g["least"]))
    check(len(seen) >= 10, "the walk lit %d states" % len(seen))
    if out:
        d.save_screenshot(out)


def request_step(d):
    # Six frames of 0.05 s run one 0.3 s wait: one transition.
    d.find_element(By.ID, "step-count").clear()
    d.find_element(By.ID, "step-count").send_keys("6")
    d.find_element(By.ID, "step-n").click()


def workbench(d, port, out):
    wait = WebDriverWait(d, TIMEOUT)
    d.get("http://127.0.0.1:%d/" % port)
    wait.until(lambda d: active_state(d) is not None)
    # The chosen variable's recent values chart beside its value as the walk runs.
    d.find_element(By.XPATH, "//table[@id='vars']//td[text()='angle']").click()
    walk(d, wait, "follow", os.path.join(out, "live_page_follow.png"))
    points = d.execute_script("const p = document.querySelector('#vars svg.history polyline');"
                              "return p ? p.getAttribute('points').split(' ').length : 0")
    check(points >= 5, "the chart of angle has %d points" % points)
    walk(d, wait, "fit", os.path.join(out, "live_page_fit.png"))
    # A state's actions, every parameter shown.
    d.execute_script("document.getElementById('m0_s2').dispatchEvent(new MouseEvent('click', {bubbles: true}))")
    wait.until(lambda d: "finishEvent" in d.find_element(By.ID, "state-detail").text)
    detail = d.find_element(By.ID, "state-detail").text
    check("FloatAdd" in detail and "perSecond" in detail and "everyFrame" in detail, "the actions in full: " + detail)
    d.save_screenshot(os.path.join(out, "live_page_state.png"))
    # ALT is taken only from S03, S07 and S11: sent anywhere else, it is ignored.
    state = d.execute_script("return document.querySelector('#graph .node.active').id")
    check(state not in ("m0_s2", "m0_s6", "m0_s10"), "the walk ended on a state that takes ALT")
    Select(d.find_element(By.ID, "event-select")).select_by_value("ALT")
    d.find_element(By.ID, "send-event").click()
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#timeline .entry.event.ignored"))
    ignored = d.find_element(By.CSS_SELECTOR, "#timeline .entry.event.ignored").text
    check("ALT" in ignored and "ignored" in ignored, "the ignored event reads " + ignored)
    errors = console_errors(d)
    check(not errors, "the page logged errors: %s" % errors)


def entered_at(d, to):
    """The frame of the timeline's newest entry into state `to`."""
    for e in d.find_elements(By.CSS_SELECTOR, "#timeline .entry.state"):
        if e.text.split("\n")[-1].find("\u2192 " + to) >= 0 or ("\u2192 " + to) in e.text:
            return int(e.find_element(By.CSS_SELECTOR, ".f").text)
    return None


def breakpoints(d, port, out):
    """Started with --paused --break Walker/Walk:S04: frame 0 waits; resumed, the run pauses at
    the frame S04 is entered. A breakpoint set from the page on S06 does the same."""
    wait = WebDriverWait(d, TIMEOUT)
    d.get("http://127.0.0.1:%d/" % port)
    wait.until(lambda d: d.find_elements(By.ID, "m0_s0"))  # no state is active before the first frame
    wait.until(lambda d: "Walker/Walk:S04" in d.find_element(By.ID, "breaks").text)
    check(d.find_element(By.ID, "status").text.startswith("paused") and frame(d) == 0, "--paused: frame 0 waits")
    for target, how in (("S04", "command line"), ("S06", "page")):
        if how == "page":
            d.execute_script("document.getElementById('m0_s5').dispatchEvent(new MouseEvent('click', {bubbles: true}))")
            wait.until(lambda d: d.find_elements(By.ID, "break-here"))
            d.find_element(By.ID, "break-here").click()
            wait.until(lambda d: "Walker/Walk:S06" in d.find_element(By.ID, "breaks").text)
        d.find_element(By.ID, "resume").click()
        wait.until(lambda d: ("breakpoint Walker/Walk:" + target) in d.find_element(By.ID, "status").text)
        wait.until(lambda d: entered_at(d, target) is not None)
        time.sleep(0.5)
        check(frame(d) == entered_at(d, target), "%s breakpoint: paused at frame %d, %s entered at %s" %
              (how, frame(d), target, entered_at(d, target)))
        check(active_state(d)["id"] == "m0_s%d" % (int(target[1:]) - 1), "the lit state is " + active_state(d)["id"])
        check(d.find_element(By.CSS_SELECTOR, "#breaks li.hit").text.startswith("Walker/Walk:" + target),
              "the breakpoint that stopped the run is marked")
    d.save_screenshot(os.path.join(out, "live_page_breakpoint.png"))
    # A malformed breakpoint is refused on the page, and the list keeps what it had.
    d.find_element(By.ID, "break-text").send_keys("var:Walker/Walk:angle ~ 3")
    d.find_element(By.ID, "break-add").click()
    wait.until(lambda d: "needs one of" in d.find_element(By.ID, "message").text)
    check(len(d.find_elements(By.CSS_SELECTOR, "#breaks li")) == 2, "a refused breakpoint was listed")


def alone(d, proc, out):
    """swplay stops: the banner shows and the controls are disabled."""
    wait = WebDriverWait(d, TIMEOUT)
    code, _ = stop_server(proc)
    check(code == 0, "swplay exited with %d" % code)
    wait.until(lambda d: d.find_elements(By.ID, "offline-banner"))
    check("swplay is gone" in d.find_element(By.ID, "offline-banner").text, "the banner")
    check(not d.find_element(By.ID, "pause").is_enabled(), "pause is still enabled")
    check(not d.find_element(By.ID, "send-event").is_enabled(), "send is still enabled")
    check(d.find_element(By.ID, "status").text == "swplay gone", "the status chip")
    d.save_screenshot(os.path.join(out, "live_page_gone.png"))


def run():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--out", required=True, help="folder for the screenshots")
    a = p.parse_args()
    scene = os.path.join(a.source, "tests", "player", "live_page", "twelve_states.json")
    with tempfile.TemporaryDirectory() as scratch:
        proc, port = start_server([a.swplay, "run", scene, "--inspect", "--port", "0", "--dt", "0.05"], scratch)
        failure = os.path.join(a.out, "workbench-failure.png")
        stopped = False
        try:
            pause_after_start(port)
            with browsing(failure) as d:
                workbench(d, port, a.out)
                stopped = True
                alone(d, proc, a.out)
        finally:
            if not stopped:
                stop_server(proc)
        proc, port = start_server([a.swplay, "run", scene, "--inspect", "--port", "0", "--dt", "0.05", "--paused",
                                   "--break", "Walker/Walk:S04"], scratch)
        try:
            with browsing(failure) as d:
                breakpoints(d, port, a.out)
        finally:
            stop_server(proc)
    print("workbench: screenshots in " + a.out)


if __name__ == "__main__":
    main(run)
