#!/usr/bin/python3
"""Helpers of the channel check benchmark (run.sh).

  silent PORTFILE             listen on 127.0.0.1, write the port, accept and never answer
  lists DIR HTTP SILENT REFUSED
                              write mixed.m3u8, live.m3u8 and silent5.m3u8 (1000 channels each), their truth files
                              (VERDICT<TAB>DETAIL per line) and curl configs for the same fetches
  https DIR HTTPS [NAME]      write NAME.m3u8 (default https.m3u8: 500 media playlists over TLS on one host),
                              its truth file and the curl config for the same fetches
  compare TRUTH OUT           our output lines against the truth: mismatches, counts
"""
import os
import socket
import sys

CHANNELS = 1000


def silent(portfile):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(4096)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(s.getsockname()[1]))
    os.rename(portfile + ".tmp", portfile)
    held = []
    while True:
        conn, _ = s.accept()
        held.append(conn)


# Kinds of channel: (name, verdict, detail, address template, curl fetches of a live channel).
def kinds(http, silent_port, refused):
    base = "http://127.0.0.1:%d" % http
    return {
        "master": ("ok", "hls", base + "/live/{i}/master.m3u8",
                   [base + "/live/{i}/master.m3u8", base + "/live/{i}/index.m3u8", base + "/live/{i}/seg0.ts"]),
        "media": ("ok", "hls", base + "/live/{i}/index.m3u8",
                  [base + "/live/{i}/index.m3u8", base + "/live/{i}/seg0.ts"]),
        "ts": ("ok", "mpeg-ts", base + "/live/{i}/seg0.ts", [base + "/live/{i}/seg0.ts"]),
        "missing": ("dead", "http 404", base + "/missing/{i}.m3u8", None),
        "page": ("dead", "not media", base + "/page/{i}.html", None),
        "loop": ("dead", "redirect loop", base + "/loop/{i}", None),
        "refused": ("dead", "refused", "http://127.0.0.1:%d/{i}.m3u8" % refused, None),
        "silent": ("dead", "time-out", "http://127.0.0.1:%d/{i}.m3u8" % silent_port, None),
    }


def write_list(directory, name, plan, table):
    rows, truth, fetches = [], [], []
    for i, kind in enumerate(plan):
        verdict, detail, address, curl = table[kind]
        rows.append("#EXTINF:-1 group-title=\"%s\",%s %d\n%s\n" % (kind, kind, i, address.format(i=i)))
        truth.append("%s\t%s\n" % (verdict, detail))
        for url in curl or []:
            fetches.append('url = "%s"\noutput = "/dev/null"\n' % url.format(i=i))
    with open(os.path.join(directory, name + ".m3u8"), "w") as f:
        f.write("#EXTM3U\n" + "".join(rows))
    with open(os.path.join(directory, name + ".truth"), "w") as f:
        f.writelines(truth)
    with open(os.path.join(directory, name + ".curl"), "w") as f:
        f.writelines(fetches)


def lists(directory, http, silent_port, refused):
    table = kinds(int(http), int(silent_port), int(refused))
    # Mixed: 70 % live (master, media playlist, plain TS), 30 % dead of five kinds, 100 of them silent.
    counts = [("master", 300), ("media", 250), ("ts", 150), ("missing", 50), ("page", 50), ("loop", 50),
              ("refused", 50), ("silent", 100)]
    pool = [k for k, n in counts for _ in range(n)]
    # Spread the kinds over the list in a fixed interleaving (every channel's place is the same each run).
    plan = [pool[(i * 389) % CHANNELS] for i in range(CHANNELS)]
    assert sorted(plan) == sorted(pool)
    write_list(directory, "mixed", plan, table)
    live = [("master", "media", "ts")[i % 3] for i in range(CHANNELS)]
    write_list(directory, "live", live, table)
    # Live but for 5 % silent ones, every twentieth.
    silent5 = ["silent" if i % 20 == 7 else ("master", "media", "ts")[i % 3] for i in range(CHANNELS)]
    write_list(directory, "silent5", silent5, table)


HTTPS_CHANNELS = 500


def https(directory, port, name="https"):
    base = "https://127.0.0.1:%d" % int(port)
    table = {"media": ("ok", "hls", base + "/live/{i}/index.m3u8",
                       [base + "/live/{i}/index.m3u8", base + "/live/{i}/seg0.ts"])}
    write_list(directory, name, ["media"] * HTTPS_CHANNELS, table)


def compare(truth_path, out_path):
    truth = [line.rstrip("\n").split("\t") for line in open(truth_path)]
    out = [line.rstrip("\n").split("\t") for line in open(out_path, encoding="utf-8")]
    wrong = 0
    for i, t in enumerate(truth):
        got = out[i][:2] if i < len(out) else ["(none)", ""]
        if got != t:
            wrong += 1
            if wrong <= 10:
                print("  line %d: expected %s, got %s" % (i + 1, " ".join(t), " ".join(got)))
    if len(out) != len(truth):
        wrong += abs(len(out) - len(truth))
    print("verdicts right: %d of %d" % (len(truth) - wrong, len(truth)))


def main():
    cmd = sys.argv[1]
    if cmd == "silent":
        silent(sys.argv[2])
    elif cmd == "lists":
        lists(*sys.argv[2:6])
    elif cmd == "https":
        https(*sys.argv[2:5])
    elif cmd == "compare":
        compare(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
