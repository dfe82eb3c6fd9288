"""What the live page's Python tests share: starting swplay and waiting for its start line,
plain HTTP requests, headless Chromium (Debian chromium, chromium-driver, python3-selenium)."""

import contextlib
import http.client
import json
import signal
import subprocess
import time

TIMEOUT = 60  # seconds any one thing may take to show (a ceiling: a loaded CI machine runs every browser test at once)


def start_server(cmd, cwd):
    """Starts `cmd` and waits for "inspector: http://127.0.0.1:PORT/"; returns (process, port)."""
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
    """SIGTERM, as a user's ^C would; returns (exit status, what it printed)."""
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


def pause_after_start(port):
    """Pauses the run, then steps one frame: on a loaded machine the pause can land before the
    first frame, when no machine has entered its start state yet."""
    for op in ({"op": "pause"}, {"op": "step", "frames": 1}):
        status, reply = request(port, "POST", "/api/control", op)
        check(status == 200, "%s: %s" % (op["op"], reply))


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def browser(webgl=False):
    """Headless Chromium; with `webgl`, WebGL drawn by SwiftShader on the CPU."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    opts = webdriver.ChromeOptions()
    gpu = ("--use-angle=swiftshader", "--enable-unsafe-swiftshader") if webgl else ("--disable-gpu",)
    for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
              "--window-size=1440,900", "--hide-scrollbars", "--force-device-scale-factor=1") + gpu:
        opts.add_argument(a)
    opts.binary_location = "/usr/bin/chromium"
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=opts)


@contextlib.contextmanager
def browsing(failure_png=None, webgl=False):
    """Headless Chromium for the block, quit at its end; when the block fails, the page as it was
    goes to `failure_png` first."""
    d = browser(webgl)
    try:
        yield d
    except Exception:
        if failure_png:
            d.save_screenshot(failure_png)
        raise
    finally:
        d.quit()


def frame(d):
    from selenium.webdriver.common.by import By
    return int(d.find_element(By.ID, "frame").text)


def has_class(d, element_id, cls):
    from selenium.webdriver.common.by import By
    els = d.find_elements(By.ID, element_id)
    return bool(els) and cls in (els[0].get_attribute("class") or "").split()


def console_errors(d):
    """What the page logged as errors (a module that fails to load, a policy violation)."""
    return [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]


def main(run):
    try:
        run()
    except AssertionError as e:
        print("FAILED: %s" % e)
        raise SystemExit(1)
