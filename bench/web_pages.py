#!/usr/bin/python3
"""The owner's pages under load, against the real program on a pseudo-terminal controller.

Prints:
  - how long a room change takes from the desk (the snapshot taken in the turn of the
    desk's loop that paints it) to the page's DOM, p50 and p99, in Debian's headless
    Chromium, at one event a second and during a controller storm (goal: p99 < 100 ms);
  - the controller pairs handled per second with no page open and with 20 pages
    connected, alternating in one run (goal: within 10 %);
  - the program's resident memory with no page and with 20 pages connected.

Usage: bench_web_pages [--bin DIR] [--seconds N]   (loopback only; every wait bounded)
"""
import argparse
import base64
import http.client
import json
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

# The desk and browser harness this shares with the browser test: tests/e2e/ in the source
# tree, copied beside this script into the build's bin/.
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from webdesk import OWNER, WebDesk, wait_for  # noqa: E402

ROOMS = 72
STAY = [3, 1, 2, 4, 5, 6]


def percentile(values, p):
    values = sorted(values)
    return values[int(p * (len(values) - 1) + 0.5)]


class Owner:
    """Signed-in HTTP calls on one keep-alive connection."""

    def __init__(self, port, account=OWNER):
        self.port = port
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("POST", "/login", "name=%s&password=%s" % account[:2], {
            "Content-Type": "application/x-www-form-urlencoded",
            "Origin": "http://127.0.0.1:%d" % port})
        r = c.getresponse()
        r.read()
        self.cookie = r.getheader("Set-Cookie").split(";")[0]
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)

    def snapshot(self):
        for attempt in range(2):
            try:
                self.conn.request("GET", "/api/snapshot", headers={"Cookie": self.cookie})
                r = self.conn.getresponse()
                return json.loads(r.read())
            except (http.client.RemoteDisconnected, ConnectionError):
                # The server closes connections left idle; open another.
                self.conn.close()
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        raise SystemExit("the server does not answer")


class RawPage(threading.Thread):
    """A page's WebSocket, reading and dropping what the server pushes; from `source`, a
    loopback address of its own (the owner's phones and PCs are several hosts, and the
    server holds each address to a small share of its connections)."""

    def __init__(self, port, cookie, source="127.0.0.1"):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                             source_address=(source, 0))
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1:%d\r\n"
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
            "Sec-WebSocket-Key: %s\r\nCookie: %s\r\n\r\n" % (port, port, key, cookie)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(4096)
        if not head.startswith(b"HTTP/1.1 101"):
            raise SystemExit("a page was refused: " + head.decode(errors="replace"))
        self.first = head.split(b"\r\n\r\n", 1)[1]  # what came with the handshake
        self.received = len(self.first)
        self.running = True
        self.start()

    def run(self):
        self.sock.settimeout(0.5)
        while self.running:
            try:
                data = self.sock.recv(65536)
                if not data:
                    return
                self.received += len(data)
            except socket.timeout:
                continue
            except OSError:
                return

    def close(self):
        self.running = False
        self.join(2)
        self.sock.close()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def block(code):
    out = bytearray()
    for n in range(1, ROOMS + 1):
        out += bytes([128 + n, code])
    return bytes(out)


