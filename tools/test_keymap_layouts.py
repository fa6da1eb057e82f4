#!/usr/bin/env python3
"""The key map's generated tables are what tools/keymap_layouts.py makes of
the installed xkb-data and keysymdef.h: a hand edit, or data that changed
under them, shows here."""
import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(TOOLS, 'keymap_layouts.py')
CHECKED_IN = os.path.join(TOOLS, '..', 'app', 'connection')


class GeneratedTablesTest(unittest.TestCase):
    def test_checked_in_tables_are_regenerated_unchanged(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, GENERATOR, folder], check=True, capture_output=True)
            for name in ('CYKeymapLayouts.cpp', 'CYKeymapKeysyms.cpp'):
                self.assertTrue(filecmp.cmp(os.path.join(folder, name), os.path.join(CHECKED_IN, name), shallow=False),
                                f'{name} differs from what tools/keymap_layouts.py writes')


if __name__ == '__main__':
    unittest.main()
