#!/usr/bin/env python3
"""Writes the viewer's placeholder artwork into app/viewer/Resources:

  key_back.png, key_back_on.png,          the key background, normal and
  key_back_dark.png, key_back_dark_on.png pressed, light and dark (stretched
                                          with caps of 8 points on every side)
  iphone_<stem>.png, iphone_<stem>_on.png the key images of the panels and the
  ipad_<stem>.png, ipad_<stem>_on.png     extended keyboard, phone and tablet

each at scale 1 and as "@2x". The pictures are simple line drawings on a
transparent ground, drawn here from a few shapes so that the files can be
made again on any machine, byte for byte the same for the same zlib; the
real artwork replaces them later under the same names.

Usage: tools/viewer_artwork.py [output folder, default app/viewer/Resources]
"""
import math
import os
import struct
import sys
import zlib

# Sizes in points: key images on a phone and on a tablet, and the key
# background, whose caps of 8 points leave a middle of 4 to stretch.
PHONE_SIZE = 14
PAD_SIZE = 20
BACK_SIZE = 20
BACK_CAP = 8
SCALES = (1, 2)
SAMPLES = 4  # per pixel and axis, for the edges' coverage

NORMAL_COLOUR = (60, 60, 67)
ON_COLOUR = (0, 122, 255)
STROKE = 0.09

# --- shapes in the unit square, y down ---------------------------------------


def line(x0, y0, x1, y1, width=STROKE):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        length = dx * dx + dy * dy
        t = 0 if length == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= (width / 2) ** 2
    return inside


def polyline(points, width=STROKE, closed=False):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    segments = [line(a[0], a[1], b[0], b[1], width) for a, b in pairs]
    return lambda x, y: any(segment(x, y) for segment in segments)


def polygon(points):
    def inside(x, y):
        result = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                result = not result
        return result
    return inside


def ring(cx, cy, r, width=STROKE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, width=STROKE):
    return polyline([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], width, closed=True)


