#!/usr/bin/python3
"""Makes the image tracker's test set into OUT_DIR (outside the repository; never committed).

    /usr/bin/python3 scripts/testset/make.py OUT_DIR

Needs python3-opencv, python3-numpy and python3-skimage (whose data photographs are under a
free licence). Everything is drawn from fixed seeds, so a run makes the same set again. The
set's make-up (fixed before the tracker was tuned):

  targets/NAME.png       the 12 targets: the build's 9 pictures (assets/Targets) and three
                         photographs (skimage's astronaut, coffee and rocket)
  warped/NNNN.png        360 frames of 640x480, 30 a target: one target warped by a known
                         homography onto a photograph (tilt up to 60 degrees about an axis in
                         its plane, scale 0.3x to 2x, any rotation, Gaussian or motion blur,
                         noise, a change of gain, offset and a gradient of light, and a
                         patch of the background over up to 30 % of the visible picture)
  warped/NNNN.json       its truth: target, homography (target pixels to frame pixels,
                         row-major), corners, visible (the share of the picture inside the
                         frame and not covered), coverage (the share of the frame it covers),
                         and the distortions applied
  negative/NNNN.png      1,000 frames holding no target: views of the other photographs
                         (skimage's camera, coins, moon, brick, grass, gravel, page, text,
                         chelsea, clock, cell, hubble_deep_field, immunohistochemistry,
                         retina) turned, scaled, tilted, blurred and noisy
  sequence/S/NNNN.png    3 sequences of 90 frames: a target on a brick wall seen from a phone
                         moving at about 0.5 m (respiratorio 0.21 m wide, namecard 0.088 m,
                         coffee 0.3 m), rendered by a pinhole camera of 60 degrees vertically
  sequence/S/truth.json  the intrinsics, the target's printed size and, for each frame, the
                         target's pose in the camera's frame (x right, y down, z forward;
                         picture axes x along its width, y down its height) and its corners

A scale of 1x draws the picture's longer side 320 pixels long (half the frame's width).
"""
import json
import math
import os
import sys

import cv2
import numpy as np
from skimage import data

W, H = 640, 480
F = H / 2 / math.tan(math.radians(30))
K = np.array([[F, 0, W / 2], [0, F, H / 2], [0, 0, 1]])
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OURS = ["respiratorio", "circulatorio", "oseo", "digestivo", "muscular", "nervioso", "namecard", "wide", "fixed"]
PHOTOS = ["astronaut", "coffee", "rocket"]
BACKGROUNDS = ["camera", "coins", "moon", "brick", "grass", "gravel", "page", "text", "chelsea", "clock", "cell",
               "hubble_deep_field", "immunohistochemistry", "retina"]


def bgr(im):
    if im.dtype != np.uint8:
        im = (im * 255).astype(np.uint8)
    if im.ndim == 2:
        return cv2.cvtColor(im, cv2.COLOR_GRAY2BGR)
    return cv2.cvtColor(im[:, :, :3], cv2.COLOR_RGB2BGR)


def background(rng, name=None):
    """A 640x480 view of one of the background photographs."""
    name = name or BACKGROUNDS[rng.integers(len(BACKGROUNDS))]
    src = bgr(getattr(data, name)())
    h, w = src.shape[:2]
    s = max(W / w, H / h) * rng.uniform(1.0, 2.0)
    a = rng.uniform(-20, 20)
    m = cv2.getRotationMatrix2D((w / 2, h / 2), a, s)
    m[0, 2] += W / 2 - w / 2 + rng.uniform(-40, 40)
    m[1, 2] += H / 2 - h / 2 + rng.uniform(-40, 40)
    return cv2.warpAffine(src, m, (W, H), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)


