#!/usr/bin/python3
"""Draws the printable pictures of the build's image targets into assets/Targets/.

Run by hand (python3 with python3-pil and python3-numpy); the pictures it makes are
committed. Each picture is drawn from a seed of its own name, so a run makes the same files
again, and no two targets share a pattern a feature tracker could confuse: the border of
blocks, the scattered shapes and the drawing all differ from one target to the next. Flat
colours and hard edges give a tracker many corners and keep the files small.

    /usr/bin/python3 scripts/art/targets.py [OUT_DIR]
"""
import math
import os
import sys
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# name: (title, size in pixels, background colour, drawing)
GUIDE = [
    ("respiratorio", "RESPIRATORIO", (252, 236, 236), "lungs"),
    ("circulatorio", "CIRCULATORIO", (250, 230, 232), "heart"),
    ("oseo", "ÓSEO", (240, 238, 226), "skeleton"),
    ("digestivo", "DIGESTIVO", (238, 246, 230), "stomach"),
    ("muscular", "MUSCULAR", (248, 236, 226), "muscle"),
    ("nervioso", "NERVIOSO", (232, 238, 250), "brain"),
]
A4 = (420, 594)  # 0.21 m by 0.297 m
OTHERS = [
    ("namecard", "RETABLO", (480, 300), (236, 242, 248)),  # aspect 1.6
    ("wide", "VIDEO 2:1", (512, 256), (240, 240, 232)),
    ("fixed", "VIDEO 16:9", (512, 288), (232, 240, 236)),
]
PALE = [(170, 200, 230), (230, 190, 170), (190, 220, 180), (220, 210, 150)]
INK = [(20, 20, 20), (180, 30, 40), (20, 70, 160), (20, 120, 60), (200, 140, 0), (110, 40, 130)]


def rng_for(name):
    return np.random.default_rng(zlib.crc32(name.encode()))


def block_border(draw, rng, w, h, cell):
    """A frame of black and white blocks, different for every target."""
    for x in range(0, w, cell):
        for y in (0, h - cell):
            if rng.random() < 0.5:
                draw.rectangle([x, y, x + cell - 1, y + cell - 1], fill=(0, 0, 0))
    for y in range(cell, h - cell, cell):
        for x in (0, w - cell):
            if rng.random() < 0.5:
                draw.rectangle([x, y, x + cell - 1, y + cell - 1], fill=(0, 0, 0))


def scatter(draw, rng, box, count, size, inks=None):
    """Flat shapes in random places: triangles, squares, discs, stars and crosses."""
    x0, y0, x1, y1 = box
    for _ in range(count):
        cx = rng.uniform(x0, x1)
        cy = rng.uniform(y0, y1)
        r = rng.uniform(size * 0.4, size)
        inks_ = inks or INK
        colour = inks_[rng.integers(len(inks_))]
        kind = rng.integers(5)
        a = rng.uniform(0, 2 * math.pi)
        if kind == 0:
            pts = [(cx + r * math.cos(a + k * 2.0944), cy + r * math.sin(a + k * 2.0944)) for k in range(3)]
            draw.polygon(pts, fill=colour)
        elif kind == 1:
            pts = [(cx + r * math.cos(a + k * 1.5708), cy + r * math.sin(a + k * 1.5708)) for k in range(4)]
            draw.polygon(pts, fill=colour)
        elif kind == 2:
            draw.ellipse([cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7], fill=colour)
        elif kind == 3:
            pts = []
            for k in range(10):
                rr = r if k % 2 == 0 else r * 0.45
                pts.append((cx + rr * math.cos(a + k * 0.6283), cy + rr * math.sin(a + k * 0.6283)))
            draw.polygon(pts, fill=colour)
        else:
            t = max(2, r * 0.25)
            draw.line([(cx - r, cy - r), (cx + r, cy + r)], fill=colour, width=int(t))
            draw.line([(cx - r, cy + r), (cx + r, cy - r)], fill=colour, width=int(t))