def storm_rate(desk, owner, cycles):
    """Pairs a second: `cycles` stays of every room, then every room taken; timed until
    the page data shows every room taken."""
    payload = b"".join(block(code) for _ in range(cycles) for code in STAY) + block(3)
    start = time.monotonic()
    desk.send(payload)
    wait_for("the storm to be handled",
             lambda: all(r["state"] != "ready" for r in owner.snapshot()["rooms"]), 300, 0.01)
    seconds = time.monotonic() - start
    desk.send(block(4) + block(5) + block(6))
    wait_for("the rooms to be ready again",
             lambda: all(r["state"] == "ready" for r in owner.snapshot()["rooms"]), 120, 0.02)
    return (len(payload) // 2) / seconds


def browser_page(desk, cookie):
    driver = desk.browser()
    driver.get(desk.base + "/login")
    name, value = cookie.split("=", 1)
    driver.add_cookie({"name": name, "value": value, "path": "/", "httpOnly": True,
                       "sameSite": "Strict"})
    driver.get(desk.base + "/board")
    wait_for("the page's board", lambda: driver.execute_script(
        "return document.querySelectorAll('.room').length") == ROOMS, 30, 0.02)
    return driver


def latencies(driver, since):
    values = driver.execute_script("return window.tavolenMeasured.latencies")
    return [v[1] for v in values[since:]], len(values)


def bench_desk(prefix, option, default, accounts=(OWNER,)):
    """The program of --bin as the benchmarks run it (72 rooms, half of them overnight), with the
    web `accounts`, and the command line, which has one number `option` besides."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument(option, type=int, default=default)
    args = ap.parse_args()
    sleep = ["[Sleep]"] + ["r%d=%d" % (n, n % 2) for n in range(1, ROOMS + 1)]
    return WebDesk(os.path.join(args.bin, "tavolen"), prefix, "벤치모텔", ROOMS, sleep,
                   subprocess.DEVNULL, accounts=accounts), args


def main():
    desk, args = bench_desk("tavolen-bench-web-", "--seconds", 30)
    pages = []
    try:
        desk.wait_listening()
        owner = Owner(desk.port)
        wait_for("the controller link",
                 lambda: owner.snapshot()["controller"]["connected"], 30, 0.02)

        # Controller rate, alternating no page and 20 pages, in one run.
        cycles = 2
        first = storm_rate(desk, owner, cycles)
        cycles = max(2, int(first * 4 / (ROOMS * len(STAY))))  # about 4 s a run
        rates = {0: [], 20: []}
        for _ in range(3):
            rates[0].append(storm_rate(desk, owner, cycles))
            idle_mem = rss_kib(desk.process.pid)
            pages = [RawPage(desk.port, owner.cookie, "127.0.5.%d" % n) for n in range(1, 21)]
            time.sleep(0.5)
            rates[20].append(storm_rate(desk, owner, cycles))
            paged_mem = rss_kib(desk.process.pid)
            received = sum(p.received for p in pages)
            for p in pages:
                p.close()
            pages = []
        none, twenty = statistics.median(rates[0]), statistics.median(rates[20])

        # Paint to DOM in a real page.
        driver = browser_page(desk, owner.cookie)
        _, seen = latencies(driver, 0)
        codes = [3, 4, 5, 6]
        for i in range(args.seconds):
            desk.send(bytes([129, codes[i % 4]]))
            time.sleep(1.0)
        quiet, seen = latencies(driver, seen)
        desk.send(block(4) + block(5) + block(6))
        time.sleep(1)
        _, seen = latencies(driver, seen)
        # A storm: a block for every room each 20 ms (3,600 pairs a second, fifteen times
        # what the controller's line can carry) for ten seconds.
        end = time.monotonic() + 10
        step = 0
        while time.monotonic() < end:
            desk.send(block(STAY[step % len(STAY)]))
            step += 1
            time.sleep(0.02)
        while step % len(STAY):
            desk.send(block(STAY[step % len(STAY)]))
            step += 1
        wait_for("the storm's end", lambda: all(
            r["state"] == "ready" for r in owner.snapshot()["rooms"]), 300, 0.05)
        time.sleep(0.5)
        stormy, seen = latencies(driver, seen)

        print("owner's pages (loopback, headless Chromium, %d rooms)" % ROOMS)
        for name, values in [("1 event/s", quiet), ("storm", stormy)]:
            if values:
                print("  desk -> page DOM, %-9s p50 %6.1f ms  p99 %6.1f ms  (%d changes; goal p99 < 100 ms)"
                      % (name, percentile(values, 0.5), percentile(values, 0.99), len(values)))
        print("  controller pairs/s (median of 3): no page %.0f, 20 pages %.0f (%+.1f %%; goal within 10 %%)"
              % (none, twenty, (twenty - none) / none * 100))
        print("    runs: no page %s, 20 pages %s" % (
            ", ".join("%.0f" % r for r in rates[0]), ", ".join("%.0f" % r for r in rates[20])))
        print("  program memory (RSS): no page %.1f MiB, 20 pages %.1f MiB (+%.1f MiB); "
              "%.1f MiB pushed to the 20 pages"
              % (idle_mem / 1024, paged_mem / 1024, (paged_mem - idle_mem) / 1024, received / 2**20))
        return 0
    except (SystemExit, AssertionError) as failure:
        sys.stderr.write("tavolen.log:\n" + "".join(desk.log().splitlines(True)[-15:]))
        raise SystemExit(str(failure))  # the harness's timeouts too: one line, no traceback
    finally:
        for p in pages:
            p.close()
        desk.close()


if __name__ == "__main__":
    sys.exit(main())