def placement(size, rng, scale):
    """A homography from picture pixels to frame pixels: the picture turned in its plane,
    tilted about an axis in its plane, at a depth that gives the scale, its centre somewhere
    in the frame (possibly near an edge)."""
    pw, ph = size
    unit = 320 / max(pw, ph)  # frame pixels per picture pixel at 1x
    tilt = math.radians(rng.uniform(0, 60))
    axis = rng.uniform(0, math.pi)
    turn = rng.uniform(-math.pi, math.pi)
    rvec_tilt = np.array([math.cos(axis), math.sin(axis), 0]) * tilt
    r_tilt, _ = cv2.Rodrigues(rvec_tilt)
    r_turn, _ = cv2.Rodrigues(np.array([0, 0, turn]))
    r = r_turn @ r_tilt
    depth = F / (scale * unit)
    cx = rng.uniform(0.2, 0.8) * W
    cy = rng.uniform(0.2, 0.8) * H
    t = np.array([(cx - W / 2) / F * depth, (cy - H / 2) / F * depth, depth])
    to_plane = np.array([[1, 0, -pw / 2], [0, 1, -ph / 2], [0, 0, 1.0]])
    rt = np.column_stack([r[:, 0], r[:, 1], t])
    h = K @ rt @ to_plane
    h /= h[2, 2]
    return h, {"tilt": math.degrees(tilt), "turn": math.degrees(turn), "scale": scale}


def corners_of(h, size):
    pw, ph = size
    c = np.array([[[0, 0], [pw, 0], [pw, ph], [0, ph]]], np.float64)
    return cv2.perspectiveTransform(c, h)[0]