def body_outline(draw, cx, top, s):
    """A person seen from the front, the body the system drawing sits in."""
    line = (60, 60, 60)
    draw.ellipse([cx - 28 * s, top, cx + 28 * s, top + 62 * s], outline=line, width=4)
    draw.rounded_rectangle([cx - 62 * s, top + 70 * s, cx + 62 * s, top + 250 * s], radius=int(30 * s), outline=line, width=4)
    draw.line([(cx - 62 * s, top + 90 * s), (cx - 100 * s, top + 230 * s)], fill=line, width=int(14 * s))
    draw.line([(cx + 62 * s, top + 90 * s), (cx + 100 * s, top + 230 * s)], fill=line, width=int(14 * s))
    draw.line([(cx - 30 * s, top + 250 * s), (cx - 40 * s, top + 330 * s)], fill=line, width=int(18 * s))
    draw.line([(cx + 30 * s, top + 250 * s), (cx + 40 * s, top + 330 * s)], fill=line, width=int(18 * s))


def organ(draw, kind, cx, top, s, rng):
    red, dark, blue, bone = (200, 40, 50), (40, 30, 30), (40, 80, 190), (235, 228, 205)
    if kind == "lungs":
        draw.line([(cx, top + 62 * s), (cx, top + 120 * s)], fill=dark, width=int(8 * s))
        for side in (-1, 1):
            draw.ellipse([cx + side * 8 * s - (50 * s if side < 0 else 0), top + 100 * s,
                          cx + side * 8 * s + (50 * s if side > 0 else 0), top + 210 * s], fill=(230, 120, 130), outline=dark, width=3)
            for k in range(6):
                a = math.radians(200 + 25 * k) if side < 0 else math.radians(-20 - 25 * k)
                x = cx + side * 6 * s
                y = top + 120 * s
                draw.line([(x, y), (x + 40 * s * math.cos(a) * -side * -1, y - 40 * s * math.sin(a))], fill=dark, width=3)
    elif kind == "heart":
        x, y = cx - 10 * s, top + 120 * s
        draw.ellipse([x - 30 * s, y - 20 * s, x, y + 10 * s], fill=red)
        draw.ellipse([x - 4 * s, y - 20 * s, x + 26 * s, y + 10 * s], fill=red)
        draw.polygon([(x - 30 * s, y - 2 * s), (x + 26 * s, y - 2 * s), (x - 2 * s, y + 40 * s)], fill=red)
        for k in range(14):
            a = rng.uniform(0, 2 * math.pi)
            l = rng.uniform(60, 150) * s
            colour = red if k % 2 else blue
            draw.line([(x, y), (x + l * math.cos(a) * 0.6, y + l * math.sin(a))], fill=colour, width=3)
    elif kind == "skeleton":
        draw.ellipse([cx - 22 * s, top + 8 * s, cx + 22 * s, top + 56 * s], fill=bone, outline=dark, width=3)
        draw.ellipse([cx - 12 * s, top + 24 * s, cx - 4 * s, top + 32 * s], fill=dark)
        draw.ellipse([cx + 4 * s, top + 24 * s, cx + 12 * s, top + 32 * s], fill=dark)
        for k in range(11):
            y = top + (70 + 16 * k) * s
            draw.rectangle([cx - 7 * s, y, cx + 7 * s, y + 11 * s], fill=bone, outline=dark, width=2)
        for k in range(6):
            y = top + (88 + 18 * k) * s
            draw.arc([cx - 55 * s, y - 10 * s, cx + 55 * s, y + 30 * s], 200, 340, fill=dark, width=4)
        draw.polygon([(cx - 45 * s, top + 245 * s), (cx + 45 * s, top + 245 * s), (cx, top + 275 * s)], fill=bone, outline=dark)
    elif kind == "stomach":
        draw.line([(cx - 4 * s, top + 62 * s), (cx - 4 * s, top + 110 * s)], fill=dark, width=int(7 * s))
        draw.chord([cx - 20 * s, top + 100 * s, cx + 50 * s, top + 170 * s], 300, 200, fill=(230, 150, 120), outline=dark, width=3)
        pts = []
        for k in range(60):
            t = k / 59
            pts.append((cx + 42 * s * math.sin(t * 18), top + (180 + 60 * t) * s + 8 * s * math.cos(t * 31)))
        draw.line(pts, fill=(190, 100, 70), width=int(7 * s))
    elif kind == "muscle":
        for side in (-1, 1):
            for k in range(4):
                y = top + (90 + 38 * k) * s
                draw.ellipse([cx + side * 10 * s - (48 * s if side < 0 else 0), y,
                              cx + side * 10 * s + (48 * s if side > 0 else 0), y + 30 * s],
                             fill=(200, 70, 60), outline=dark, width=2)
            draw.ellipse([cx + side * 70 * s - 12 * s, top + 110 * s, cx + side * 70 * s + 12 * s, top + 190 * s], fill=(200, 70, 60), outline=dark)
    elif kind == "brain":
        draw.ellipse([cx - 26 * s, top + 6 * s, cx + 26 * s, top + 50 * s], fill=(240, 180, 190), outline=dark, width=3)
        for k in range(7):
            draw.arc([cx - 22 * s + k * 5 * s, top + 10 * s, cx + 2 * s + k * 5 * s, top + 40 * s], 0, 180, fill=dark, width=2)
        draw.line([(cx, top + 50 * s), (cx, top + 250 * s)], fill=(230, 190, 40), width=int(6 * s))
        for k in range(12):
            y = top + (80 + 15 * k) * s
            for side in (-1, 1):
                l = rng.uniform(40, 95) * s
                draw.line([(cx, y), (cx + side * l, y + rng.uniform(-20, 30) * s)], fill=(200, 160, 20), width=3)


