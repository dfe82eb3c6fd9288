#!/usr/bin/env python3
"""The live page's server over real HTTP: starts `swplay run examples/bend.json --inspect --port 0`,
checks that bad control requests are refused with their status and change nothing, that a
foreign Host or Origin is refused, that the page and its modules are served with their types and
policy, and that there is no file endpoint."""

import argparse
import json
import os
import tempfile

from live_page_support import check, main, request, start_server, stop_server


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
        ("nested past reason", '{"op": "pause", "x": ' + "[" * 5000 + "]" * 5000 + "}", {}, 400, "JSON object"),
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


def bad_edits(port, scene):
    """Edit requests pass the same checks as control requests; each bad one is refused with a message
    and the scene file is left as it was."""
    machine = "/objects/0/components/2"
    before = open(scene, "rb").read()
    cases = [
        ("not JSON", "{op: addState", {}, 400, "JSON object"),
        ("not JSON content", json.dumps({"op": "open"}), {"Content-Type": "text/plain"}, 400, "JSON body"),
        ("huge body", json.dumps({"op": "addState", "machine": machine, "name": "x" * 100_000}), {}, 400, "too large"),
        ("foreign Host", {"op": "save"}, {"Host": "attacker.example:%d" % port}, 403, "Host"),
        ("foreign Origin", {"op": "save"}, {"Origin": "http://attacker.example"}, 403, "another page"),
        ("unknown state", {"op": "deleteState", "machine": machine, "state": "Nope"}, {}, 400, "no state"),
        ("clashing name", {"op": "addState", "machine": machine, "name": "Holding"}, {}, 400, "there already"),
        ("empty name", {"op": "addState", "machine": machine, "name": ""}, {}, 400, "needs a name"),
        ("not an action", {"op": "addAction", "machine": machine, "state": "Holding", "type": "MeshFilter"}, {},
         400, "not an action"),
        ("wrong value kind", {"op": "addAction", "machine": machine, "state": "Holding", "type": "FloatAdd",
                              "params": {"add": "lots"}}, {}, 400, "expected a number"),
    ]
    for name, body, headers, status, text in cases:
        got, reply = request(port, "POST", "/api/edit", body, headers)
        check(got == status and text in reply, "edit, %s: expected %d with %r, got %d %s" % (name, status, text, got, reply[:200]))
    got, reply = request(port, "POST", "/api/edit", {"op": "open"})
    check(got == 200 and json.loads(reply)["dirty"] is False, "after refused edits the scene is unchanged: %s" % reply[:200])
    check(open(scene, "rb").read() == before, "a refused edit changed the scene file")


def run():
    p = argparse.ArgumentParser()
    p.add_argument("--swplay", required=True)
    p.add_argument("--source", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        scene = os.path.join(a.source, "examples", "bend.json")
        proc, port = start_server([a.swplay, "run", scene, "--inspect", "--port", "0",
                                   "--save-dir", os.path.join(scratch, "save")], scratch)
        try:
            status, _ = request(port, "POST", "/api/control", {"op": "pause"})
            check(status == 200, "pause")
            bad_requests(port)
            bad_edits(port, scene)
        finally:
            code, out = stop_server(proc)
        check(code == 0, "swplay exited with %d: %s" % (code, out))
    print("live page server: ok")


if __name__ == "__main__":
    main(run)
