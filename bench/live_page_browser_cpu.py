#!/usr/bin/env python3
"""What the live page costs the browser on a busy timeline: runs `swplay run --inspect` on 1,000
machines that change state every 3 to 9 frames (as bench/live_page_bench.cpp's busy scene: about
170 state changes and as many events a frame, 30 batches a second, each with the selected
machine's entries and the newest 50 of the others), opens the page in headless Chromium with one
machine selected, lets it settle, and measures over a fixed wall time:

  task       the page's main-thread task time (the DevTools protocol's Performance.getMetrics
             TaskDuration: scripts, style, layout, paint), as a share of one core
  renderer   the CPU time of the page's renderer process (/proc: user + system), as a share
  chromium   the CPU time of every Chromium process (browser, renderer, GPU, utility), as a share

Usage: /usr/bin/python3 bench/live_page_browser_cpu.py --swplay build/release/player/swplay [--seconds 10]
       [--machines 1000] [--panel timeline|graph]

The goal (docs/live_page.md, "What it costs"): the page's own rendering under a quarter of a core.
A measurement, never a test: the figures depend on the machine and on its load."""

import argparse
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "player", "live_page"))
from live_page_support import browser, start_server, stop_server  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def busy_scene(n, dt):
    def machine(wait):
        def state(name, nxt):
            return {"name": name,
                    "actions": [{"type": "FloatAdd", "floatVariable": {"var": "angle"}, "add": 45,
                                 "everyFrame": True, "perSecond": True},
                                {"type": "Wait", "time": wait, "finishEvent": "TICK"}],
                    "transitions": {"TICK": nxt}}
        return {"type": "StateMachine", "name": "Brain",
                "variables": {"angle": {"float": 0}, "direction": {"float": 15}},
                "states": [state("Run", "Rest"), state("Rest", "Run")]}
    return {"objects": [{"name": "M%d" % i, "components": [machine((3 + i % 7) * dt)]} for i in range(n)]}


def children(pid):
    """Every descendant of `pid` (from /proc's parent links)."""
    parent = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    parent[int(d)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        kids = [c for c, pp in parent.items() if pp == p]
        out += kids
        todo += kids
    return out


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return 0.0


def is_renderer(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"--type=renderer" in f.read()
    except OSError:
        return False


PARTS = ("ScriptDuration", "RecalcStyleDuration", "LayoutDuration")


def metrics(d):
    """The page's DevTools metrics: TaskDuration and its parts, in seconds."""
    m = {x["name"]: x["value"] for x in d.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return {k: m.get(k, 0.0) for k in ("TaskDuration",) + PARTS}


def measure(a):
    dt = 1.0 / 60
    swplay = os.path.abspath(a.swplay)
    with tempfile.TemporaryDirectory() as scratch:
        scene = os.path.join(scratch, "busy.json")
        with open(scene, "w") as f:
            json.dump(busy_scene(a.machines, dt), f)
        proc, port = start_server([swplay, "run", scene, "--inspect", "--port", "0", "--frames", "100000000",
                                   "--save-dir", os.path.join(scratch, "save")], scratch)
        d = None
        try:
            d = browser()
            d.get("http://127.0.0.1:%d/" % port)
            from selenium.webdriver.common.by import By
            from selenium.webdriver.support.ui import WebDriverWait
            WebDriverWait(d, 60).until(lambda d: d.find_elements(By.CSS_SELECTOR, ".machine-item[data-id='0']"))
            d.find_element(By.CSS_SELECTOR, ".machine-item[data-id='0']").click()
            if a.panel == "timeline":
                WebDriverWait(d, 60).until(
                    lambda d: int(("0" + d.find_element(By.ID, "timeline-count").text).split(" ")[0].replace(",", "") or 0) >= 500)
            if a.tree_filter:
                box = d.find_element(By.ID, "tree-filter")
                box.send_keys(a.tree_filter)
            d.execute_cdp_cmd("Performance.enable", {})
            time.sleep(a.settle)
            procs = children(d.service.process.pid)
            renderers = [p for p in procs if is_renderer(p)]
            t0, r0, c0 = metrics(d), sum(map(cpu_seconds, renderers)), sum(map(cpu_seconds, procs))
            w0 = time.time()
            time.sleep(a.seconds)
            wall = time.time() - w0
            t1, r1, c1 = metrics(d), sum(map(cpu_seconds, renderers)), sum(map(cpu_seconds, procs))
            shown = len([e for e in d.find_elements(By.CSS_SELECTOR, "#timeline .entry") if e.is_displayed()])
            count = d.find_element(By.ID, "timeline-count").text
            if a.screenshot:
                d.save_screenshot(a.screenshot)
        finally:
            if d:
                d.quit()
            stop_server(proc)
    print("busy scene: %d machines, %.1f s measured after %.1f s settling; timeline rows drawn: %d (%s)"
          % (a.machines, wall, a.settle, shown, count))
    print("task       %.3f of a core (Performance.getMetrics TaskDuration; of it script %.3f, style %.3f, layout %.3f)"
          % tuple((t1[k] - t0[k]) / wall for k in ("TaskDuration",) + PARTS))
    print("renderer   %.3f of a core (/proc, the page's renderer process)" % ((r1 - r0) / wall))
    print("chromium   %.3f of a core (/proc, every Chromium process)" % ((c1 - c0) / wall))
    print("goal: the page's own rendering under 0.25 of a core")


def run():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--swplay", required=True)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--settle", type=float, default=3)
    p.add_argument("--machines", type=int, default=1000)
    p.add_argument("--panel", choices=["timeline", "graph"], default="timeline")
    p.add_argument("--tree-filter", default="", help="text typed into the scene tree's filter first")
    p.add_argument("--screenshot", default="", help="a picture of the page at the end, in this file")
    measure(p.parse_args())


if __name__ == "__main__":
    run()
