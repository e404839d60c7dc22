#!/usr/bin/python3
"""Writes the frames of the guide's intro video to standard output, raw RGB 320x180, one
after another: 1900 frames at 30 a second, as long as the guide's clip says. The app's
name, then the six body systems one by one (each with the drawing of its printed target),
then how to go on. scripts/intro-video.sh pipes them into ffmpeg.

    /usr/bin/python3 scripts/art/intro_video.py | ffmpeg -f rawvideo -pix_fmt rgb24 -s 320x180 -r 30 -i - ...

Needs python3-pil and python3-numpy. The slides are plain, flat and still, so the video
compresses to very little; each system's slide has a band of a colour of its own, which
the tests read to tell which slide a frame is."""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import targets  # noqa: E402  the organ drawings of the printed targets

W, H = 320, 180
K = 4  # slides are drawn at 4x and scaled down, so edges come out smooth
FRAMES = 1900
RATE = 30
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
INK = (34, 38, 46)
WHITE = (255, 255, 255)
TITLE_BACKGROUND = (51, 128, 230)
END_BACKGROUND = (34, 38, 46)

# Frames of each slide: the title 8 s, each system 8 s, the closing slide the rest (the
# guide closes the video at its frame 1881, on the closing slide).
TITLE_FRAMES = 240
SYSTEM_FRAMES = 240

# name on the slide, drawing (targets.py), band colour
SYSTEMS = [
    ("Sistema Respiratorio", "lungs", (214, 69, 80)),
    ("Sistema Circulatorio", "heart", (150, 30, 60)),
    ("Sistema Óseo", "skeleton", (140, 130, 100)),
    ("Sistema Digestivo", "stomach", (70, 150, 70)),
    ("Sistema Muscular", "muscle", (220, 120, 40)),
    ("Sistema Nervioso", "brain", (110, 60, 170)),
]


def font(size, bold=False):
    return ImageFont.truetype(BOLD if bold else FONT, int(size * K))


def centred(draw, text, cx, y, size, fill, bold=False, width=None):
    """Text centred on cx with its top at y, made smaller until it fits width."""
    while width and size > 6 and draw.textlength(text, font=font(size, bold)) > width * K:
        size -= 1
    f = font(size, bold)
    tw = draw.textlength(text, font=f)
    draw.text((cx * K - tw / 2, y * K), text, font=f, fill=fill)


def slide(background):
    image = Image.new("RGB", (W * K, H * K), background)
    return image, ImageDraw.Draw(image)


def finish(image):
    return image.resize((W, H), Image.LANCZOS).tobytes()


def title_slide():
    image, d = slide(TITLE_BACKGROUND)
    centred(d, "retablo", W / 2, 34, 46, WHITE, bold=True)
    centred(d, "Los seis sistemas del cuerpo humano", W / 2, 98, 15, WHITE, width=W - 24)
    # Six dots in the systems' colours, in the order they come.
    for i, (_, _, colour) in enumerate(SYSTEMS):
        cx = W / 2 + (i - 2.5) * 26
        d.ellipse(((cx - 8) * K, 134 * K, (cx + 8) * K, 150 * K), fill=colour, outline=WHITE, width=2 * K)
    return finish(image)


def system_slide(index):
    name, drawing, colour = SYSTEMS[index]
    image, d = slide((246, 246, 242))
    # The band on the left holds the drawing of the system's printed target.
    d.rectangle((0, 0, 120 * K, H * K), fill=colour)
    d.rounded_rectangle((14 * K, 8 * K, 106 * K, 172 * K), radius=8 * K, fill=WHITE)
    s = 0.42 * K
    targets.body_outline(d, 60 * K, 14 * K, s)
    targets.organ(d, drawing, 60 * K, 14 * K, s, targets.rng_for(drawing))
    centred(d, f"{index + 1} / {len(SYSTEMS)}", 220, 40, 16, colour, bold=True)
    centred(d, name, 220, 72, 19, INK, bold=True, width=184)
    centred(d, "Busca su lámina", 220, 112, 13, INK, width=184)
    return finish(image)


def closing_slide():
    image, d = slide(END_BACKGROUND)
    centred(d, "Apunta la cámara", W / 2, 52, 20, WHITE, bold=True)
    centred(d, "a una de las seis láminas", W / 2, 86, 15, WHITE, width=W - 24)
    d.rounded_rectangle(((W / 2 - 40) * K, 124 * K, (W / 2 + 40) * K, 128 * K), radius=2 * K, fill=TITLE_BACKGROUND)
    return finish(image)


def main():
    slides = [(title_slide(), TITLE_FRAMES)]
    slides += [(system_slide(i), SYSTEM_FRAMES) for i in range(len(SYSTEMS))]
    slides.append((closing_slide(), FRAMES - TITLE_FRAMES - SYSTEM_FRAMES * len(SYSTEMS)))
    out = sys.stdout.buffer
    for picture, count in slides:
        for _ in range(count):
            out.write(picture)
    out.flush()


if __name__ == "__main__":
    main()