def arc(cx, cy, r, start, end, width=STROKE):
    """Degrees, clockwise from the right on screen."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360
    return inside


def mirrored(shapes):
    return [lambda x, y, shape=shape: shape(1 - x, y) for shape in shapes]


def flipped(shapes):
    return [lambda x, y, shape=shape: shape(x, 1 - y) for shape in shapes]


def keyboard(extra):
    dots = [box(0.2 + 0.15 * i, 0.38, 0.27 + 0.15 * i, 0.45) for i in range(5)]
    return [frame(0.08, 0.25, 0.92, 0.75)] + dots + extra


LEFT_ARROW = [polygon([(0.2, 0.5), (0.7, 0.2), (0.7, 0.8)])]
UNDO = [polyline([(0.8, 0.75), (0.8, 0.45), (0.35, 0.45)]), polygon([(0.15, 0.45), (0.4, 0.25), (0.4, 0.65)])]
PAGE_UP = [polygon([(0.5, 0.2), (0.8, 0.5), (0.2, 0.5)]), polygon([(0.5, 0.5), (0.8, 0.8), (0.2, 0.8)])]
HOME = [box(0.15, 0.2, 0.25, 0.8), polygon([(0.3, 0.5), (0.8, 0.2), (0.8, 0.8)])]

SHAPES = {
    'keyboard_1': keyboard([box(0.3, 0.55, 0.7, 0.62)]),
    'keyboard_2': keyboard([box(0.2, 0.55, 0.35, 0.62), box(0.65, 0.55, 0.8, 0.62)]),
    'mode_right_click': [frame(0.25, 0.1, 0.75, 0.9), line(0.5, 0.1, 0.5, 0.45), box(0.5, 0.1, 0.75, 0.45)],
    'mode_mid_click': [frame(0.25, 0.1, 0.75, 0.9), box(0.43, 0.15, 0.57, 0.4)],
    'touchpad': [frame(0.1, 0.2, 0.9, 0.8), disc(0.6, 0.45, 0.1)],
    'esc': [ring(0.5, 0.5, 0.35), line(0.3, 0.3, 0.65, 0.65), polygon([(0.25, 0.25), (0.5, 0.28), (0.28, 0.5)])],
    'tab': [line(0.15, 0.5, 0.7, 0.5), polygon([(0.75, 0.5), (0.5, 0.3), (0.5, 0.7)]), line(0.85, 0.25, 0.85, 0.75)],
    'copy': [frame(0.15, 0.15, 0.6, 0.65), frame(0.4, 0.35, 0.85, 0.85)],
    'paste': [frame(0.2, 0.2, 0.8, 0.9), box(0.35, 0.1, 0.65, 0.25)],
    'cut': [ring(0.3, 0.75, 0.13), ring(0.7, 0.75, 0.13), line(0.38, 0.65, 0.75, 0.1), line(0.62, 0.65, 0.25, 0.1)],
    'shift': [polyline([(0.5, 0.12), (0.88, 0.52), (0.68, 0.52), (0.68, 0.88), (0.32, 0.88), (0.32, 0.52),
                        (0.12, 0.52)], closed=True)],
    'ctrl': [polyline([(0.2, 0.6), (0.5, 0.25), (0.8, 0.6)])],
    'opt': [polyline([(0.1, 0.3), (0.35, 0.3), (0.65, 0.75), (0.9, 0.75)]), line(0.6, 0.3, 0.9, 0.3)],
    'cmd': [ring(0.25, 0.25, 0.12), ring(0.75, 0.25, 0.12), ring(0.25, 0.75, 0.12), ring(0.75, 0.75, 0.12),
            frame(0.25, 0.25, 0.75, 0.75)],
    'win': [box(0.15, 0.15, 0.45, 0.45), box(0.55, 0.15, 0.85, 0.45), box(0.15, 0.55, 0.45, 0.85),
            box(0.55, 0.55, 0.85, 0.85)],
    'arrow_left': LEFT_ARROW,
    'arrow_right': mirrored(LEFT_ARROW),
    'arrow_up': [lambda x, y: LEFT_ARROW[0](y, x)],
    'arrow_down': [lambda x, y: LEFT_ARROW[0](1 - y, x)],
    'enter': [polyline([(0.8, 0.2), (0.8, 0.6), (0.35, 0.6)]), polygon([(0.15, 0.6), (0.4, 0.4), (0.4, 0.8)])],
    'settings': [ring(0.5, 0.5, 0.25, 0.14), disc(0.5, 0.5, 0.07)] +
                [disc(0.5 + 0.36 * math.cos(i * math.pi / 4), 0.5 + 0.36 * math.sin(i * math.pi / 4), 0.09)
                 for i in range(8)],
    'minimize': [line(0.2, 0.75, 0.8, 0.75, 0.12)],
    'close': [line(0.22, 0.22, 0.78, 0.78), line(0.78, 0.22, 0.22, 0.78)],
    'quit_app': [arc(0.5, 0.55, 0.32, 300, 240), line(0.5, 0.1, 0.5, 0.5)],
    'spotlight': [ring(0.42, 0.42, 0.25), line(0.6, 0.6, 0.85, 0.85, 0.12)],
    'expose': [frame(0.1, 0.15, 0.45, 0.45), frame(0.55, 0.15, 0.9, 0.45), frame(0.1, 0.55, 0.45, 0.85),
               frame(0.55, 0.55, 0.9, 0.85)],
    'show_desktop': [frame(0.1, 0.15, 0.9, 0.75), box(0.3, 0.8, 0.7, 0.88)],
    'undo': UNDO,
    'redo': mirrored(UNDO),
    'pgup': PAGE_UP,
    'pgdn': flipped(PAGE_UP),
    'home': HOME,
    'end': mirrored(HOME),
    'del': [polyline([(0.1, 0.5), (0.35, 0.2), (0.9, 0.2), (0.9, 0.8), (0.35, 0.8)], closed=True),
            line(0.5, 0.38, 0.72, 0.62), line(0.72, 0.38, 0.5, 0.62)],
    'ctrl_alt_del': [frame(0.1, 0.25, 0.9, 0.75), disc(0.3, 0.5, 0.07), disc(0.5, 0.5, 0.07), disc(0.7, 0.5, 0.07)],
    'switch_window': [frame(0.1, 0.1, 0.6, 0.5), frame(0.4, 0.5, 0.9, 0.9), line(0.6, 0.3, 0.75, 0.3),
                      polygon([(0.75, 0.2), (0.85, 0.3), (0.75, 0.4)])],
}

# Key backgrounds: (fill, pressed fill, lower edge) per appearance.
BACKS = {
    'key_back': ((255, 255, 255), (188, 192, 198), (137, 139, 143)),
    'key_back_dark': ((85, 87, 90), (60, 62, 65), (20, 21, 23)),
}

# --- pictures ----------------------------------------------------------------


def coverage(pixels, shapes):
    """Alpha 0..255 per pixel of a pixels x pixels square."""
    alpha = []
    total = SAMPLES * SAMPLES
    for row in range(pixels):
        line_alpha = []
        for column in range(pixels):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (column + (sx + 0.5) / SAMPLES) / pixels
                    y = (row + (sy + 0.5) / SAMPLES) / pixels
                    hits += any(shape(x, y) for shape in shapes)
            line_alpha.append((hits * 255 + total // 2) // total)
        alpha.append(line_alpha)
    return alpha


def glyph(pixels, shapes, colour):
    return [[colour + (a,) for a in row] for row in coverage(pixels, shapes)]


def key_back(points, scale, fill, edge):
    """A rounded key of radius 5 with a darker lower edge of one point."""
    pixels = points * scale
    radius = 5 / points
    edge_height = 1 / points

    def rounded(top, bottom):
        inner = box(radius, top, 1 - radius, bottom)
        wide = box(0, top + radius, 1, bottom - radius)
        corners = [disc(cx, cy, radius) for cx in (radius, 1 - radius) for cy in (top + radius, bottom - radius)]
        return [inner, wide] + corners

    face = coverage(pixels, rounded(0, 1 - edge_height))
    whole = coverage(pixels, rounded(edge_height, 1))
    picture = []
    for face_row, whole_row in zip(face, whole):
        row = []
        for face_alpha, whole_alpha in zip(face_row, whole_row):
            # The face over the edge, composed as straight alpha.
            alpha = face_alpha + whole_alpha * (255 - face_alpha) // 255
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            mix = [(f * face_alpha + e * (alpha - face_alpha)) // alpha for f, e in zip(fill, edge)]
            row.append(tuple(mix) + (alpha,))
        picture.append(row)
    return picture


def png(picture):
    height, width = len(picture), len(picture[0])
    raw = b''.join(b'\0' + bytes(channel for pixel in row for channel in pixel) for row in picture)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def file_name(stem, scale):
    return f'{stem}.png' if scale == 1 else f'{stem}@{scale}x.png'


def pictures():
    """File name -> picture, every one the viewer loads."""
    result = {}
    for scale in SCALES:
        for stem, (fill, pressed, edge) in BACKS.items():
            result[file_name(stem, scale)] = key_back(BACK_SIZE, scale, fill, edge)
            result[file_name(stem + '_on', scale)] = key_back(BACK_SIZE, scale, pressed, edge)
        for stem, shapes in sorted(SHAPES.items()):
            for device, points in (('iphone', PHONE_SIZE), ('ipad', PAD_SIZE)):
                result[file_name(f'{device}_{stem}', scale)] = glyph(points * scale, shapes, NORMAL_COLOUR)
                result[file_name(f'{device}_{stem}_on', scale)] = glyph(points * scale, shapes, ON_COLOUR)
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'app', 'viewer', 'Resources')
    os.makedirs(folder, exist_ok=True)
    for name, picture in sorted(pictures().items()):
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(png(picture))


if __name__ == '__main__':
    main()
