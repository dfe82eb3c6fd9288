#!/usr/bin/env python3
"""The live page against hostile clients, over real sockets as an attacker would: header floods,
slow senders, more connections and more streams than the server serves, and a content type that
only mentions JSON. Each is refused at once (431, 408, 503, 400) while a well-behaved client on
another address is served within a second, and the server's resident memory stays bounded.

The bounds are the server's defaults (player/live_page/server.hpp, docs/security.md): headers of
16 KiB in 64 lines, 5 s for a whole request, 64 connections, 32 from one address, 8 streams.
Attackers connect from 127.0.0.2 and 127.0.0.3, the well-behaved client from 127.0.0.1."""

import argparse
import json
import os
import select
import socket
import tempfile
import threading
import time

from live_page_support import check, main, request, start_server, stop_server

ATTACKER = "127.0.0.2"
OTHER_ATTACKER = "127.0.0.3"
MEMORY_BOUND_MIB = 48  # growth of the server's resident memory over the whole test


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def connect(port, source=ATTACKER):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    return s


def status_of(answer):
    """The status of a raw HTTP answer, 0 for none."""
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and answer.startswith(b"HTTP/1.1 ") else 0


def read_answer(s, timeout):
    s.settimeout(timeout)
    try:
        return s.recv(4096)
    except (socket.timeout, ConnectionError):
        return b""


class WellBehaved:
    """GET /api/scene from 127.0.0.1 over and over while an attack runs; each answer's time."""

    def __init__(self, port):
        self.port = port
        self.times = []
        self.failures = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            start = time.time()
            try:
                status, text = request(self.port, "GET", "/api/scene")
                if status != 200 or "machines" not in text:
                    self.failures.append("status %d" % status)
            except OSError as e:
                self.failures.append(str(e))
            self.times.append(time.time() - start)
            time.sleep(0.05)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        check(not self.failures, "the well-behaved client was refused: %s" % self.failures[:3])
        print("well-behaved client: %d requests, the slowest %.3f s" % (len(self.times), max(self.times or [0])))
        check(self.times and max(self.times) < 1.0,
              "the well-behaved client waited %.2f s (%d requests)" % (max(self.times or [0]), len(self.times)))