def distort(frame, rng, info):
    out = frame.astype(np.float32)
    # Light: gain, offset and a gradient across the frame.
    gain = rng.uniform(0.6, 1.4)
    offset = rng.uniform(-30, 30)
    gx, gy = rng.uniform(-0.3, 0.3, 2)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    ramp = 1 + gx * (xx / W - 0.5) + gy * (yy / H - 0.5)
    out = out * gain * ramp[:, :, None] + offset
    info.update(gain=gain, offset=offset, gradient=[gx, gy])
    # Blur: none, Gaussian or motion.
    kind = rng.integers(3)
    if kind == 1:
        sigma = rng.uniform(0.5, 2.0)
        out = cv2.GaussianBlur(out, (0, 0), sigma)
        info["blur"] = {"gaussian": sigma}
    elif kind == 2:
        length = int(rng.integers(3, 10))
        k = np.zeros((length, length), np.float32)
        k[length // 2, :] = 1 / length
        angle = rng.uniform(0, 180)
        k = cv2.warpAffine(k, cv2.getRotationMatrix2D((length / 2 - 0.5, length / 2 - 0.5), angle, 1), (length, length))
        k /= max(k.sum(), 1e-6)
        out = cv2.filter2D(out, -1, k)
        info["blur"] = {"motion": length, "angle": angle}
    sigma = rng.uniform(0, 8)
    out = out + rng.normal(0, sigma, out.shape)
    info["noise"] = sigma
    return np.clip(out, 0, 255).astype(np.uint8)


def warped_set(out, targets, rng):
    os.makedirs(os.path.join(out, "warped"), exist_ok=True)
    n = 0
    for name, picture in targets:
        size = (picture.shape[1], picture.shape[0])
        for k in range(30):
            # Scales spread evenly from 0.3x to 2x on a log scale, in a random order.
            scale = math.exp(rng.uniform(math.log(0.3), math.log(2.0)))
            h, info = placement(size, rng, scale)
            frame = background(rng)
            warped = cv2.warpPerspective(picture, h, (W, H), flags=cv2.INTER_LINEAR)
            mask = cv2.warpPerspective(np.full(picture.shape[:2], 255, np.uint8), h, (W, H), flags=cv2.INTER_LINEAR)
            frame[mask > 127] = warped[mask > 127]
            inside = mask > 127
            # The whole picture's area in the frame, from its corners, inside or not.
            whole = cv2.contourArea(corners_of(h, size).astype(np.float32))
            # A patch of another background over up to 30 % of the visible picture.
            occluded = 0.0
            visible_px = int(inside.sum())
            if rng.random() < 0.5 and visible_px > 0:
                share = rng.uniform(0.05, 0.3)
                ys, xs = np.nonzero(inside)
                side = math.sqrt(share * visible_px)
                aspect = rng.uniform(0.5, 2)
                ow, oh = int(side * math.sqrt(aspect)), int(side / math.sqrt(aspect))
                i = rng.integers(len(xs))
                x0 = int(np.clip(xs[i] - ow / 2, 0, W - 1))
                y0 = int(np.clip(ys[i] - oh / 2, 0, H - 1))
                patch = background(rng)
                box = np.zeros((H, W), bool)
                box[y0:y0 + oh, x0:x0 + ow] = True
                covered = box & inside
                # Keep within 30 % of what is visible.
                if covered.sum() <= 0.3 * visible_px:
                    frame[box] = patch[box]
                    occluded = covered.sum() / visible_px
                    inside = inside & ~box
            frame = distort(frame, rng, info)
            visible = float(inside.sum() / max(whole, 1))
            truth = {
                "target": name,
                "homography": (h / h[2, 2]).reshape(-1).tolist(),
                "corners": corners_of(h, size).tolist(),
                "visible": min(visible, 1.0),
                "coverage": float(inside.sum() / (W * H)),
                "occluded": occluded,
                **info,
            }
            cv2.imwrite(os.path.join(out, "warped", f"{n:04d}.png"), frame)
            with open(os.path.join(out, "warped", f"{n:04d}.json"), "w") as f:
                json.dump(truth, f)
            n += 1
    return n


def negative_set(out, rng):
    os.makedirs(os.path.join(out, "negative"), exist_ok=True)
    for n in range(1000):
        frame = background(rng)
        if rng.random() < 0.5:
            # A second photograph in perspective over part of the first.
            other = background(rng)
            h, _ = placement((W, H), rng, rng.uniform(0.3, 1.2) * 2)
            warped = cv2.warpPerspective(other, h, (W, H))
            mask = cv2.warpPerspective(np.full((H, W), 255, np.uint8), h, (W, H))
            frame[mask > 127] = warped[mask > 127]
        frame = distort(frame, rng, {})
        cv2.imwrite(os.path.join(out, "negative", f"{n:04d}.png"), frame)


def quaternion(r):
    q = np.empty(4)
    t = np.trace(r)
    if t > 0:
        s = math.sqrt(t + 1) * 2
        q = [(r[2, 1] - r[1, 2]) / s, (r[0, 2] - r[2, 0]) / s, (r[1, 0] - r[0, 1]) / s, s / 4]
    else:
        i = int(np.argmax(np.diag(r)))
        j, k = (i + 1) % 3, (i + 2) % 3
        s = math.sqrt(1 + r[i, i] - r[j, j] - r[k, k]) * 2
        q = [0, 0, 0, 0]
        q[i] = s / 4
        q[j] = (r[j, i] + r[i, j]) / s
        q[k] = (r[k, i] + r[i, k]) / s
        q[3] = (r[k, j] - r[j, k]) / s
    if q[3] < 0:
        q = [-v for v in q]
    return q


def sequence_set(out, targets, rng):
    wall_texture = bgr(data.brick())
    wall_texture = cv2.resize(wall_texture, (2048, 2048), interpolation=cv2.INTER_LINEAR)
    wall_metres = 2.0  # the wall texture spans 2 m each way, the target at its centre
    chosen = [("respiratorio", 0.21), ("namecard", 0.088), ("coffee", 0.3)]
    pictures = dict(targets)
    for s, (name, width) in enumerate(chosen):
        folder = os.path.join(out, "sequence", f"{s}")
        os.makedirs(folder, exist_ok=True)
        picture = pictures[name]
        ph, pw = picture.shape[:2]
        height = width * ph / pw
        frames = []
        for n in range(90):
            # The phone moves along an arc in front of the wall, 0.4 to 0.6 m away, looking at
            # a point near the target, turning and rolling a little.
            a = n / 89
            yaw = math.radians(-25 + 50 * a)
            pitch = math.radians(10 * math.sin(a * 2 * math.pi))
            dist = 0.5 + 0.1 * math.sin(a * 3 * math.pi)
            # World: the wall is z = 0 (x right, y down on the wall), the camera in front (z < 0).
            eye = np.array([dist * math.sin(yaw), dist * math.sin(pitch), -dist * math.cos(yaw) * math.cos(pitch)])
            look = np.array([0.02 * math.sin(a * 5), 0.02 * math.cos(a * 4), 0])
            fwd = (look - eye) / np.linalg.norm(look - eye)
            roll = math.radians(8 * math.sin(a * 2.5 * math.pi))
            down0 = np.array([0, 1, 0]) - fwd * fwd[1]
            down0 /= np.linalg.norm(down0)
            right0 = np.cross(down0, fwd)
            right = math.cos(roll) * right0 + math.sin(roll) * down0
            down = np.cross(fwd, right)
            # Camera axes in world coordinates, as rows: world to camera.
            r_wc = np.vstack([right, down, fwd])
            t_wc = -r_wc @ eye
            # A wall point (u, v) metres from the target's centre is world (u, v, 0).
            def plane_h(origin_u, origin_v, metres_per_px):
                to_world = np.array([[metres_per_px, 0, origin_u], [0, metres_per_px, origin_v], [0, 0, 1]])
                rt = np.column_stack([r_wc[:, 0], r_wc[:, 1], t_wc])
                return K @ rt @ to_world
            hw = plane_h(-wall_metres / 2, -wall_metres / 2, wall_metres / wall_texture.shape[1])
            frame = cv2.warpPerspective(wall_texture, hw, (W, H), flags=cv2.INTER_LINEAR)
            ht = plane_h(-width / 2, -height / 2, width / pw)
            warped = cv2.warpPerspective(picture, ht, (W, H), flags=cv2.INTER_LINEAR)
            mask = cv2.warpPerspective(np.full((ph, pw), 255, np.uint8), ht, (W, H), flags=cv2.INTER_LINEAR)
            # Anti-aliased edges: blend by the warped mask.
            alpha = (mask.astype(np.float32) / 255)[:, :, None]
            frame = (frame * (1 - alpha) + warped * alpha).astype(np.uint8)
            noise = rng.normal(0, 2, frame.shape)
            frame = np.clip(frame + noise, 0, 255).astype(np.uint8)
            cv2.imwrite(os.path.join(folder, f"{n:04d}.png"), frame)
            ht /= ht[2, 2]
            frames.append({
                "position": t_wc.tolist(),  # the target's centre (world origin) in the camera's frame
                "rotation": quaternion(r_wc),
                "homography": ht.reshape(-1).tolist(),
                "corners": corners_of(ht, (pw, ph)).tolist(),
            })
        with open(os.path.join(folder, "truth.json"), "w") as f:
            json.dump({"target": name, "width": width, "height": height,
                       "intrinsics": [F, F, W / 2, H / 2], "frames": frames}, f)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    if os.path.realpath(out).startswith(os.path.realpath(ROOT) + os.sep):
        sys.exit("make.py: the test set is made outside the repository")
    rng = np.random.default_rng(20261224)
    os.makedirs(os.path.join(out, "targets"), exist_ok=True)
    targets = []
    for name in OURS:
        picture = cv2.imread(os.path.join(ROOT, "assets", "Targets", name + ".png"), cv2.IMREAD_COLOR)
        targets.append((name, picture))
    for name in PHOTOS:
        targets.append((name, bgr(getattr(data, name)())))
    for name, picture in targets:
        cv2.imwrite(os.path.join(out, "targets", name + ".png"), picture)
    n = warped_set(out, targets, rng)
    negative_set(out, rng)
    sequence_set(out, targets, rng)
    print(f"{out}: {n} warped frames, 1000 without a target, 3 sequences of 90 frames")


if __name__ == "__main__":
    main()
