#!/usr/bin/env python3
"""The viewer's artwork in app/viewer/Resources is what
tools/viewer_artwork.py draws: the same files, each with the same size and
pixels (compared decoded, so another zlib's bytes do not count)."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOLS = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(TOOLS, 'viewer_artwork.py')
CHECKED_IN = os.path.join(TOOLS, '..', 'app', 'viewer', 'Resources')


def decoded(path):
    """(width, height, colour type, the filtered rows inflated)."""
    with open(path, 'rb') as source:
        data = source.read()
    position, header, rows = 8, None, b''
    while position < len(data):
        length, = struct.unpack('>I', data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            rows += body
    return header, zlib.decompress(rows)


class ArtworkTest(unittest.TestCase):
    def test_checked_in_artwork_is_drawn_again_unchanged(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, GENERATOR, folder], check=True, capture_output=True)
            made = sorted(os.listdir(folder))
            self.assertEqual(made, sorted(os.listdir(CHECKED_IN)),
                             'app/viewer/Resources holds other files than tools/viewer_artwork.py writes')
            for name in made:
                self.assertEqual(decoded(os.path.join(folder, name)), decoded(os.path.join(CHECKED_IN, name)),
                                 f'{name} differs from what tools/viewer_artwork.py draws')


if __name__ == '__main__':
    unittest.main()
