#!/usr/bin/python3
"""The remote page in a real browser against the real hub: `mivuno-cli remote` with the strict fake TV beside it.

Runs in the client namespace of tests/support/strict-renderer-netns (through tests/remote/browser_hub.sh, which
serves the clips and writes the list). Starts `mivuno-cli remote --list LIST --media FOLDER --listen 127.0.0.1`,
waits (bounded) until the hub's search lists the fake, then in Chromium: the page lists the fake by its friendly
name, a click on channel 1 makes it play with the state confirmed and the way direct, the pause button pauses it
(the state the hub read back from the TV), and the files tab lists the media folder. SIGTERM then ends the hub
with status 0. Uses the helpers of browser_test.py (the same browser, the same skips).
Usage: browser_hub_test.py MIVUNO-CLI LIST MEDIA-FOLDER FRIENDLY-NAME
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as page  # noqa: E402  (its import checks for Chromium, its driver and Selenium)
from selenium.webdriver.common.by import By  # noqa: E402


def start_hub(cli, list_file, folder):
    process = subprocess.Popen([cli, "remote", "--list", list_file, "--media", folder, "--listen", "127.0.0.1"],
                               stdout=subprocess.PIPE, text=True, encoding="utf-8")
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line.rstrip("\n")) for line in process.stdout], daemon=True).start()
    try:
        address = lines.get(timeout=page.WAIT)
    except queue.Empty:
        address = None
    if not address or not address.startswith("http://127.0.0.1:") or "/?t=" not in address:
        process.kill()
        page.fail(f"the hub printed no page address (it said {address!r})")
    return process, address


def wait_listed(base, token, name):
    """The fake's id, once the hub's search has read its description (bounded: WAIT seconds)."""
    deadline = time.monotonic() + page.WAIT
    devices = []
    while time.monotonic() < deadline:
        status, body = page.request(f"{base}/api/devices?t={token}")
        devices = json.loads(body)["devices"] if status == 200 else []
        for d in devices:
            if d["name"] == name and d["kind"] == "upnp":
                return d["id"]
        time.sleep(0.3)
    page.fail(f"the hub never listed {name!r} (it lists {devices})")


def end_hub(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        status = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)
        page.fail("the hub did not end within 10 s of SIGTERM")
    if status != 0:
        page.fail(f"the hub exited {status} after SIGTERM")


def run(cli, list_file, folder, name):
    profile = tempfile.mkdtemp(prefix="mivuno-hub-chromium-")
    hub, address = start_hub(cli, list_file, folder)
    driver = None
    try:
        base, token = address.split("/?t=")
        tv = wait_listed(base, token, name)
        driver = page.start_browser(profile)
        driver.get(address)
        page.wait_for(driver, "the fake TV", lambda d: f"{name} (upnp)" in [o.text for o in d.find_elements(
            By.CSS_SELECTOR, "#devices option")])
        chosen = driver.execute_script("return document.getElementById('devices').value")
        if chosen != tv:
            page.fail(f"the page chose {chosen!r}, not the fake TV {tv!r}")
        page.wait_for(driver, "the two channels", lambda d: len(d.find_elements(By.CSS_SELECTOR, "#channels li")) == 2)
        driver.find_element(By.CSS_SELECTOR, '#channels li[data-number="1"]').click()
        page.wait_for(driver, "channel 1 playing, confirmed", lambda d: page.text_of(d, "title") == "1 clip"
                      and page.text_of(d, "state") == "播放中" and page.text_of(d, "confirmed") == "已确认播放"
                      and page.text_of(d, "way") == "直连")
        driver.find_element(By.ID, "pause").click()
        page.wait_for(driver, "the pause the TV reports", lambda d: page.text_of(d, "state") == "已暂停")
        driver.find_element(By.ID, "tab-files").click()
        page.wait_for(driver, "the media folder's clip", lambda d: [li.text for li in d.find_elements(
            By.CSS_SELECTOR, "#files li")] == ["clip.mp4"])
        print(f"remote_browser_hub: the page drove {name!r} through the hub at {base}")
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        end_hub(hub)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print("usage: browser_hub_test.py MIVUNO-CLI LIST MEDIA-FOLDER FRIENDLY-NAME", file=sys.stderr)
        sys.exit(2)
    run(*sys.argv[1:])
