#!/usr/bin/env python3
"""Writes the computer list's placeholder artwork into app/browser/Resources.

Every picture is a flat shape of a fixed size, so the screens' tests can read
the sizes back from the files and the golden pictures stay stable. The sizes
are the contract; the looks are placeholders until real artwork replaces
them (with the same sizes, or the goldens change). Run from anywhere:

    tools/browser_artwork.py [output folder]
"""
import os
import struct
import sys
import zlib

# name: (width, height, shape, RGBA colour)
ARTWORK = {
    'preview_none.png': (48, 36, 'frame', (220, 220, 220, 255)),
    'overlay_preview.png': (32, 32, 'frame', (60, 60, 60, 255)),
    'logo_apple.png': (40, 40, 'disc', (170, 170, 175, 255)),
    'logo_win.png': (40, 40, 'box', (0, 120, 215, 255)),
    'logo_linux.png': (40, 40, 'disc', (240, 190, 20, 255)),
    'logo_none.png': (40, 40, 'box', (150, 150, 150, 255)),
    'background_protocols.png': (16, 18, 'round', (90, 140, 200, 255)),
    'online_marker.png': (14, 18, 'dot', (60, 180, 75, 255)),
    'cy_icon_iphone_ipad.png': (76, 76, 'round', (20, 110, 230, 255)),
    'blueframe.png': (48, 52, 'frame', (20, 110, 230, 255)),
    'bluebutton.png': (38, 42, 'round', (20, 110, 230, 255)),
    'background_counter.png': (28, 20, 'round', (140, 150, 165, 255)),
    'icon_cloud.png': (29, 29, 'disc', (20, 110, 230, 255)),
    'icon_quick_connect.png': (29, 29, 'box', (250, 150, 20, 255)),
    'icon_nearby.png': (29, 29, 'dot', (60, 180, 75, 255)),
    'icon_allcomputers.png': (29, 29, 'frame', (90, 90, 100, 255)),
    'icon_group.png': (29, 29, 'round', (120, 100, 200, 255)),
    'icon_gear_blue.png': (22, 22, 'disc', (20, 110, 230, 255)),
    'icon_star.png': (22, 22, 'dot', (250, 190, 20, 255)),
    'list_cloud.png': (16, 12, 'round', (20, 110, 230, 255)),
    'icon_gear_grey.png': (20, 20, 'disc', (140, 140, 150, 255)),
    'icon_star2.png': (20, 20, 'dot', (250, 190, 20, 255)),
    'online_marker_2.png': (10, 10, 'disc', (60, 180, 75, 255)),
    'grid_cloud.png': (14, 10, 'round', (20, 110, 230, 255)),
    'icon_ios_stored.png': (30, 30, 'frame', (90, 90, 100, 255)),
    'icon_ios_nearby.png': (30, 30, 'dot', (60, 180, 75, 255)),
    'icon_ios_qc.png': (30, 30, 'box', (250, 150, 20, 255)),
    'icon_ios_settings.png': (30, 30, 'disc', (140, 150, 165, 255)),
}


def inside(shape, x, y, w, h):
    cx, cy = (w - 1) / 2, (h - 1) / 2
    if shape == 'box':
        return True
    if shape == 'frame':
        edge = max(2, min(w, h) // 8)
        return x < edge or y < edge or x >= w - edge or y >= h - edge
    if shape in ('disc', 'dot'):
        r = min(w, h) / 2 if shape == 'disc' else min(w, h) / 3
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if shape == 'round':
        r = min(w, h) / 4
        dx = max(0, abs(x - cx) - (w / 2 - r))
        dy = max(0, abs(y - cy) - (h / 2 - r))
        return dx * dx + dy * dy <= r * r
    raise ValueError(shape)


def png(w, h, shape, colour):
    rows = b''
    for y in range(h):
        rows += b'\0' + b''.join(bytes(colour) if inside(shape, x, y, w, h) else b'\0\0\0\0' for x in range(w))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'app', 'browser', 'Resources')
    os.makedirs(folder, exist_ok=True)
    for name, (w, h, shape, colour) in sorted(ARTWORK.items()):
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(png(w, h, shape, colour))


if __name__ == '__main__':
    main()
