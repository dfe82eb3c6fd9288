#!/usr/bin/env python3
"""Editing scenes on the live page, in headless Chromium.

1. `swplay run --inspect` on a copy of examples/ui_bridge.json: the Edit switch is offered; through
   the page a state, a transition and an action are added and saved. The saved file passes
   `swplay check`, runs, and differs from the original only where edited; the run restarted on it
   and the page came back editing. A file changed on disk meanwhile is not overwritten.
2. `swplay edit` on the bend example without its machine (no_machine_bend.json: the pipe and its
   deformer only): the bend machine is built through the page (the machine added to the pipe, two
   variables, two states, three actions from their forms, a transition), its findings shown on the
   graph along the way, then saved and run: its trace is examples/bend.json's byte for byte.
3. `swplay view` of a trace offers no Edit switch; a plugin's actions are in the catalogue with
   --plugin.
Writes screenshots for docs/live_page.md."""

import argparse
import difflib
import json
import os
import shutil
import subprocess
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from live_page_support import (TIMEOUT, browsing, check, console_errors, main, request, start_server,
                               stop_server)


def by_id(d, i):
    return d.find_element(By.ID, i)


def model(port):
    status, text = request(port, "POST", "/api/edit", {"op": "open"})
    check(status == 200, "open: %d %s" % (status, text[:200]))
    return json.loads(text)


def edited(d, wait, port, change, before):
    """Runs `change` (clicks on the page) and waits until the edited scene has changed."""
    change()
    wait.until(lambda _: model(port)["machines"] != before)
    time.sleep(0.2)  # the card redraws from the reply
    return model(port)


def type_into(d, element_id, text):
    e = by_id(d, element_id)
    e.clear()
    e.send_keys(text)


def pick_state(d, wait, name):
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#edit-states li[data-state='%s']" % name))
    d.find_element(By.CSS_SELECTOR, "#edit-states li[data-state='%s']" % name).click()
    wait.until(lambda d: d.find_elements(By.ID, "edit-rename") and by_id(d, "edit-rename").get_attribute("value") == name)


def add_state(d, wait, port, name):
    before = model(port)["machines"]
    type_into(d, "edit-new-state", name)
    return edited(d, wait, port, lambda: by_id(d, "edit-add-state").click(), before)


def add_transition(d, wait, port, event, to):
    before = model(port)["machines"]
    type_into(d, "edit-event", event)
    Select(by_id(d, "edit-to")).select_by_value(to)
    return edited(d, wait, port, lambda: by_id(d, "edit-add-transition").click(), before)


def add_variable(d, wait, port, name, kind, value):
    before = model(port)["machines"]
    type_into(d, "edit-var-name", name)
    Select(by_id(d, "edit-var-kind")).select_by_value(kind)
    type_into(d, "edit-var-value", value)
    return edited(d, wait, port, lambda: by_id(d, "edit-add-var").click(), before)


def rename_variable(d, wait, port, old, new):
    before = model(port)["machines"]
    Select(by_id(d, "edit-var-pick")).select_by_value(old)
    type_into(d, "edit-var-new-name", new)
    return edited(d, wait, port, lambda: by_id(d, "edit-var-rename").click(), before)


def shoot(d, path):
    """A screenshot for the docs, without the message toast of an earlier step."""
    d.execute_script("document.getElementById('message').style.display = 'none'")
    d.save_screenshot(path)


def add_action(d, wait, port, type_name, constants, bindings=None, selects=None, shot=None):
    """Chooses the action in the catalogue, fills its form and adds it (`shot`: a screenshot of the
    filled form first)."""
    before = model(port)["machines"]
    Select(by_id(d, "edit-action-type")).select_by_value(type_name)
    wait.until(lambda d: d.find_elements(By.ID, "edit-add-action") and by_id(d, "edit-add-action").is_displayed())
    for name, var in (bindings or {}).items():
        Select(by_id(d, "edit-bind-" + name)).select_by_value(var)
    for name, value in (selects or {}).items():
        Select(by_id(d, "edit-param-" + name)).select_by_value(value)
    for name, value in constants.items():
        type_into(d, "edit-param-" + name, value)
    if shot:
        d.execute_script("document.getElementById('edit-add-action').scrollIntoView({block: 'center'})")
        shoot(d, shot)
    return edited(d, wait, port, lambda: by_id(d, "edit-add-action").click(), before)


