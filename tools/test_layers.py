#!/usr/bin/env python3
"""Tests of tools/layers.py on small trees of its own."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers.py')


class LayersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.files = {}

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text=''):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as out:
            out.write(text)
        return full

    def run_layers(self, libraries, programs=None):
        lines = [f'root {self.root}']
        for name, entry in libraries.items():
            lines.append(f'library {name}')
            for kind in ('file', 'link', 'runtime', 'implements', 'registers'):
                for value in entry.get(kind, []):
                    lines.append(f'  {kind} {value}')
        for name, files in (programs or {}).items():
            lines.append(f'program {name}')
            lines.extend(f'  file {path}' for path in files)
        manifest = self.write('manifest.txt', '\n'.join(lines) + '\n')
        output = os.path.join(self.root, 'links.txt')
        result = subprocess.run([sys.executable, LAYERS, manifest, output], capture_output=True, text=True)
        links = open(output).read() if result.returncode == 0 else ''
        return result.returncode, result.stderr, links

    def two_layers(self, lower_text='', upper_text=''):
        lower = [self.write('ZeShared/low/ZLow.h', lower_text)]
        upper = [self.write('ZeShared/high/ZHigh.h', '#include "low/ZLow.h"\n' + upper_text)]
        return lower, upper

    def test_an_include_downwards_passes(self):
        lower, upper = self.two_layers()
        status, errors, _ = self.run_layers({'low': {'file': lower}, 'high': {'file': upper, 'link': ['low']}})
        self.assertEqual(status, 0, errors)

    def test_an_include_upwards_fails(self):
        lower, upper = self.two_layers(lower_text='#include "high/ZHigh.h"\n')
        status, errors, _ = self.run_layers({'low': {'file': lower}, 'high': {'file': upper, 'link': ['low']}})
        self.assertNotEqual(status, 0)
        self.assertIn('ZeShared/low/ZLow.h includes ZeShared/high/ZHigh.h of high, which low does not link', errors)

    def test_a_cycle_of_links_fails(self):
        lower, upper = self.two_layers()
        status, errors, _ = self.run_layers({'low': {'file': lower, 'link': ['high']},
                                             'high': {'file': upper, 'link': ['low']}})
        self.assertNotEqual(status, 0)
        self.assertIn('cycle', errors)

    def test_the_shared_library_never_includes_the_application(self):
        app = [self.write('app/area/CYThing.h')]
        low = [self.write('ZeShared/low/ZLow.h', '#include "app/area/CYThing.h"\n')]
        status, errors, _ = self.run_layers({'low': {'file': low, 'link': ['app_area']}, 'app_area': {'file': app}})
        self.assertNotEqual(status, 0)
        self.assertIn('low links the application library app_area', errors)
        self.assertIn('includes app/area/CYThing.h of the application', errors)

    def test_a_shared_folder_holds_one_library(self):
        for folder, fault in (('ZeShared/low', 'ZeShared/low holds extra, low'), ('app/area', None)):
            with self.subTest(folder=folder):
                low = [self.write(f'{folder}/ZLow.h')]
                extra = [self.write(f'{folder}/ZLowExtra.h', f'#include "{folder}/ZLow.h"\n')]
                status, errors, _ = self.run_layers({'low': {'file': low}, 'extra': {'file': extra, 'link': ['low']}})
                shutil.rmtree(os.path.join(self.root, folder))
                if fault:
                    self.assertNotEqual(status, 0)
                    self.assertIn(fault, errors)
                else:
                    self.assertEqual(status, 0, errors)

    def test_a_library_over_two_folders_fails(self):
        lower, upper = self.two_layers()
        status, errors, _ = self.run_layers({'low': {'file': lower + upper}})
        self.assertNotEqual(status, 0)
        self.assertIn('low has files in ZeShared/high, ZeShared/low', errors)

    def test_a_cycle_of_folders_fails(self):
        # The libraries link one way (first <- second <- third), but the first
        # and third share a folder, which the second's then both links and is
        # linked by.
        first = [self.write('app/one/CYFirst.h')]
        second = [self.write('app/two/CYSecond.h', '#include "app/one/CYFirst.h"\n')]
        third = [self.write('app/one/CYThird.h', '#include "app/two/CYSecond.h"\n')]
        status, errors, _ = self.run_layers({'first': {'file': first}, 'second': {'file': second, 'link': ['first']},
                                             'third': {'file': third, 'link': ['second']}})
        self.assertNotEqual(status, 0)
        self.assertIn('the folders link in a cycle: app/one -> app/two -> app/one', errors)
        self.assertNotIn('the libraries link in a cycle', errors)

    def test_a_file_of_no_library_fails(self):
        lower, _ = self.two_layers()
        status, errors, _ = self.run_layers({'low': {'file': lower}})
        self.assertNotEqual(status, 0)
        self.assertIn('ZeShared/high/ZHigh.h belongs to no library', errors)

    def test_an_unnamed_implementation_fails(self):
        abstract = [self.write('ZeShared/low/ZThing.h', 'class ZThing {\n};\n')]
        implementation = [self.write('platform/Kit/ZThingLinux.cpp', '#include "low/ZThing.h"\n'
                                     'ZClassRegistration<ZThingLinux> s_registration(ZThing::kClassName);\n')]
        libraries = {'low': {'file': abstract}, 'kit': {'file': implementation, 'link': ['low']}}
        status, errors, _ = self.run_layers(libraries)
        self.assertNotEqual(status, 0)
        self.assertIn('registers an implementation of ZThing', errors)
        libraries['kit']['implements'] = ['low/ZThing.h']
        status, errors, _ = self.run_layers(libraries)
        self.assertEqual(status, 0, errors)

    def test_a_program_links_what_it_includes_and_what_that_needs(self):
        abstract = [self.write('ZeShared/low/ZThing.h', 'class ZThing {\n};\n')]
        upper = [self.write('ZeShared/high/ZHigh.h', '#include "low/ZThing.h"\n')]
        kit = [self.write('platform/Kit/ZThingLinux.cpp', '#include "low/ZThing.h"\n')]
        strings = [self.write('platform/Strings/ZStrings.cpp', '#include "low/ZThing.h"\n')]
        other = [self.write('ZeShared/other/ZOther.h')]
        self.write('tests/high/Helper.h', '#include "high/ZHigh.h"\n')
        test = self.write('tests/high/HighTest.cpp', '#include "tests/high/Helper.h"\n')
        status, errors, links = self.run_layers(
            {'low': {'file': abstract, 'runtime': ['strings']}, 'high': {'file': upper, 'link': ['low']},
             'kit': {'file': kit, 'link': ['low'], 'implements': ['low/ZThing.h']},
             'strings': {'file': strings, 'link': ['low']}, 'other': {'file': other}},
            {'high_tests': [test]})
        self.assertEqual(status, 0, errors)
        self.assertEqual(links.split(), ['high_tests', 'high', 'kit', 'low', 'strings'])

    def test_the_sessions_never_include_the_viewer_scene(self):
        scene = [self.write('app/viewer-scene/CYGLThing.h')]
        screen = [self.write('app/screen/CYPThing.h')]
        relay = [self.write('app/relay/CYRelay.h', '#include "app/viewer-scene/CYGLThing.h"\n')]
        for folder, text in (('app/vnc/RFBThing.cpp', '#include "app/viewer-scene/CYGLThing.h"\n'),
                             ('app/connection/CYThing.cpp', '#include "app/relay/CYRelay.h"\n')):
            with self.subTest(folder=folder):
                session = [self.write(folder, '#include "app/screen/CYPThing.h"\n' + text)]
                libraries = {'scene': {'file': scene}, 'screen': {'file': screen},
                             'relay': {'file': relay, 'link': ['scene']},
                             'session': {'file': session, 'link': ['screen', 'scene', 'relay']}}
                status, errors, _ = self.run_layers(libraries)
                self.assertNotEqual(status, 0)
                self.assertIn(f'{folder} includes app/viewer-scene/CYGLThing.h: '
                              f'{os.path.dirname(folder)} never includes app/viewer-scene', errors)
                self.write(folder, '#include "app/screen/CYPThing.h"\n')
                status, errors, _ = self.run_layers(libraries)
                self.assertEqual(status, 0, errors)
                os.remove(session[0])

    def test_a_registered_contract_brings_no_implementation_with_it(self):
        contract = [self.write('app/screen/MCYPThing.h', 'class MCYPThing {\n};\n')]
        own = self.write('app/viewer-scene/CYGLThing.h', '#include "app/screen/MCYPThing.h"\n')
        scene = [own, self.write('app/viewer-scene/CYGLThing.cpp', '#include "app/viewer-scene/CYGLThing.h"\n'
                                 'ZClassRegistration<CYGLThing> s_registration(MCYPThing::kClassName, 1);\n')]
        session = self.write('tests/session/SessionTest.cpp', '#include "app/screen/MCYPThing.h"\n')
        viewer = self.write('tests/viewer/ViewerTest.cpp', '#include "app/viewer-scene/CYGLThing.h"\n')
        libraries = {'screen': {'file': contract}, 'scene': {'file': scene, 'link': ['screen']}}
        programs = {'session_tests': [session], 'viewer_tests': [viewer]}
        status, errors, _ = self.run_layers(libraries, programs)
        self.assertNotEqual(status, 0)
        self.assertIn('registers an implementation of MCYPThing', errors)
        libraries['scene']['registers'] = ['app/screen/MCYPThing.h']
        status, errors, links = self.run_layers(libraries, programs)
        self.assertEqual(status, 0, errors)
        self.assertEqual(links.splitlines(), ['session_tests screen', 'viewer_tests scene screen'])


if __name__ == '__main__':
    unittest.main()
