#!/usr/bin/python3
"""Drives the fake Cast receiver with a real open sender (Debian's pychromecast): found by its own discovery
(zeroconf), then the Default Media Receiver launched, a LOAD, pause, play, seek, volume and mute, and the
status read back after each. Every wait is on the sender's status listeners, bounded in time.

Usage: castv2_sender_check.py FRIENDLY-NAME MEDIA-URL
Exit 0 when every step was seen in the receiver's status; 1 with a message otherwise.
"""
import sys
import threading

import pychromecast
from pychromecast.controllers.media import MediaStatusListener
from pychromecast.controllers.receiver import CastStatusListener
from pychromecast.error import NotConnected
from pychromecast.socket_client import CONNECTION_STATUS_LOST, ConnectionStatusListener

LIMIT = 10  # seconds for each step


class Watch(MediaStatusListener, CastStatusListener, ConnectionStatusListener):
    def __init__(self):
        self.changed = threading.Condition()
        self.losses = 0  # connections the sender lost (and set up again by itself)

    def new_media_status(self, status):
        with self.changed:
            self.changed.notify_all()

    def new_cast_status(self, status):
        with self.changed:
            self.changed.notify_all()

    def new_connection_status(self, status):
        with self.changed:
            if status.status == CONNECTION_STATUS_LOST:
                self.losses += 1
            self.changed.notify_all()

    def wait(self, predicate):
        with self.changed:
            return self.changed.wait_for(predicate, LIMIT)

    def until(self, what, predicate):
        with self.changed:
            if not self.changed.wait_for(predicate, LIMIT):
                print("sender check: %s not seen within %d s" % (what, LIMIT))
                sys.exit(1)
        print("sender check: %s" % what)


def main():
    name, url = sys.argv[1], sys.argv[2]
    casts, browser = pychromecast.get_listed_chromecasts(friendly_names=[name], discovery_timeout=LIMIT)
    try:
        if len(casts) != 1:
            print("sender check: discovery found %d receivers named %r" % (len(casts), name))
            return 1
        cast = casts[0]
        print("sender check: found %s at %s (model %s)" % (cast.name, cast.uri, cast.model_name))
        cast.wait(timeout=LIMIT)
        watch = Watch()
        mc = cast.media_controller
        mc.register_status_listener(watch)
        cast.register_status_listener(watch)
        cast.register_connection_listener(watch)
        def playing():
            return mc.status.player_state == "PLAYING" and mc.status.content_id == url

        # The sender may still be (re)connecting when its first status is in, and a sender that loses its
        # connection while it launches the player (it sends from the caller's thread while its own thread
        # reads the same TLS socket) sets it up again but drops the LOAD it still owed. The LOAD waits for the
        # connection, and is sent once more after such a loss.
        for attempt in (1, 2):
            watch.until("connected", lambda: cast.socket_client.is_connected)
            losses = watch.losses
            try:
                mc.play_media(url, "video/mp4", title="Sender check")
            except NotConnected:
                if attempt == 2:
                    raise
                continue
            if watch.wait(lambda: playing() or watch.losses != losses) and playing():
                break
            if watch.losses == losses:
                break  # no loss: the wait below says what was not seen
            print("sender check: the sender lost its connection during the LOAD; sending it once more")
        watch.until("launched", lambda: cast.app_id == "CC1AD845")
        watch.until("loaded and playing", playing)
        mc.pause()
        watch.until("paused", lambda: mc.status.player_state == "PAUSED")
        mc.play()
        watch.until("playing again", lambda: mc.status.player_state == "PLAYING")
        mc.seek(42)
        watch.until("seeked", lambda: mc.status.current_time >= 42)
        cast.set_volume(0.3)
        watch.until("volume", lambda: abs(cast.status.volume_level - 0.3) < 0.01)
        cast.set_volume_muted(True)
        watch.until("muted", lambda: cast.status.volume_muted)
        mc.update_status()
        watch.until("status", lambda: mc.status.duration == 600)
        cast.quit_app()
        watch.until("stopped", lambda: cast.app_id is None)
        cast.disconnect(timeout=LIMIT)
        return 0
    finally:
        browser.stop_discovery()


if __name__ == "__main__":
    sys.exit(main())
