#!/usr/bin/env python3
"""Draws the window's icon artwork as PNG files (run again after changing a design; needs only the standard
library). 116: the application (a screen with a play mark), 117: a renderer without an icon of its own (a grey
screen on a stand), 118: a Fling receiver (a screen with cast waves), 119: a Cast receiver (a teal screen with the corner waves and
a framed glass)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis, for smooth edges


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def arc(cx, cy, radius, width, start, end):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - radius) > width / 2:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx))
        return start <= angle <= end
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(size, layers):
    """layers: (shape in unit coordinates 0..1, (r, g, b)) painted in order."""
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for shape, rgb in layers:
                        if shape(x, y):
                            colour = rgb
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = SAMPLES * SAMPLES
            if acc[3]:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                              round(255 * acc[3] / n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


SCREEN = rounded_rect(0.06, 0.12, 0.94, 0.76, 0.08)
GLASS = rounded_rect(0.12, 0.18, 0.88, 0.70, 0.04)
STAND = rounded_rect(0.30, 0.80, 0.70, 0.88, 0.03)
NECK = rounded_rect(0.45, 0.74, 0.55, 0.82, 0.0)

DESIGNS = {
    116: [(SCREEN, (24, 78, 160)), (GLASS, (52, 132, 228)), (NECK, (24, 78, 160)), (STAND, (24, 78, 160)),
          (triangle((0.40, 0.28), (0.40, 0.60), (0.66, 0.44)), (255, 255, 255))],
    117: [(SCREEN, (88, 92, 98)), (GLASS, (150, 156, 164)), (NECK, (88, 92, 98)), (STAND, (88, 92, 98)),
          (triangle((0.42, 0.32), (0.42, 0.56), (0.62, 0.44)), (230, 232, 235))],
    118: [(SCREEN, (176, 86, 10)), (GLASS, (240, 140, 40)), (NECK, (176, 86, 10)), (STAND, (176, 86, 10)),
          (disc(0.24, 0.62, 0.05), (255, 255, 255)),
          (arc(0.24, 0.62, 0.16, 0.06, 0, 90), (255, 255, 255)),
          (arc(0.24, 0.62, 0.28, 0.06, 0, 90), (255, 255, 255))],
    119: [(SCREEN, (0, 105, 92)), (GLASS, (38, 166, 154)), (NECK, (0, 105, 92)), (STAND, (0, 105, 92)),
          (rounded_rect(0.30, 0.26, 0.80, 0.62, 0.02), (255, 255, 255)),
          (rounded_rect(0.34, 0.30, 0.76, 0.58, 0.01), (38, 166, 154)),
          (disc(0.20, 0.64, 0.04), (255, 255, 255)),
          (arc(0.20, 0.64, 0.12, 0.05, 0, 90), (255, 255, 255)),
          (arc(0.20, 0.64, 0.22, 0.05, 0, 90), (255, 255, 255))],
}
SIZES = {116: [256, 48, 32], 117: [48], 118: [48], 119: [48]}

if __name__ == "__main__":
    import sys
    wanted = [int(n) for n in sys.argv[1:]] or list(DESIGNS)
    for number in wanted:
        layers = DESIGNS[number]
        folder = os.path.join(HERE, str(number))
        os.makedirs(folder, exist_ok=True)
        for size in SIZES[number]:
            with open(os.path.join(folder, "%d.png" % size), "wb") as out:
                out.write(render(size, layers))