def save_and_reload(d, wait, port):
    """Saves; the run restarts on the file and the page reloads, editing again."""
    by_id(d, "edit-save").click()
    time.sleep(0.5)
    wait.until(lambda d: d.execute_script("return document.readyState") == "complete"
               and d.find_elements(By.ID, "edit-card") and by_id(d, "edit-card").is_displayed()
               and "not saved" not in by_id(d, "edit-file").text and "restarts" not in by_id(d, "edit-file").text)


def page_errors(d, refused=0):
    """The page's errors, less those the browser logs itself for what the test does on purpose: the
    refused save (409), `refused` edits refused (400), and the connections that fail while the run
    restarts after a save."""
    errors = [e for e in console_errors(d) if not ("/api/edit" in e and "409" in e) and "net::ERR_" not in e]
    for _ in range(refused):
        bad = [e for e in errors if "/api/edit" in e and "400" in e]
        if bad:
            errors.remove(bad[0])
    return errors


def swplay_check(swplay, path, cwd):
    r = subprocess.run([swplay, "check", path], cwd=cwd, capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def traced(swplay, scene, scratch):
    """The trace of a run of `scene`, and (frame, machine, state) of every state change in it."""
    trace = os.path.join(scratch, "frames.jsonl")
    subprocess.run([swplay, "run", scene, "--trace", trace, "-q", "--save-dir", os.path.join(scratch, "save")],
                   cwd=scratch, check=True, capture_output=True)
    text = open(trace).read()
    states = [(r["frame"], r["machine"], r["to"]) for r in map(json.loads, text.splitlines()) if r.get("type") == "state"]
    return text, states


def edit_an_example(a, d, scratch, shots):
    """run --inspect on a copy of an example: add a state, a transition and an action, save."""
    scene = os.path.join(scratch, "ui_bridge.json")
    shutil.copy(os.path.join(a.source, "examples", "ui_bridge.json"), scene)
    original = open(scene).read()
    proc, port = start_server([a.swplay, "run", scene, "--inspect", "--paused", "--port", "0",
                               "--save-dir", os.path.join(scratch, "save")], scratch)
    wait = WebDriverWait(d, TIMEOUT)
    try:
        d.get("http://127.0.0.1:%d/" % port)
        wait.until(lambda d: by_id(d, "edit-toggle").is_displayed())
        check(not by_id(d, "edit-card").is_displayed(), "an inspected run opens with editing off")
        by_id(d, "edit-toggle").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#edit-states li[data-state]"))
        m = model(port)["machines"][0]
        first = m["states"][0]["name"]
        add_state(d, wait, port, "Resting")
        pick_state(d, wait, first)
        add_transition(d, wait, port, "REST", "Resting")
        pick_state(d, wait, "Resting")
        add_action(d, wait, port, "DebugLog", {"text": "resting"})
        # An action added and deleted again leaves nothing behind.
        add_action(d, wait, port, "DebugLog", {"text": "gone again"})
        before = model(port)["machines"]
        after = edited(d, wait, port, lambda: d.find_element(
            By.CSS_SELECTOR, "#edit-actions li:nth-child(2) .tools button:last-child").click(), before)
        # An action's parameters changed in its form, filled with what the file gives it.
        d.find_element(By.CSS_SELECTOR, "#edit-actions li:nth-child(1) .tools button:first-child").click()
        wait.until(lambda d: d.find_elements(By.ID, "edit-param-text")
                   and by_id(d, "edit-param-text").get_attribute("value") == "resting")
        check(by_id(d, "edit-add-action").text == "Change action 1", "the form changes the action")
        type_into(d, "edit-param-text", "resting here")
        after = edited(d, wait, port, lambda: by_id(d, "edit-add-action").click(), after["machines"])
        machine = after["machines"][0]
        check([s["name"] for s in machine["states"]][-1] == "Resting", "the new state is last")
        check(machine["states"][-1]["actions"] == [{"type": "DebugLog", "params": {"text": "resting here"}}],
              "the action from its form: %s" % machine["states"][-1]["actions"])
        check({"event": "REST", "to": "Resting"} in machine["states"][0]["transitions"], "the transition")
        # The new transition's event is sent by nothing: the finding is listed and marked on its edge.
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#graph svg.edited g.edge.finding"))
        check("REST" in by_id(d, "edit-findings").text, "the finding about REST is listed")
        check(open(scene).read() == original, "nothing is written before Save")
        if shots:
            shoot(d, os.path.join(shots, "live_page_edit.png"))
        # A breakpoint set before the save is set again on the restarted run.
        path = json.loads(request(port, "GET", "/api/scene")[1])["machines"][0]["path"]
        status, _ = request(port, "POST", "/api/control", {"op": "break", "add": path + ":" + first})
        check(status == 200, "a breakpoint on %s:%s" % (path, first))
        save_and_reload(d, wait, port)
        saved = open(scene).read()
        breaks = json.loads(request(port, "POST", "/api/control", {"op": "break"})[1])["breaks"]
        check([b["text"] for b in breaks] == [path + ":" + first], "breakpoints after the restart: %s" % breaks)
        code, out = swplay_check(a.swplay, scene, scratch)
        check(code == 0, "the saved file passes swplay check: %s" % out)
        r = subprocess.run([a.swplay, "run", scene, "-q", "--save-dir", os.path.join(scratch, "save")],
                           cwd=scratch, capture_output=True, text=True)
        check(r.returncode == 0, "the saved file runs: %s" % r.stderr)
        # Only the edited places differ: the three edits only add text, so every byte of the original is
        # still there in order, and what was added is the new state, transition and action.
        ops = difflib.SequenceMatcher(None, original, saved, autojunk=False).get_opcodes()
        changes = [(tag, saved[j1:j2]) for tag, i1, i2, j1, j2 in ops if tag != "equal"]
        check(all(tag == "insert" for tag, _ in changes), "the original's bytes changed: %s" % changes)
        added = "".join(text for _, text in changes)
        check(1 <= len(changes) <= 3 and "Resting" in added and "\"REST\"" in added and "\"resting here\"" in added,
              "the edits are what was added: %s" % changes)
        # The run restarted on the saved file: its machine has the new state.
        scene_now = json.loads(request(port, "GET", "/api/scene")[1])
        check(any(s["name"] == "Resting" for s in scene_now["machines"][0]["states"]), "the run restarted on the file")
        check(by_id(d, "edit-card").is_displayed(), "the page came back editing")
        # Another program changes the file: a save is refused and the file kept.
        type_into(d, "edit-new-state", "Another")
        by_id(d, "edit-add-state").click()
        wait.until(lambda d: "not saved" in by_id(d, "edit-file").text)
        with open(scene, "a") as f:
            f.write("\n")
        on_disk = open(scene).read()
        by_id(d, "edit-save").click()
        wait.until(lambda d: "changed on disk" in by_id(d, "edit-error").text)
        check(open(scene).read() == on_disk, "a refused save wrote the file")
        errors = page_errors(d)
        check(not errors, "the page logged errors: %s" % errors)
    finally:
        stop_server(proc)


def build_bend(a, d, scratch, shots):
    """swplay edit from a scene without a machine: build the bend example's machine, save, run."""
    scene = os.path.join(scratch, "bend_built.json")
    shutil.copy(os.path.join(a.source, "tests", "player", "live_page", "no_machine_bend.json"), scene)
    proc, port = start_server([a.swplay, "edit", scene, "--port", "0", "--save-dir", os.path.join(scratch, "save")],
                              scratch)
    wait = WebDriverWait(d, TIMEOUT)
    try:
        d.get("http://127.0.0.1:%d/" % port)
        wait.until(lambda d: by_id(d, "edit-card").is_displayed() and d.find_elements(By.ID, "edit-add-machine"))
        check("paused" in by_id(d, "status").text, "swplay edit starts paused: %s" % by_id(d, "status").text)
        # The machine added to the pipe, a second one added and deleted again.
        Select(by_id(d, "edit-machine-object")).select_by_value("/objects/0")
        for name in ("Bender", "Spare"):
            before = model(port)["machines"]
            type_into(d, "edit-machine-name", name)
            after = edited(d, wait, port, lambda: by_id(d, "edit-add-machine").click(), before)
        check([(m["pointer"], m["name"]) for m in after["machines"]] ==
              [("/objects/0/components/2", "Bender"), ("/objects/0/components/3", "Spare")],
              "the machines added: %s" % after["machines"])
        wait.until(lambda d: d.find_elements(By.ID, "edit-machine"))
        Select(by_id(d, "edit-machine")).select_by_value("/objects/0/components/3")
        wait.until(lambda d: "Spare" in by_id(d, "edit-machines").text)
        after = edited(d, wait, port, lambda: by_id(d, "edit-delete-machine").click(), after["machines"])
        check([m["name"] for m in after["machines"]] == ["Bender"], "the spare deleted: %s" % after["machines"])
        wait.until(lambda d: d.find_elements(By.ID, "edit-new-state"))
        add_variable(d, wait, port, "angle", "float", "0")
        add_variable(d, wait, port, "direction", "float", "15")
        add_state(d, wait, port, "Bending")
        # A state added by mistake, undone.
        before = add_state(d, wait, port, "Oops")["machines"]
        after = edited(d, wait, port, lambda: by_id(d, "edit-undo").click(), before)
        check([st["name"] for st in after["machines"][0]["states"]] == ["Bending"], "undone: %s" % after["machines"])
        add_state(d, wait, port, "Holding")
        pick_state(d, wait, "Bending")
        add_action(d, wait, port, "FloatAdd", {"add": "45"}, bindings={"floatVariable": "angle"},
                   selects={"everyFrame": "true", "perSecond": "true"})
        # A bound variable renamed: the binding follows; deleted while bound: refused; an unbound
        # one deleted.
        after = rename_variable(d, wait, port, "angle", "tilt")
        check(after["machines"][0]["states"][0]["actions"][0]["params"]["floatVariable"] == {"var": "tilt"},
              "the binding follows the rename: %s" % after["machines"][0]["states"][0]["actions"])
        rename_variable(d, wait, port, "tilt", "angle")
        Select(by_id(d, "edit-var-pick")).select_by_value("angle")
        by_id(d, "edit-var-delete").click()
        wait.until(lambda d: "unbind it there first" in by_id(d, "edit-error").text)
        after = add_variable(d, wait, port, "spare", "int", "")
        Select(by_id(d, "edit-var-pick")).select_by_value("spare")
        after = edited(d, wait, port, lambda: by_id(d, "edit-var-delete").click(), after["machines"])
        check([v["name"] for v in after["machines"][0]["variables"]] == ["angle", "direction"],
              "the spare variable deleted: %s" % after["machines"][0]["variables"])
        # A required parameter left out is caught by the form, and nothing is sent.
        Select(by_id(d, "edit-action-type")).select_by_value("PlicoActionBend")
        by_id(d, "edit-add-action").click()
        wait.until(lambda d: "targetObject is required" in by_id(d, "edit-error").text)
        # The object picker offers the owner and the objects that carry a PlicoBend (Pipe); the
        # variable pickers the variables of the kind each parameter binds.
        options = [o.get_attribute("value") for o in d.find_elements(By.CSS_SELECTOR, "#edit-param-targetObject option")]
        check(options == ["", "owner", "Pipe"], "the object picker: %s" % options)
        options = [o.get_attribute("value") for o in d.find_elements(By.CSS_SELECTOR, "#edit-bind-angle option")]
        check(options == ["", "angle", "direction"], "the float variables: %s" % options)
        options = [o.get_attribute("value") for o in d.find_elements(By.CSS_SELECTOR, "#edit-bind-doRegion option")]
        check(options == ["", ""], "no bool variable to bind: %s" % options)
        # Enumerations are a choice of their members: the keys, the bend's axes.
        Select(by_id(d, "edit-action-type")).select_by_value("PlicoActionBend")
        options = [o.get_attribute("value") for o in d.find_elements(By.CSS_SELECTOR, "#edit-param-axis option")]
        check(options == ["", "X", "Y", "Z"], "the axis choice: %s" % options)
        add_action(d, wait, port, "KeyPressed", {"sendEvent": "STOP"}, selects={"key": "Space"})
        add_action(d, wait, port, "PlicoActionBend",
                   {"from": "-0.5", "to": "0.5", "gizmoPos": "[0, 0.25, 0]"},
                   bindings={"angle": "angle", "direction": "direction"},
                   selects={"targetObject": "owner", "doRegion": "true", "everyFrame": "true", "axis": "Z"},
                   shot=shots and os.path.join(shots, "live_page_edit_form.png"))
        # The bend goes before the key, as in the example: moved up on the page.
        before = model(port)["machines"]
        after = edited(d, wait, port, lambda: d.find_element(
            By.CSS_SELECTOR, "#edit-actions li:nth-child(3) .tools button:nth-child(2)").click(), before)
        check([a["type"] for a in after["machines"][0]["states"][0]["actions"]] == ["FloatAdd", "PlicoActionBend", "KeyPressed"],
              "the order after the move: %s" % after["machines"][0]["states"][0]["actions"])
        # STOP is sent but no state takes it yet: an error on the graph.
        check(any(f["level"] == "error" for f in after["findings"]), "a sent event nobody takes: %s" % after["findings"])
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#graph svg.edited .finding"))
        if shots:
            shoot(d, os.path.join(shots, "live_page_edit_findings.png"))
        add_transition(d, wait, port, "STOP", "Holding")
        # A transition from any state, added and deleted again.
        before = model(port)["machines"]
        type_into(d, "edit-global-event", "RESET")
        Select(by_id(d, "edit-global-to")).select_by_value("Bending")
        after = edited(d, wait, port, lambda: by_id(d, "edit-add-global").click(), before)
        check(after["machines"][0]["global"] == [{"event": "RESET", "to": "Bending"}], "the global transition")
        after = edited(d, wait, port, lambda: d.find_element(By.CSS_SELECTOR, "#edit-global li button").click(),
                       after["machines"])
        check(after["machines"][0]["global"] == [], "the global transition deleted")
        pick_state(d, wait, "Holding")
        after = add_action(d, wait, port, "DebugLog", {"text": "Bend held; the deformer keeps its last values."})
        check(not [f for f in after["findings"] if f["level"] == "error"], "findings left: %s" % after["findings"])
        if shots:
            shoot(d, os.path.join(shots, "live_page_edit_built.png"))
        save_and_reload(d, wait, port)
        code, out = swplay_check(a.swplay, scene, scratch)
        check(code == 0, "the built scene passes swplay check: %s" % out)
        built, built_states = traced(a.swplay, scene, scratch)
        want, want_states = traced(a.swplay, os.path.join(a.source, "examples", "bend.json"), scratch)
        check(built_states == want_states and len(want_states) >= 2,
              "states entered at %s, the example's at %s" % (built_states, want_states))
        check(built == want, "the trace differs from the example's:\n%s\n%s" % (built, want))
        # Resuming on the page runs it: the machine is in Bending.
        by_id(d, "resume").click()
        wait.until(lambda _: json.loads(request(port, "GET", "/api/scene")[1])["machines"][0]["active"] == 0)
        errors = page_errors(d, refused=1)  # the delete of a bound variable
        check(not errors, "the page logged errors: %s" % errors)
    except Exception:
        print(stop_server(proc)[1][-3000:])
        raise
    finally:
        if proc.poll() is None:
            stop_server(proc)


def no_edit_on_a_trace(a, d, scratch):
    trace = os.path.join(scratch, "t.jsonl")
    subprocess.run([a.swplay, "run", os.path.join(a.source, "examples", "bend.json"), "--trace", trace, "-q",
                    "--save-dir", os.path.join(scratch, "save")], cwd=scratch, check=True)
    proc, port = start_server([a.swplay, "view", trace, "--port", "0"], scratch)
    try:
        status, text = request(port, "POST", "/api/edit", {"op": "status"})
        check(status == 200 and json.loads(text)["editable"] is False, "view answers the page: %d %s" % (status, text))
        status, text = request(port, "POST", "/api/edit", {"op": "save"})
        check(status == 400 and "no scene file to edit" in text, "view refuses edits: %d %s" % (status, text))
        d.get("http://127.0.0.1:%d/" % port)
        WebDriverWait(d, TIMEOUT).until(lambda d: by_id(d, "status").text == "recorded trace")
        time.sleep(0.3)
        check(not by_id(d, "edit-toggle").is_displayed(), "a trace offers no Edit switch")
    finally:
        stop_server(proc)


def plugin_actions(a, scratch):
    """A plugin's actions are in the catalogue with --plugin, and not without it."""
    scene = os.path.join(scratch, "plugin_scene.json")
    shutil.copy(os.path.join(a.source, "tests", "player", "live_page", "no_machine_bend.json"), scene)
    for plugin in ([], ["--plugin", a.plugin]):
        proc, port = start_server([a.swplay, "edit", scene, "--port", "0", "--save-dir", os.path.join(scratch, "save")]
                                  + plugin, scratch)
        try:
            names = [t["name"] for t in model(port)["catalogue"]]
            check(("Spin" in names) == bool(plugin), "Spin in the catalogue %s --plugin: %s" % (
                "with" if plugin else "without", "Spin" in names))
            check("FloatAdd" in names and "MeshFilter" not in names, "the catalogue lists actions only")
        finally:
            stop_server(proc)


def run():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--out", required=True, help="folder for the screenshots")
    p.add_argument("--plugin", required=True, help="the consumer's Spin plugin")
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        with browsing(os.path.join(a.out, "live-page-edit-failure.png")) as d:
            d.set_window_size(1600, 1000)
            edit_an_example(a, d, scratch, a.out)
            build_bend(a, d, scratch, a.out)
            no_edit_on_a_trace(a, d, scratch)
            plugin_actions(a, scratch)
    print("live page editing: screenshots in " + a.out)


if __name__ == "__main__":
    main(run)
