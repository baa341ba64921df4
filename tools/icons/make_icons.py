#!/usr/bin/env python3
"""Draws the library's four message icons (error, warning, information, question) and writes them as
Windows icon files with the sizes 16, 24, 32, 48, 64, 96, 128 and 256 pixels.

Usage: make_icons.py OUTPUT_FOLDER [--preview PREVIEW.png]

Every shape is described by a signed distance (negative inside, in pixels of the target size) and painted
with a coverage of 0.5 - distance, clamped to [0, 1]: each size is drawn from the description itself, so
the small sizes are as sharp as the large ones, with stroke widths that never fall below about 1.6 pixels.
Images below 256 pixels are 32-bit DIBs with an AND mask, the 256-pixel image is a PNG; python3's standard
library is all that is needed.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 96, 128, 256)


# Signed distances --------------------------------------------------------------------------------------

def d_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def d_segment(x, y, ax, ay, bx, by, r):
    """A stroke from a to b with round ends, half width r."""
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, (px * dx + py * dy) / length2))
    return math.hypot(px - dx * t, py - dy * t) - r


def d_tapered(x, y, ax, ay, ra, bx, by, rb):
    """A stroke from a (half width ra) to b (half width rb), round ends: a vertical wedge."""
    dy = by - ay
    t = 0.0 if dy == 0 else max(0.0, min(1.0, (y - ay) / dy))
    r = ra + (rb - ra) * t
    return math.hypot(x - (ax + (bx - ax) * t), y - (ay + dy * t)) - r


def d_arc(x, y, cx, cy, radius, start, end, r):
    """A stroke along the circle arc from angle `start` to `end` (radians, clockwise on screen, 0 at the
    right), half width r, round ends."""
    a = math.atan2(y - cy, x - cx)
    span = (end - start) % (2 * math.pi)
    rel = (a - start) % (2 * math.pi)
    if rel <= span:
        return abs(math.hypot(x - cx, y - cy) - radius) - r
    ends = ((cx + radius * math.cos(start), cy + radius * math.sin(start)),
            (cx + radius * math.cos(end), cy + radius * math.sin(end)))
    return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - r


def d_rounded_triangle(x, y, pts, rounding):
    """The triangle `pts` (clockwise on screen) grown outwards by `rounding`: rounded corners."""
    inside = True
    dist = float("inf")
    for i in range(3):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % 3]
        dx, dy = bx - ax, by - ay
        if (x - ax) * dy - (y - ay) * dx > 0:
            inside = False
        dist = min(dist, d_segment(x, y, ax, ay, bx, by, 0.0))
    return (-dist if inside else dist) - rounding


def coverage(d):
    return max(0.0, min(1.0, 0.5 - d))


# Colours -----------------------------------------------------------------------------------------------

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


class Canvas:
    """Premultiplied RGBA floats, painted layer over layer."""

    def __init__(self, size):
        self.size = size
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def paint(self, dist, colour):
        """dist(x, y) in pixels; colour: (r, g, b[, opacity]) or a function of (x, y) giving one."""
        n = self.size
        fixed = not callable(colour)
        for j in range(n):
            y = j + 0.5
            for i in range(n):
                x = i + 0.5
                a = coverage(dist(x, y))
                if a <= 0.0:
                    continue
                c = colour if fixed else colour(x, y)
                if len(c) == 4:
                    a *= c[3]
                p = self.px[j * n + i]
                k = 1.0 - a
                p[0] = c[0] * a + p[0] * k
                p[1] = c[1] * a + p[1] * k
                p[2] = c[2] * a + p[2] * k
                p[3] = a + p[3] * k

    def rgba(self):
        """Rows top first, straight (not premultiplied) 8-bit RGBA."""
        out = []
        for p in self.px:
            a = p[3]
            if a <= 0.0:
                out.append((0, 0, 0, 0))
                continue
            out.append(tuple(int(round(min(1.0, max(0.0, p[c] / a)) * 255)) for c in range(3)) +
                       (int(round(a * 255)),))
        return out


# The four pictures -------------------------------------------------------------------------------------

def disc_base(canvas, top, bottom, rim):
    """A shaded disc filling the square with a one-pixel margin, a darker rim, a soft highlight."""
    n = canvas.size
    c = n / 2.0
    r = n / 2.0 - max(0.6, n / 40.0)
    rim_w = max(1.0, n / 28.0)
    canvas.paint(lambda x, y: d_circle(x, y, c, c, r), rim)
    canvas.paint(lambda x, y: d_circle(x, y, c, c, r - rim_w),
                 lambda x, y: mix(top, bottom, (y - (c - r)) / (2 * r)))
    if n >= 24:
        # A faint gloss on the upper half: white, strongest at the top, gone at the middle.
        hr = r - rim_w - n / 30.0
        canvas.paint(lambda x, y: d_circle(x, y, c, c, hr),
                     lambda x, y: (1.0, 1.0, 1.0, 0.30 * max(0.0, 1.0 - (y - (c - hr)) / hr) ** 1.6))
    return c, r


def stroke_width(n, fraction, minimum):
    return max(minimum, n * fraction)


def draw_error(n):
    cv = Canvas(n)
    c, r = disc_base(cv, hexrgb("f0564a"), hexrgb("b3140c"), hexrgb("8a0f09"))
    arm = r * 0.43
    half = stroke_width(n, 0.062, 0.95)
    white = (1.0, 1.0, 1.0)
    cv.paint(lambda x, y: min(d_segment(x, y, c - arm, c - arm, c + arm, c + arm, half),
                              d_segment(x, y, c - arm, c + arm, c + arm, c - arm, half)), white)
    return cv


def draw_warning(n):
    cv = Canvas(n)
    m = max(0.6, n / 40.0)
    rounding = max(0.8, n / 16.0)
    outline = max(0.9, n / 36.0)
    top_y = m + rounding
    bottom_y = n - m - rounding - n * 0.04
    left_x, right_x = m + rounding, n - m - rounding
    cx = n / 2.0
    pts = ((cx, top_y), (right_x, bottom_y), (left_x, bottom_y))
    cv.paint(lambda x, y: d_rounded_triangle(x, y, pts, rounding), hexrgb("9c6a00"))
    fill_top, fill_bottom = hexrgb("ffe26b"), hexrgb("f5ad12")
    cv.paint(lambda x, y: d_rounded_triangle(x, y, pts, rounding - outline),
             lambda x, y: mix(fill_top, fill_bottom, (y - m) / (n - 2 * m)))
    ink = hexrgb("2b2100")
    h = bottom_y - top_y
    stem_top, stem_bottom = top_y + h * 0.34, top_y + h * 0.70
    wide, narrow = stroke_width(n, 0.068, 0.95), stroke_width(n, 0.045, 0.8)
    dot_r = stroke_width(n, 0.066, 0.95)
    dot_y = top_y + h * 0.88
    if n <= 16:
        stem_top, stem_bottom, dot_y = top_y + h * 0.30, top_y + h * 0.62, top_y + h * 0.88
    cv.paint(lambda x, y: min(d_tapered(x, y, cx, stem_top, wide, cx, stem_bottom, narrow),
                              d_circle(x, y, cx, dot_y, dot_r)), ink)
    return cv


def draw_information(n):
    cv = Canvas(n)
    c, r = disc_base(cv, hexrgb("5aa2f0"), hexrgb("1652b8"), hexrgb("0f3d8a"))
    white = (1.0, 1.0, 1.0)
    half = stroke_width(n, 0.068, 0.95)
    dot_r = stroke_width(n, 0.078, 1.05)
    cv.paint(lambda x, y: min(d_circle(x, y, c, c - r * 0.46, dot_r),
                              d_segment(x, y, c, c - r * 0.12, c, c + r * 0.52, half)), white)
    return cv


def draw_question(n):
    cv = Canvas(n)
    c, r = disc_base(cv, hexrgb("5aa2f0"), hexrgb("1652b8"), hexrgb("0f3d8a"))
    white = (1.0, 1.0, 1.0)
    half = stroke_width(n, 0.058, 0.9)
    dot_r = stroke_width(n, 0.07, 1.0)
    bowl_r = r * 0.30
    bowl_cy = c - r * 0.26
    # The hook: from the lower left round over the top to the right, down towards the middle, then a
    # short stem; the dot below.
    start, end = math.radians(195), math.radians(75)
    ex, ey = c + bowl_r * math.cos(end), bowl_cy + bowl_r * math.sin(end)
    stem_bottom = c + r * 0.22
    cv.paint(lambda x, y: min(d_arc(x, y, c, bowl_cy, bowl_r, start, end, half),
                              d_segment(x, y, ex, ey, c, ey + bowl_r * 0.35, half),
                              d_segment(x, y, c, ey + bowl_r * 0.35, c, stem_bottom, half),
                              d_circle(x, y, c, c + r * 0.52, dot_r)), white)
    return cv


ICONS = (("error", draw_error), ("warning", draw_warning), ("information", draw_information),
         ("question", draw_question))


# File formats ------------------------------------------------------------------------------------------

def png_bytes(n, rgba, colour_type=6):
    rows = bytearray()
    for j in range(len(rgba) // n):
        rows.append(0)
        for p in rgba[j * n:(j + 1) * n]:
            rows.extend(p if colour_type == 6 else p[:3])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", n, len(rgba) // n, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def dib_bytes(n, rgba):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((n + 31) // 32) * 4
    for j in reversed(range(n)):
        row = rgba[j * n:(j + 1) * n]
        bits = bytearray(mask_stride)
        for i, (r, g, b, a) in enumerate(row):
            colour.extend((b, g, r, a))
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask.extend(bits)
    return header + bytes(colour) + bytes(mask)


def ico_bytes(images):
    """images: (size, rgba) pairs."""
    blobs = [png_bytes(n, rgba) if n >= 256 else dib_bytes(n, rgba) for n, rgba in images]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for (n, _), blob in zip(images, blobs):
        side = 0 if n >= 256 else n
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    return bytes(out)


def preview(pictures, path):
    """All sizes of every icon side by side on a light and on a dark band, each pixel shown 1:1."""
    gap = 8
    width = sum(SIZES) + gap * (len(SIZES) + 1)
    band = max(SIZES) + 2 * gap
    height = band * len(pictures) * 2
    canvas = [(0, 0, 0, 255)] * (width * height)
    canvas = [list(p) for p in canvas]
    for k, (_, images) in enumerate(pictures):
        for shade_index, shade in enumerate(((240, 240, 240), (45, 45, 48))):
            y0 = (2 * k + shade_index) * band
            for j in range(band):
                for i in range(width):
                    canvas[(y0 + j) * width + i] = list(shade) + [255]
            x0 = gap
            for n, rgba in images:
                top = y0 + gap + (max(SIZES) - n)
                for j in range(n):
                    for i in range(n):
                        r, g, b, a = rgba[j * n + i]
                        dst = canvas[(top + j) * width + x0 + i]
                        t = a / 255.0
                        for ch, v in enumerate((r, g, b)):
                            dst[ch] = int(round(v * t + dst[ch] * (1 - t)))
                x0 += n + gap
    # The three smallest sizes again, each pixel as a 6 x 6 block, where a fault is easiest to see.
    zoom, small = 6, SIZES[:3]
    zoom_band = max(small) * zoom + 2 * gap
    for k, (_, images) in enumerate(pictures):
        rows = [[240, 240, 240, 255] for _ in range(width * zoom_band)]
        x0 = gap
        for n, rgba in images[:len(small)]:
            for j in range(n * zoom):
                for i in range(n * zoom):
                    r, g, b, a = rgba[(j // zoom) * n + i // zoom]
                    dst = rows[(gap + j) * width + x0 + i]
                    t = a / 255.0
                    for ch, v in enumerate((r, g, b)):
                        dst[ch] = int(round(v * t + dst[ch] * (1 - t)))
            x0 += n * zoom + gap
        canvas.extend(rows)
    with open(path, "wb") as f:
        f.write(png_bytes(width, [tuple(p) for p in canvas], colour_type=2))


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    preview_path = argv[argv.index("--preview") + 1] if "--preview" in argv else None
    os.makedirs(folder, exist_ok=True)
    pictures = []
    for name, draw in ICONS:
        images = [(n, draw(n).rgba()) for n in SIZES]
        pictures.append((name, images))
        with open(os.path.join(folder, name + ".ico"), "wb") as f:
            f.write(ico_bytes(images))
    if preview_path:
        preview(pictures, preview_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
