#!/usr/bin/env python3
"""Draws Corvane's own pictures: the window icon (PNG at 32, 48, 128 and 256
pixels, plus a multi-size .ico), the hand pointer HAND-M.CUR and the reorder
pointer drag.ico. Pure Python, no dependencies; run it to regenerate assets/."""
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")


def png_bytes(size, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib_bytes(size, pixels):
    # 32-bit BGRA bottom-up DIB with an AND mask, as icon and cursor files hold.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    row_bytes = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(pixels):
        bits = 0
        out = bytearray(row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                out[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(out)
        del bits
    return header + body + mask


def icon_file(images, cursor=False, hotspot=(0, 0)):
    count = len(images)
    head = struct.pack("<HHH", 0, 2 if cursor else 1, count)
    offset = 6 + 16 * count
    entries = b""
    blobs = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        planes, bpp = (hotspot if cursor else (1, 32))
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, planes, bpp, len(data), offset)
        offset += len(data)
        blobs += data
    return head + entries + blobs


def render(size, shade, samples=4):
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    r, g, b, a = shade(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                row.append((int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def in_round_rect(u, v, x0, y0, x1, y1, r):
    if u < x0 or u > x1 or v < y0 or v > y1:
        return False
    cx = min(max(u, x0 + r), x1 - r)
    cy = min(max(v, y0 + r), y1 - r)
    return (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def app_icon(u, v):
    # A teal archive box with a folded lid and three list rows: "what is inside".
    if not in_round_rect(u, v, 0.06, 0.06, 0.94, 0.94, 0.14):
        return (0, 0, 0, 0)
    if in_round_rect(u, v, 0.06, 0.06, 0.94, 0.30, 0.10) and v < 0.30:
        return (20, 92, 110, 1)
    if 0.44 <= u <= 0.56 and 0.22 <= v <= 0.36:
        return (240, 200, 80, 1)
    for row in (0.46, 0.62, 0.78):
        if row <= v <= row + 0.07:
            if 0.18 <= u <= 0.27:
                return (240, 200, 80, 1)
            if 0.33 <= u <= 0.82:
                return (255, 255, 255, 1)
    return (32, 140, 160, 1)


def hand(u, v):
    # A pointing hand: index finger up, the fist below, with a dark outline.
    def inside(u, v):
        finger = in_round_rect(u, v, 0.30, 0.04, 0.46, 0.60, 0.08)
        fist = in_round_rect(u, v, 0.22, 0.42, 0.86, 0.94, 0.14)
        knuckles = any(in_round_rect(u, v, x, 0.36, x + 0.14, 0.60, 0.07) for x in (0.46, 0.59, 0.72))
        thumb = in_round_rect(u, v, 0.08, 0.50, 0.34, 0.68, 0.08)
        return finger or fist or knuckles or thumb

    if inside(u, v):
        edge = not all(inside(u + du, v + dv) for du, dv in ((0.04, 0), (-0.04, 0), (0, 0.04), (0, -0.04)))
        return (20, 20, 20, 1) if edge else (255, 255, 255, 1)
    return (0, 0, 0, 0)


def drag(u, v):
    # Up and down arrows joined by a bar: "move this entry".
    def inside(u, v):
        bar = 0.42 <= u <= 0.58 and 0.25 <= v <= 0.75
        up = v >= 0.04 and v <= 0.34 and abs(u - 0.5) <= (v - 0.04) * 1.2
        down = v <= 0.96 and v >= 0.66 and abs(u - 0.5) <= (0.96 - v) * 1.2
        return bar or up or down

    if inside(u, v):
        edge = not all(inside(u + du, v + dv) for du, dv in ((0.05, 0), (-0.05, 0), (0, 0.05), (0, -0.05)))
        return (0, 0, 0, 1) if edge else (255, 255, 255, 1)
    return (0, 0, 0, 0)


def main():
    os.makedirs(os.path.join(OUT, "icons"), exist_ok=True)
    ico_images = []
    for size in (32, 48, 128, 256):
        px = render(size, app_icon, 3 if size > 64 else 4)
        data = png_bytes(size, px)
        with open(os.path.join(OUT, "icons", f"corvane-{size}.png"), "wb") as f:
            f.write(data)
        ico_images.append((size, data if size >= 256 else dib_bytes(size, px)))
    with open(os.path.join(OUT, "icons", "corvane.ico"), "wb") as f:
        f.write(icon_file(ico_images))
    with open(os.path.join(OUT, "HAND-M.CUR"), "wb") as f:
        f.write(icon_file([(32, dib_bytes(32, render(32, hand)))], cursor=True, hotspot=(12, 1)))
    with open(os.path.join(OUT, "drag.ico"), "wb") as f:
        f.write(icon_file([(32, dib_bytes(32, render(32, drag)))]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