def header_flood(port, rounds=3, line=8192, most=64 << 20):
    """A request whose headers go on (8 kB lines) until the server answers: 431 at once."""
    for _ in range(rounds):
        s = connect(port)
        s.sendall(b"GET /api/scene HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port)
        sent, answer = 0, b""
        try:
            while sent < most and not answer:
                s.sendall(b"X-Pad-%d: %s\r\n" % (sent, b"a" * line))
                sent += line
                if select.select([s], [], [], 0)[0]:
                    answer = s.recv(4096)
        except ConnectionError:
            answer = answer or read_answer(s, 1)
        s.close()
        check(status_of(answer) == 431, "a header flood: expected 431, got %r after %d bytes" % (answer[:60], sent))
        check(sent < 16 << 20, "a header flood was read to %d bytes before its answer" % sent)


def header_lines(port):
    """Many short header lines, within the bytes: 431 for the count."""
    s = connect(port)
    s.sendall(b"GET /api/scene HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port +
              b"".join(b"X-%d: 1\r\n" % i for i in range(100)) + b"\r\n")
    answer = read_answer(s, 5)
    s.close()
    check(status_of(answer) == 431 and b"lines" in answer, "100 header lines: %r" % answer[:200])


def slow_clients(port, n):
    """`n` clients sending a header line every half second (each send within any per-read
    timeout): each gets 408 once the whole-request deadline has passed."""
    socks = [connect(port) for _ in range(n)]
    start = time.time()
    for s in socks:
        s.sendall(b"GET /api/scene HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port)
    answers = {}
    while len(answers) < n and time.time() - start < 15:
        for i, s in enumerate(socks):
            if i in answers:
                continue
            if select.select([s], [], [], 0)[0]:
                answers[i] = (read_answer(s, 1), time.time() - start)
            else:
                try:
                    s.sendall(b"X-Slow: 1\r\n")
                except ConnectionError:
                    answers[i] = (read_answer(s, 1), time.time() - start)
        time.sleep(0.5)
    for s in socks:
        s.close()
    check(len(answers) == n, "%d of %d slow clients were never answered" % (n - len(answers), n))
    for answer, at in answers.values():
        check(status_of(answer) == 408 and 4.5 < at < 8, "a slow client: %r after %.1f s" % (answer[:40], at))


def connection_caps(port):
    """32 idle connections from one address, then one more: 503 at once. 64 from two addresses,
    then one from a third: 503 at once. Each closes again and the server serves once more."""
    held = [connect(port, ATTACKER) for _ in range(32)]
    time.sleep(0.3)  # accepted
    extra = connect(port, ATTACKER)
    start = time.time()
    answer = read_answer(extra, 2)
    check(status_of(answer) == 503 and time.time() - start < 1,
          "one more connection than an address may hold: %r" % answer[:100])
    extra.close()
    held += [connect(port, OTHER_ATTACKER) for _ in range(32)]
    time.sleep(0.3)
    extra = connect(port, "127.0.0.1")
    answer = read_answer(extra, 2)
    check(status_of(answer) == 503, "one more connection than the server holds: %r" % answer[:100])
    extra.close()
    for s in held:
        s.close()
    deadline = time.time() + 5
    while time.time() < deadline and request(port, "GET", "/api/scene")[0] != 200:
        time.sleep(0.1)
    check(request(port, "GET", "/api/scene")[0] == 200, "the server serves again once they closed")


def open_stream(port):
    s = connect(port)
    s.sendall(b"GET /api/stream?machine=0 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
    return s, status_of(read_answer(s, 5))


def streams(port):
    """14 streams (the issue's count): 8 served, 6 answered 503 at once; closing one frees its place."""
    opened = [open_stream(port) for _ in range(14)]
    served = [s for s, status in opened if status == 200]
    refused = [status for s, status in opened if status == 503]
    check(len(served) == 8 and len(refused) == 6,
          "14 streams: %s" % [status for _, status in opened])
    status, text = request(port, "GET", "/api/scene")
    check(status == 200, "the scene with every stream taken: %d" % status)
    for s, _ in opened:
        if s not in served:
            s.close()
    served.pop().close()
    deadline = time.time() + 5
    again = 0
    while time.time() < deadline:
        s, again = open_stream(port)
        if again == 200:
            served.append(s)
            break
        s.close()
        time.sleep(0.2)
    check(again == 200, "a stream's place is freed when it closes")
    for s in served:
        s.close()


def content_types(port):
    """The media type is parsed: parameters and case do not matter, a mention does not count."""
    cases = [
        ("application/json", 200),
        ("application/json; charset=utf-8", 200),
        ("Application/JSON ; charset=UTF-8", 200),
        ("text/plain; charset=application/json", 400),
        ("text/plain, application/json", 400),
        ("application/jsonp", 400),
        ("multipart/form-data; boundary=application/json", 400),
    ]
    for ctype, expected in cases:
        status, reply = request(port, "POST", "/api/control", {"op": "pause"}, {"Content-Type": ctype})
        check(status == expected, "Content-Type %r: expected %d, got %d %s" % (ctype, expected, status, reply[:100]))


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
            for _ in range(20):
                request(port, "GET", "/api/scene")
            before = rss_mib(proc.pid)
            most = before
            with WellBehaved(port):
                floods = [threading.Thread(target=header_flood, args=(port,)) for _ in range(4)]
                for t in floods:
                    t.start()
                for t in floods:
                    t.join()
                most = max(most, rss_mib(proc.pid))
                header_lines(port)
                slow = threading.Thread(target=slow_clients, args=(port, 30))
                slow.start()
                while slow.is_alive():
                    most = max(most, rss_mib(proc.pid))
                    time.sleep(0.2)
                slow.join()
                streams(port)
                content_types(port)
            connection_caps(port)
            most = max(most, rss_mib(proc.pid))
            after = rss_mib(proc.pid)
            print("resident memory: %.1f MiB before, at most %.1f MiB, %.1f MiB after" % (before, most, after))
            check(most - before < MEMORY_BOUND_MIB,
                  "resident memory grew from %.1f to %.1f MiB (bound %d MiB)" % (before, most, MEMORY_BOUND_MIB))
            status, text = request(port, "GET", "/api/scene")
            check(status == 200 and json.loads(text)["machines"], "served after it all")
        finally:
            code, out = stop_server(proc)
        check(code == 0, "swplay exited with %d: %s" % (code, out))
    print("live page against hostile clients: ok")


if __name__ == "__main__":
    main(run)
