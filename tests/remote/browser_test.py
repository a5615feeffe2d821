#!/usr/bin/python3
"""The remote page in a real browser: Debian's Chromium, headless, driven by Selenium through chromedriver.

Runs inside a private network namespace that holds only loopback (scripts/netns-run), so that neither the
page nor the browser can reach any other address. Starts the test host (the remote server with the fake
backend on 127.0.0.1), then:
  - without the token, every route of the page and the API is refused (403, empty) and the browser sees
    nothing of the page;
  - with the token's address, the page shows the fake TVs, finds 湖南卫视 by its pinyin initials, pushes it,
    pauses it, and follows a state change the backend makes on its own;
  - the token went into an HttpOnly cookie (the page's script cannot read it) and the page loaded nothing
    from another address.
Usage: browser_test.py HOST-BINARY (MIVUNO_REMOTE_SCREENSHOT=FILE.png keeps a picture of the page). Exit 0 on success, 1 on a failure, 77 when Chromium, its driver or
Selenium is missing and CI is not set.
"""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

TOKEN = "0f1e2d3c4b5a69788796a5b4c3d2e1f0"
WAIT = 15  # seconds: the most any one step of the page may take
CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


def in_ci():
    return os.environ.get("CI") in ("true", "1")


def missing(what):
    if in_ci():
        print(f"remote_browser: {what} (under CI a missing browser is a failure)", file=sys.stderr)
        sys.exit(1)
    print(f"remote_browser: {what}; skipped", file=sys.stderr)
    sys.exit(77)


def fail(text):
    print(f"remote_browser: {text}", file=sys.stderr)
    sys.exit(1)


for path in (CHROMIUM, DRIVER):
    if not os.access(path, os.X_OK):
        missing(f"{path} is not installed (Debian's chromium and chromium-driver)")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    missing("python3-selenium is not installed")


class Host:
    """The test host as a child process: its output lines in a queue, its input for state changes."""

    def __init__(self, binary, folder):
        self.process = subprocess.Popen([binary, TOKEN, folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        first = self.next_line(WAIT)
        if not first or not first.startswith("port "):
            fail(f"the host did not start (it said {first!r})")
        self.port = int(first.split()[1])

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def next_line(self, seconds):
        try:
            return self.lines.get(timeout=seconds)
        except queue.Empty:
            return None

    def expect(self, wanted):
        """Waits (bounded) until the host reports the line wanted; fails with what it reported instead."""
        seen = []
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            line = self.next_line(max(0.0, deadline - time.monotonic()))
            if line is None:
                break
            if line == wanted:
                return
            seen.append(line)
        fail(f"the backend never heard {wanted!r} (it heard {seen})")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(timeout=10)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                self.process.kill()
                self.process.wait(timeout=10)


def request(url, data=None, headers=None):
    """(status, body) of one request, without following anything."""
    req = urllib.request.Request(url, data=data, headers=headers or {}, method="POST" if data else "GET")
    try:
        with urllib.request.urlopen(req, timeout=5) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def check_refused_without_token(base):
    routes = ["/", "/remote.js", "/remote.css", "/api/devices", "/api/channels?q=hnws", "/api/files",
              "/api/state", "/api/events", "/favicon.ico", f"/?t={TOKEN[:-1]}"]
    for route in routes:
        status, body = request(base + route, headers={"Cookie": "mivuno_remote=wrong"})
        if status != 403 or body:
            fail(f"GET {route} without the token answered {status} {body[:80]!r}")
    for route in ["/api/push", "/api/control"]:
        status, body = request(base + route, data=b'{"device":"tv-1","channel":2}',
                               headers={"Content-Type": "application/json"})
        if status != 403 or body:
            fail(f"POST {route} without the token answered {status} {body[:80]!r}")
    # With the token but from another origin, a write is refused too.
    status, _ = request(base + "/api/push", data=b'{"device":"tv-1","channel":2}',
                        headers={"Cookie": f"mivuno_remote={TOKEN}", "Origin": "http://127.0.0.2:1"})
    if status != 403:
        fail(f"a write from another origin answered {status}")
    # The page speaks English to a browser that asks for it.
    status, body = request(f"{base}/?t={TOKEN}", headers={"Accept-Language": "en-US,en;q=0.9"})
    if status != 200 or b'<html lang="en">' not in body:
        fail(f"the English page answered {status}")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--lang=zh-CN",
                 "--window-size=412,915"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"intl.accept_languages": "zh-CN,zh"})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    driver.set_script_timeout(WAIT)
    return driver