def title(draw, text, w, y, height):
    size = height
    font = ImageFont.truetype(FONT, size)
    while draw.textlength(text, font=font) > w * 0.86 and size > 8:
        size -= 2
        font = ImageFont.truetype(FONT, size)
    tw = draw.textlength(text, font=font)
    draw.text(((w - tw) / 2, y), text, font=font, fill=(20, 20, 20))


def guide_picture(name, text, background, kind):
    w, h = A4
    rng = rng_for(name)
    img = Image.new("RGB", (w, h), background)
    d = ImageDraw.Draw(img)
    block_border(d, rng, w, h, 15)
    scatter(d, rng, (24, 24, w - 24, h - 24), 90, 26)
    d.rectangle([70, 96, w - 70, h - 70], fill=(255, 255, 255), outline=(20, 20, 20), width=3)
    d.rectangle([73, 99, w - 73, h - 73], fill=(255, 255, 255))
    scatter(d, rng, (80, 104, w - 80, h - 78), 60, 22, PALE)
    body_outline(d, w / 2, 110, 1.2)
    organ(d, kind, w / 2, 110, 1.2, rng)
    d.rectangle([22, 24, w - 22, 88], fill=background)
    title(d, text, w, 30, 48)
    return img


def other_picture(name, text, size, background):
    w, h = size
    rng = rng_for(name)
    img = Image.new("RGB", (w, h), background)
    d = ImageDraw.Draw(img)
    block_border(d, rng, w, h, 14)
    scatter(d, rng, (20, 20, w - 20, h - 20), int(w * h / 1500), 24)
    d.rectangle([w * 0.14, h * 0.36, w * 0.86, h * 0.64], fill=(255, 255, 255), outline=(20, 20, 20), width=3)
    title(d, text, w, h * 0.38, int(h * 0.2))
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets", "Targets")
    os.makedirs(out, exist_ok=True)
    pictures = [(n, guide_picture(n, t, b, k)) for n, t, b, k in GUIDE]
    pictures += [(n, other_picture(n, t, s, b)) for n, t, s, b in OTHERS]
    for name, img in pictures:
        path = os.path.join(out, name + ".png")
        img.quantize(colors=64, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(path, optimize=True)
        print(path, img.size)


if __name__ == "__main__":
    main()
