#!/usr/bin/env python3
"""Draws the app's art into assets/: every sprite and icon the scenes name, from text and
simple shapes, and a plain stand-in model for every model the scenes load that has no
real one yet. Run by hand (scripts/make-art.sh); its output is committed.

    python3 scripts/art/make_art.py [ASSETS_DIR]

Pictures are small palette PNGs; a model is only written where none is there already, so
a real model dropped in under the same name is kept."""
import json
import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
ACCENT = (51, 128, 230)
INK = (34, 38, 46)
WHITE = (255, 255, 255)
SIDE = 96  # icons are drawn at 4x and scaled down, so edges come out smooth
K = 4


def font(size, bold=False):
    return ImageFont.truetype(BOLD if bold else FONT, size)


def save(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # A palette keeps the files small; transparency survives as the palette's alpha.
    image.quantize(colors=64, method=Image.Quantize.FASTOCTREE).save(path, optimize=True)


def canvas(side=SIDE):
    return Image.new("RGBA", (side * K, side * K), (0, 0, 0, 0))


def finish(image, side=SIDE):
    return image.resize((side, side), Image.LANCZOS)


def badge(draw, colour=WHITE):
    s = SIDE * K
    draw.rounded_rectangle((s * 0.04, s * 0.04, s * 0.96, s * 0.96), radius=s * 0.22, fill=colour + (255,))


def poly(draw, points, fill):
    s = SIDE * K
    draw.polygon([(x * s, y * s) for x, y in points], fill=fill)


def line(draw, points, width, fill=ACCENT):
    s = SIDE * K
    draw.line([(x * s, y * s) for x, y in points], fill=fill, width=int(width * s), joint="curve")


def ring(draw, cx, cy, r, width, fill=ACCENT):
    s = SIDE * K
    draw.ellipse(((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s), outline=fill, width=int(width * s))


def disc(draw, cx, cy, r, fill=ACCENT):
    s = SIDE * K
    draw.ellipse(((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s), fill=fill)


def word(draw, text, cy, size, fill=ACCENT, bold=True):
    s = SIDE * K
    f = font(int(size * s), bold)
    w = draw.textlength(text, font=f)
    draw.text(((s - w) / 2, cy * s - size * s * 0.6), text, font=f, fill=fill)


# The guide's menu icons, UI-1 to UI-20. Mundo3D swaps 3 and 4 (the 3D view on, off), Ojo
# 5 and 6 (the camera image shown, hidden).
def glyph_arrow_up(d):
    poly(d, [(0.5, 0.26), (0.78, 0.62), (0.22, 0.62)], ACCENT)


def glyph_arrow_down(d):
    poly(d, [(0.5, 0.72), (0.78, 0.36), (0.22, 0.36)], ACCENT)


def glyph_plus(d):
    line(d, [(0.5, 0.24), (0.5, 0.76)], 0.12)
    line(d, [(0.24, 0.5), (0.76, 0.5)], 0.12)


def glyph_cube(d):
    poly(d, [(0.5, 0.2), (0.8, 0.35), (0.5, 0.5), (0.2, 0.35)], (120, 170, 240))
    poly(d, [(0.2, 0.35), (0.5, 0.5), (0.5, 0.82), (0.2, 0.66)], ACCENT)
    poly(d, [(0.8, 0.35), (0.5, 0.5), (0.5, 0.82), (0.8, 0.66)], (30, 90, 180))


def glyph_camera(d):
    s = SIDE * K
    d.rounded_rectangle((0.16 * s, 0.32 * s, 0.84 * s, 0.76 * s), radius=0.08 * s, fill=ACCENT)
    poly(d, [(0.36, 0.32), (0.42, 0.22), (0.58, 0.22), (0.64, 0.32)], ACCENT)
    disc(d, 0.5, 0.54, 0.15, WHITE)
    disc(d, 0.5, 0.54, 0.09, ACCENT)


def glyph_eye(d, closed=False):
    s = SIDE * K
    d.ellipse((0.14 * s, 0.3 * s, 0.86 * s, 0.7 * s), fill=ACCENT)
    d.ellipse((0.2 * s, 0.35 * s, 0.8 * s, 0.65 * s), fill=WHITE)
    disc(d, 0.5, 0.5, 0.12)
    if closed:
        line(d, [(0.2, 0.2), (0.8, 0.8)], 0.09, (200, 50, 50))


def glyph_play(d):
    poly(d, [(0.36, 0.24), (0.78, 0.5), (0.36, 0.76)], ACCENT)


# The video feature's switch: a screen with a play mark, unlike the plain play mark of the
# button that shows the video again.
def glyph_video(d):
    s = SIDE * K
    d.rounded_rectangle((0.16 * s, 0.26 * s, 0.84 * s, 0.7 * s), radius=0.06 * s, fill=ACCENT)
    poly(d, [(0.42, 0.36), (0.62, 0.48), (0.42, 0.6)], WHITE)
    line(d, [(0.36, 0.8), (0.64, 0.8)], 0.06)


def glyph_pause(d):
    s = SIDE * K
    d.rectangle((0.3 * s, 0.26 * s, 0.44 * s, 0.74 * s), fill=ACCENT)
    d.rectangle((0.56 * s, 0.26 * s, 0.7 * s, 0.74 * s), fill=ACCENT)


def glyph_letter(text):
    return lambda d: word(d, text, 0.5, 0.5)


def glyph_reset(d):
    s = SIDE * K
    d.arc((0.24 * s, 0.24 * s, 0.76 * s, 0.76 * s), 40, 330, fill=ACCENT, width=int(0.1 * s))
    poly(d, [(0.74, 0.22), (0.82, 0.46), (0.58, 0.4)], ACCENT)


def glyph_globe(d):
    ring(d, 0.5, 0.5, 0.28, 0.06)
    s = SIDE * K
    d.ellipse((0.38 * s, 0.22 * s, 0.62 * s, 0.78 * s), outline=ACCENT, width=int(0.05 * s))
    line(d, [(0.22, 0.5), (0.78, 0.5)], 0.05)


def glyph_back(d):
    poly(d, [(0.22, 0.5), (0.5, 0.24), (0.5, 0.76)], ACCENT)
    line(d, [(0.46, 0.5), (0.78, 0.5)], 0.13)


def glyph_corners(inward):
    def draw(d):
        for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            x = 0.26 if sx == 0 else 0.74
            y = 0.26 if sy == 0 else 0.74
            dx = 0.18 if sx == 0 else -0.18
            dy = 0.18 if sy == 0 else -0.18
            if inward:
                line(d, [(x, y + dy), (x + dx, y + dy), (x + dx, y)], 0.07)
            else:
                line(d, [(x + dx, y), (x, y), (x, y + dy)], 0.07)
    return draw


def glyph_speaker(d):
    poly(d, [(0.2, 0.4), (0.34, 0.4), (0.52, 0.24), (0.52, 0.76), (0.34, 0.6), (0.2, 0.6)], ACCENT)
    s = SIDE * K
    d.arc((0.44 * s, 0.3 * s, 0.8 * s, 0.7 * s), -50, 50, fill=ACCENT, width=int(0.06 * s))


def glyph_side(left):
    def draw(d):
        if left:
            poly(d, [(0.26, 0.5), (0.66, 0.22), (0.66, 0.78)], ACCENT)
        else:
            poly(d, [(0.74, 0.5), (0.34, 0.22), (0.34, 0.78)], ACCENT)
    return draw


MENU_ICONS = {
    1: glyph_arrow_up, 2: glyph_plus, 3: glyph_cube, 4: glyph_camera, 5: glyph_eye,
    6: lambda d: glyph_eye(d, closed=True), 7: glyph_video, 8: glyph_letter("i"), 9: glyph_letter("?"),
    10: glyph_reset, 11: glyph_globe, 12: glyph_back, 13: glyph_corners(True), 14: glyph_corners(False),
    15: glyph_reset, 16: glyph_play, 17: glyph_pause, 18: glyph_speaker, 19: glyph_side(True),
    20: glyph_side(False),
}


def menu_icon(n, out):
    image = canvas()
    d = ImageDraw.Draw(image)
    badge(d)
    MENU_ICONS[n](d)
    save(finish(image), os.path.join(out, "Sprites", f"UI-{n}.png"))


# The map tool's palette: one icon for each prop kind.
def prop_icon(kind, out):
    image = canvas()
    d = ImageDraw.Draw(image)
    badge(d)
    s = SIDE * K
    if kind == "Cube":
        glyph_cube(d)
    elif kind == "Sphere":
        disc(d, 0.5, 0.46, 0.28)
        disc(d, 0.42, 0.38, 0.08, (140, 185, 245))
    elif kind == "Cylinder":
        d.rectangle((0.28 * s, 0.3 * s, 0.72 * s, 0.7 * s), fill=ACCENT)
        d.ellipse((0.28 * s, 0.6 * s, 0.72 * s, 0.8 * s), fill=ACCENT)
        d.ellipse((0.28 * s, 0.2 * s, 0.72 * s, 0.4 * s), fill=(120, 170, 240))
    elif kind == "Capsule":
        d.rounded_rectangle((0.34 * s, 0.14 * s, 0.66 * s, 0.8 * s), radius=0.16 * s, fill=ACCENT)
    elif kind == "VideoScreen":
        d.rounded_rectangle((0.14 * s, 0.26 * s, 0.86 * s, 0.68 * s), radius=0.05 * s, fill=INK)
        poly(d, [(0.44, 0.36), (0.6, 0.47), (0.44, 0.58)], WHITE)
    word(d, kind if kind != "VideoScreen" else "Video", 0.88, 0.13, INK, bold=False)
    save(finish(image), os.path.join(out, "Sprites", "Icons", f"{kind}.png"))


# The guide's system labels: the system's name on a plain card.
def label(system, out):
    name = system.replace("Sistema_", "Sistema ")
    w, h = 256, 64
    image = Image.new("RGBA", (w * K, h * K), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    d.rounded_rectangle((0, 0, w * K - 1, h * K - 1), radius=14 * K, fill=WHITE + (235,))
    size = 26
    while size > 8 and d.textlength(name, font=font(size * K, True)) > (w - 20) * K:
        size -= 1
    f = font(size * K, True)
    tw = d.textlength(name, font=f)
    d.text(((w * K - tw) / 2, (h - size * 1.2) / 2 * K), name, font=f, fill=INK)
    save(image.resize((w, h), Image.LANCZOS), os.path.join(out, "Sprites", f"Label_{system}.png"))


SYSTEMS = ["Respiratorio", "Circulatorio", "Oseo", "Digestivo", "Muscular", "Nervioso"]
# Each system model's parts (the guide's scene), and the colour its stand-in is drawn in.
PARTS = {
    "Body_2": (0.93, 0.8, 0.7), "Pulmones": (0.9, 0.45, 0.5), "Traquea": (0.85, 0.65, 0.65),
    "Corazon": (0.8, 0.1, 0.15), "Venas": (0.3, 0.3, 0.8), "Craneo": (0.95, 0.93, 0.85),
    "Columna": (0.9, 0.88, 0.8), "Estomago": (0.9, 0.55, 0.45), "Intestinos": (0.85, 0.6, 0.5),
    "Biceps": (0.75, 0.25, 0.25), "Cuadriceps": (0.7, 0.2, 0.2), "Cerebro": (0.95, 0.7, 0.75),
    "Nervios": (0.95, 0.85, 0.3),
}
# Where each part's stand-in sits on a body 1 high, standing on its origin: centre and size.
PLACES = {
    "Body_2": ((0, 0.5, 0), (0.3, 1.0, 0.16)), "Pulmones": ((0, 0.68, 0), (0.22, 0.14, 0.1)),
    "Traquea": ((0, 0.8, 0), (0.04, 0.1, 0.04)), "Corazon": ((0.03, 0.66, 0.02), (0.08, 0.08, 0.06)),
    "Venas": ((0, 0.5, 0.02), (0.26, 0.7, 0.02)), "Craneo": ((0, 0.92, 0), (0.12, 0.14, 0.12)),
    "Columna": ((0, 0.6, -0.05), (0.04, 0.44, 0.04)), "Estomago": ((0.04, 0.56, 0.02), (0.1, 0.08, 0.06)),
    "Intestinos": ((0, 0.46, 0.02), (0.16, 0.12, 0.06)), "Biceps": ((0.2, 0.68, 0), (0.06, 0.12, 0.06)),
    "Cuadriceps": ((0.07, 0.3, 0.02), (0.1, 0.22, 0.08)), "Cerebro": ((0, 0.94, 0), (0.1, 0.08, 0.1)),
    "Nervios": ((0, 0.55, 0.03), (0.22, 0.8, 0.01)),
}


def box_gltf(name, colour, centre, size):
    """A glTF 2.0 file with one box, its buffer embedded: plainly a stand-in."""
    cx, cy, cz = centre
    hx, hy, hz = (s / 2 for s in size)
    faces = [((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
             ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
             ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
             ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
             ((0, 0, 1), [(1, -1, 1), (1, 1, 1), (-1, 1, 1), (-1, -1, 1)]),
             ((0, 0, -1), [(-1, -1, -1), (-1, 1, -1), (1, 1, -1), (1, -1, -1)])]
    positions, indices = [], []
    for _, quad in faces:
        base = len(positions)
        positions += [(cx + x * hx, cy + y * hy, cz + z * hz) for x, y, z in quad]
        indices += [base, base + 2, base + 1, base, base + 3, base + 2]
    pos = b"".join(struct.pack("<3f", *p) for p in positions)
    idx = b"".join(struct.pack("<H", i) for i in indices)
    import base64
    data = pos + idx
    lo = [min(p[i] for p in positions) for i in range(3)]
    hi = [max(p[i] for p in positions) for i in range(3)]
    return {
        "asset": {"version": "2.0", "generator": "retablo make_art.py (stand-in)"},
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": f"Stand-in for {name}", "mesh": 0}],
        "meshes": [{"name": f"Stand-in for {name}", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "materials": [{"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(colour) + [1.0]}}],
        "buffers": [{"byteLength": len(data), "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(pos), "target": 34962},
                        {"buffer": 0, "byteOffset": len(pos), "byteLength": len(idx), "target": 34963}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3", "min": lo, "max": hi},
                      {"bufferView": 1, "componentType": 5123, "count": len(indices), "type": "SCALAR"}],
    }


# The tracking demos' moved object `Model` (scene-content.md): a 20 cm box standing on its
# origin, in metres as the scene places it; colour, centre and size.
DEMO_MODELS = {"Model": ((0.35, 0.6, 0.85), (0, 0.1, 0), (0.2, 0.2, 0.2))}


def write_stand_in(name, out, colour, centre, size):
    path = os.path.join(out, "Models", f"{name}.gltf")
    if os.path.exists(path) and "stand-in" not in open(path, encoding="utf-8", errors="replace").read(4096):
        return  # a real model is kept
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(box_gltf(name, colour, centre, size), f, separators=(",", ":"))
        f.write("\n")


def stand_in_model(name, out):
    # The body stands 30 cm high on its target.
    centre, size = (tuple(v * 0.3 for v in t) for t in PLACES[name])
    write_stand_in(name, out, PARTS[name], centre, size)


# A frame: an outline with nothing inside, tinted by the image that shows it.
def frame(out):
    s = SIDE * K
    image = canvas()
    d = ImageDraw.Draw(image)
    d.rounded_rectangle((0, 0, s - 1, s - 1), radius=s * 0.06, outline=WHITE + (255,), width=int(s * 0.05))
    save(finish(image), os.path.join(out, "Sprites", "Frame.png"))


# The arrow on the guide's menu toggles, which turn it as their menus open and close: it
# points down unturned, so a quarter turn either way points it across.
def arrow(out):
    image = canvas()
    d = ImageDraw.Draw(image)
    glyph_arrow_down(d)
    save(finish(image), os.path.join(out, "Sprites", "Arrow.png"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets")
    for n in MENU_ICONS:
        menu_icon(n, out)
    for kind in ["Cube", "Sphere", "Cylinder", "Capsule", "VideoScreen"]:
        prop_icon(kind, out)
    for s in SYSTEMS:
        label("Sistema_" + s, out)
    frame(out)
    arrow(out)
    for part in PARTS:
        stand_in_model(part, out)
    for name, (colour, centre, size) in DEMO_MODELS.items():
        write_stand_in(name, out, colour, centre, size)


if __name__ == "__main__":
    main()
