#!/usr/bin/env python3
"""Draws the shipped artwork of the application layer into app/assets.

Everything is generated here: the logo as a hand-written SVG, the other pictures rendered from SVG
with ImageMagick (`convert`), the dotted map as a plain PNG written pixel by pixel.
Run from anywhere: python3 tools/gen/make_assets.py
"""
import math
import os
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICONS = os.path.join(ROOT, "app", "assets", "icons")
IMAGES = os.path.join(ROOT, "app", "assets", "images")

PRIMARY = "#5078DB"
LIGHT = "#5699FB"

# A two-tone shield in the palette blues with a lark's swept wing crossing it. Flat colours only, so every
# renderer (the application's SVG renderer and ImageMagick for the raster sizes) draws it the same.
LOGO_SVG = f"""<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 64 64">
  <path d="M32 3 L55 11 C55 33 47 50 32 61 C17 50 9 33 9 11 Z" stroke="none" fill="{LIGHT}"/>
  <path d="M32 3 L55 11 C55 33 47 50 32 61 Z" stroke="none" fill="{PRIMARY}"/>
  <path d="M13 35 C21 25 30 21 40 21 C46 21 50 18 53 13 C53 22 48 28 41 30 C46 31 50 36 50 36
           C43 34 37 35 32 38 C26 42 20 42 13 35 Z" stroke="none" fill="#FFFFFF"/>
  <path d="M21 36.5 C27 31.5 33 29.5 40 30" fill="none" stroke="#A9C4F5" stroke-width="1.8"
        stroke-linecap="round"/>
  <circle cx="45.6" cy="22.6" r="1.5" stroke="none" fill="{PRIMARY}"/>
  <path d="M23 48 C28 45 36 45 41 48" fill="none" stroke="#FFFFFF" stroke-width="2.4" stroke-linecap="round"/>
</svg>
"""

# An open, empty box with a few sparkles: the picture of the empty and error views.
EMPTY_SVG = f"""<svg xmlns="http://www.w3.org/2000/svg" width="240" height="160" viewBox="0 0 240 160">
  <ellipse cx="120" cy="142" rx="84" ry="8" stroke="none" fill="#E7EEFC"/>
  <path d="M58 78 L120 56 L182 78 L120 100 Z" stroke="none" fill="#AFC7F7"/>
  <path d="M58 78 L120 100 L120 138 L58 116 Z" stroke="none" fill="#D3E1FC"/>
  <path d="M182 78 L120 100 L120 138 L182 116 Z" stroke="none" fill="#C1D5FA"/>
  <path d="M58 78 L36 96 L98 118 L120 100 Z" fill="#EEF3FF" stroke="#A9C4F5" stroke-width="1.5"
        stroke-linejoin="round"/>
  <path d="M182 78 L204 96 L142 118 L120 100 Z" fill="#E4ECFE" stroke="#A9C4F5" stroke-width="1.5"
        stroke-linejoin="round"/>
  <path d="M120 22 v14 M113 29 h14" stroke="{LIGHT}" stroke-width="3" stroke-linecap="round" fill="none"/>
  <path d="M86 40 v8 M82 44 h8" stroke="#9DB6EE" stroke-width="2.2" stroke-linecap="round" fill="none"/>
  <circle cx="158" cy="40" r="4" fill="none" stroke="{LIGHT}" stroke-width="2"/>
</svg>
"""


def write_png(path, width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# Land masses as (centre x, centre y, radius x, radius y, tilt) in a 720 x 500 frame: a loose, friendly world.
LAND = [
    (150, 140, 95, 60, -0.3), (110, 95, 55, 30, 0.1), (205, 205, 38, 40, 0.4),   # North America
    (245, 330, 45, 85, 0.25), (230, 280, 40, 40, 0.0),                           # South America
    (370, 120, 48, 32, 0.0), (395, 165, 30, 22, 0.0),                             # Europe
    (385, 270, 62, 90, 0.1), (430, 230, 30, 35, 0.0),                             # Africa
    (500, 130, 125, 62, 0.0), (560, 210, 70, 40, 0.2), (520, 225, 30, 38, 0.0),   # Asia
    (610, 350, 55, 35, 0.0), (665, 300, 14, 22, 0.5),                             # Oceania
    (275, 60, 40, 20, 0.0),                                                        # Greenland
]


def on_land(x, y):
    for cx, cy, rx, ry, t in LAND:
        dx, dy = x - cx, y - cy
        u = dx * math.cos(t) + dy * math.sin(t)
        v = -dx * math.sin(t) + dy * math.cos(t)
        if (u / rx) ** 2 + (v / ry) ** 2 <= 1.0:
            return True
    return False


def make_map(path):
    width, height, step, radius = 720, 500, 10, 2.3
    rgba = bytearray(width * height * 4)
    land = (0x56, 0x99, 0xFB)
    for gy in range(step // 2, height, step):
        for gx in range(step // 2, width, step):
            is_land = on_land(gx, gy)
            alpha_max = 0.38 if is_land else 0.08
            for y in range(gy - 3, gy + 4):
                for x in range(gx - 3, gx + 4):
                    if not (0 <= x < width and 0 <= y < height):
                        continue
                    d = math.hypot(x - gx, y - gy)
                    cover = max(0.0, min(1.0, radius + 0.5 - d))
                    if cover <= 0:
                        continue
                    i = (y * width + x) * 4
                    rgba[i:i + 3] = bytes(land)
                    rgba[i + 3] = max(rgba[i + 3], int(255 * alpha_max * cover))
    write_png(path, width, height, rgba)


def render_svg(svg_text, out, size=None):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg_text)
        name = f.name
    try:
        cmd = ["convert", "-background", "none", "-density", "384", name]
        if size:
            cmd += ["-resize", size]
        subprocess.run(cmd + [out], check=True)
    finally:
        os.unlink(name)


def main():
    os.makedirs(ICONS, exist_ok=True)
    os.makedirs(IMAGES, exist_ok=True)
    with open(os.path.join(ICONS, "ic_logo.svg"), "w") as f:
        f.write(LOGO_SVG)
    render_svg(EMPTY_SVG, os.path.join(IMAGES, "empty.png"), "240x160")
    make_map(os.path.join(IMAGES, "map.png"))
    with tempfile.TemporaryDirectory() as tmp:
        sizes = []
        for s in (16, 24, 32, 48, 64, 256):
            png = os.path.join(tmp, f"logo_{s}.png")
            render_svg(LOGO_SVG, png, f"{s}x{s}")
            sizes.append(png)
        subprocess.run(["convert", *sizes, os.path.join(IMAGES, "tray_icon.ico")], check=True)


if __name__ == "__main__":
    main()