def wait_for(driver, what, condition):
    try:
        # The page replaces its list items as answers come in: an item read while it is being replaced is
        # read again at the next poll.
        return WebDriverWait(driver, WAIT, poll_frequency=0.1,
                             ignored_exceptions=(StaleElementReferenceException,)).until(lambda d: condition(d))
    except Exception:  # the wait's time-out, told with what was waited for
        try:
            shown = driver.execute_script(
                "return [document.getElementById('search').value,"
                " Array.from(document.querySelectorAll('#channels li')).map(li => li.dataset.number).join(' ')]")
        except Exception:
            shown = None
        fail(f"the page never showed {what}; message line: {text_of(driver, 'message')!r}; "
             f"search box and channels shown: {shown!r}")


def text_of(driver, element_id):
    try:
        return driver.find_element(By.ID, element_id).text
    except Exception:
        return None


def run(host_binary):
    folder = tempfile.mkdtemp(prefix="mivuno-remote-media-")
    profile = tempfile.mkdtemp(prefix="mivuno-remote-chromium-")
    with open(os.path.join(folder, "clip.mp4"), "wb") as f:
        f.write(b"media")
    host = Host(host_binary, folder)
    driver = None
    try:
        base = f"http://127.0.0.1:{host.port}"
        check_refused_without_token(base)
        driver = start_browser(profile)

        # Without the token the browser gets nothing of the page.
        driver.get(base + "/")
        # (Chromium shows its own error page for the empty 403.)
        if driver.find_elements(By.ID, "devices") or "Mivuno" in driver.title:
            fail(f"the page was shown without the token: {driver.page_source[:300]!r}")

        driver.get(f"{base}/?t={TOKEN}")
        wait_for(driver, "the two fake TVs", lambda d: [o.text for o in d.find_elements(
            By.CSS_SELECTOR, "#devices option")] == ["客厅电视 (upnp)", "Bedroom Cast (cast)"])
        wait_for(driver, "the six channels", lambda d: len(d.find_elements(By.CSS_SELECTOR, "#channels li")) == 6)

        search = driver.find_element(By.ID, "search")
        search.send_keys("hnws")
        wait_for(driver, "湖南卫视 alone for hnws", lambda d: [li.get_attribute("data-number") for li in
                                                           d.find_elements(By.CSS_SELECTOR, "#channels li")] == ["2"])
        channel = driver.find_element(By.CSS_SELECTOR, "#channels li")
        if "湖南卫视" not in channel.text:
            fail(f"the channel found for hnws reads {channel.text!r}")
        channel.click()
        host.expect("push tv-1 channel 2")
        wait_for(driver, "湖南卫视 playing", lambda d: text_of(d, "title") == "2 湖南卫视"
                 and text_of(d, "state") == "播放中")

        driver.find_element(By.ID, "pause").click()
        host.expect("control tv-1 pause")
        wait_for(driver, "the pause", lambda d: text_of(d, "state") == "已暂停")

        # The backend changes on its own: the page follows over the event stream.
        host.send("state tv-2 playing 凤凰中文")
        wait_for(driver, "the backend's change", lambda d: text_of(d, "title") == "凤凰中文"
                 and text_of(d, "confirmed") == "已确认播放" and text_of(d, "way") == "转码")
        wait_for(driver, "the TV that plays chosen", lambda d: d.execute_script(
            "return document.getElementById('devices').value") == "tv-2")

        # MIVUNO_REMOTE_SCREENSHOT=FILE.png keeps a picture of the page at a phone's size, for a look by eye.
        if os.environ.get("MIVUNO_REMOTE_SCREENSHOT"):
            search.clear()
            search.send_keys("ws")
            wait_for(driver, "the 卫视 channels", lambda d: len(d.find_elements(By.CSS_SELECTOR, "#channels li")) == 4)
            driver.save_screenshot(os.environ["MIVUNO_REMOTE_SCREENSHOT"])

        # The files tab lists the media folder.
        driver.find_element(By.ID, "tab-files").click()
        wait_for(driver, "the media file", lambda d: [li.text for li in d.find_elements(
            By.CSS_SELECTOR, "#files li")] == ["clip.mp4"])

        if TOKEN in driver.current_url:
            fail(f"the token stays in the address bar: {driver.current_url}")
        if driver.execute_script("return document.cookie") != "":
            fail("the page's script can read the token's cookie")
        loaded = driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name).concat([location.href])")
        foreign = [name for name in loaded if not name.startswith(base + "/")]
        if foreign:
            fail(f"the page loaded from elsewhere: {foreign}")
        print(f"remote_browser: the page worked in Chromium ({len(loaded)} loads, all from {base})")
    finally:
        if driver is not None:
            driver.quit()
        host.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: browser_test.py HOST-BINARY", file=sys.stderr)
        sys.exit(2)
    run(sys.argv[1])
