#!/usr/bin/env python3
"""Checks the layering of the libraries and works out what each program links.

Reads the manifest CMake writes (cmake/Calyra.cmake): every library with its
files, the libraries it links, those it needs at run time without including
them, and the headers of other libraries it implements; every program with its
sources, and whether it links every library (the application). Fails, naming each fault, when
  - a library's file includes a header of a library it does not link,
    directly or through the libraries it links;
  - the libraries' links form a cycle, or the folders' do (a folder links
    another when one of its libraries links one of the other's);
  - a library's files lie in more than one folder, or a folder of ZeShared/
    holds more than one library;
  - anything under ZeShared/ or platform/ links or includes app/;
  - a source or header of ZeShared/, platform/ or app/ belongs to no library,
    or to two;
  - a library registers an implementation of another library's class without
    naming that class's header among what it implements or registers;
  - a file of a folder in NEVERS includes, directly or through other headers,
    a header of the folder it must never reach, whatever its library links.
Otherwise writes one line per program: its name and the libraries it links,
namely those whose headers its sources include (directly or through other
headers), what those link and need at run time, and the implementations of
those headers (not of the headers they only register).

Usage: layers.py <manifest> <program links output>
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
REGISTRATION = re.compile(r'ZClassRegistration<\w+>\s+\w+\(\s*(\w+)::kClassName')
CLASS = re.compile(r'^\s*class\s+(\w+)\b[^;]*$', re.M)
LAYERED = ('ZeShared/', 'platform/', 'app/')
# Folders that never include another folder's headers. The sessions and their
# framework see the remote screen through app/screen only, so none of them
# carries the graphics engine or the software Metal device.
NEVERS = (('app/vnc/', 'app/viewer-scene/'), ('app/connection/', 'app/viewer-scene/'))


def read_manifest(path):
    root, libraries, programs, current = None, {}, {}, None
    for line in open(path):
        words = line.split(None, 1)
        if not words:
            continue
        key, value = words[0], words[1].strip() if len(words) > 1 else ''
        if key == 'root':
            root = value
        elif key == 'library':
            current = libraries[value] = {'file': [], 'link': [], 'runtime': [], 'implements': [], 'registers': []}
        elif key == 'program':
            current = programs[value] = {'file': [], 'whole': []}
        else:
            current[key].append(value)
    return root, libraries, programs


class Tree:
    def __init__(self, root):
        self.root = root
        self.cache = {}

    def includes(self, path):
        if path not in self.cache:
            try:
                text = open(path, errors='replace').read()
            except OSError:
                text = ''
            found = []
            for name in INCLUDE.findall(text):
                for base in (os.path.dirname(path), self.root, os.path.join(self.root, 'ZeShared')):
                    candidate = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        found.append(candidate)
                        break
            self.cache[path] = found
        return self.cache[path]

    def reached(self, paths):
        """The files and every file they include, through every header."""
        return closure(paths, self.includes)

    def rel(self, path):
        return os.path.relpath(path, self.root)


def closure(start, edges):
    """What the start reaches: edges maps an item to those it leads to, or
    is a function giving them."""
    follow = edges if callable(edges) else lambda item: edges.get(item, ())
    seen, stack = set(), list(start)
    while stack:
        item = stack.pop()
        if item not in seen:
            seen.add(item)
            stack.extend(follow(item))
    return seen


def find_cycle(edges):
    state, path = {}, []

    def visit(name):
        state[name] = 'open'
        path.append(name)
        for other in edges.get(name, ()):
            if state.get(other) == 'open':
                return path[path.index(other):] + [other]
            if other not in state:
                cycle = visit(other)
                if cycle:
                    return cycle
        state[name] = 'done'
        path.pop()
        return None

    for name in sorted(edges):
        if name not in state:
            cycle = visit(name)
            if cycle:
                return cycle
    return None


def folder_faults(tree, libraries):
    """A folder of the shared code is one library, which its include prefix
    names; elsewhere a folder may hold several, but no library spreads over
    folders and the folders link in no cycle."""
    faults, folders, holders = [], {}, {}
    for name, library in libraries.items():
        folders[name] = sorted({tree.rel(os.path.dirname(path)) for path in library['file']})
        if len(folders[name]) > 1:
            faults.append(f'{name} has files in {", ".join(folders[name])}')
        for folder in folders[name]:
            holders.setdefault(folder, []).append(name)
    for folder, names in sorted(holders.items()):
        if folder.startswith('ZeShared/') and len(names) > 1:
            faults.append(f'{folder} holds {", ".join(sorted(names))}: each library of ZeShared/ '
                          'has a folder of its own')
    edges = {}
    for name, library in libraries.items():
        for folder in folders[name]:
            linked = {other for lib in library['link'] for other in folders.get(lib, ())}
            edges.setdefault(folder, set()).update(linked - {folder})
    cycle = find_cycle({folder: sorted(linked) for folder, linked in edges.items()})
    if cycle:
        faults.append('the folders link in a cycle: ' + ' -> '.join(cycle))
    return faults


def main(manifest, output):
    root, libraries, programs = read_manifest(manifest)
    tree = Tree(root)
    faults = []

    owner = {}
    program_files = {path for program in programs.values() for path in program['file']}
    for name, library in libraries.items():
        for path in library['file']:
            if path in owner:
                faults.append(f'{tree.rel(path)} belongs to both {owner[path]} and {name}')
            owner[path] = name
    for top in LAYERED:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for file in names:
                path = os.path.join(folder, file)
                if file.endswith(('.cpp', '.h')) and path not in owner and path not in program_files:
                    faults.append(f'{tree.rel(path)} belongs to no library')

    links = {name: library['link'] for name, library in libraries.items()}
    cycle = find_cycle(links)
    if cycle:
        faults.append('the libraries link in a cycle: ' + ' -> '.join(cycle))
    faults.extend(folder_faults(tree, libraries))

    def is_app(name):
        return any(tree.rel(path).startswith('app/') for path in libraries[name]['file'])

    for name, library in sorted(libraries.items()):
        reachable = closure([name], links)
        lower = not is_app(name)
        for other in reachable - {name}:
            if lower and is_app(other):
                faults.append(f'{name} links the application library {other}')
        for path in library['file']:
            for header in tree.includes(path):
                target = owner.get(header)
                if lower and tree.rel(header).startswith('app/'):
                    faults.append(f'{tree.rel(path)} includes {tree.rel(header)} of the application')
                elif target and target not in reachable:
                    faults.append(f'{tree.rel(path)} includes {tree.rel(header)} of {target}, '
                                  f'which {name} does not link')

    for path in owner:
        folder = tree.rel(path)
        for lower, never in NEVERS:
            if folder.startswith(lower):
                for header in sorted(tree.reached([path])):
                    if tree.rel(header).startswith(never):
                        faults.append(f'{folder} includes {tree.rel(header)}: {lower.rstrip("/")} never '
                                      f'includes {never.rstrip("/")}')

    # Where each class is declared, to check what the registrations implement.
    declared = {}
    for path, name in owner.items():
        if path.endswith('.h'):
            for cls in CLASS.findall(open(path, errors='replace').read()):
                declared.setdefault(cls, path)
    implemented, registered = {}, {}
    for name, library in libraries.items():
        for kind, table in (('implements', implemented), ('registers', registered)):
            for header in library[kind]:
                path = os.path.join(root, 'ZeShared', header)
                if not os.path.isfile(path):
                    path = os.path.join(root, header)
                if owner.get(path) is None:
                    faults.append(f'{name} {kind} {header}, which no library holds')
                    continue
                table.setdefault(path, set()).add(name)
        for path in library['file']:
            for cls in REGISTRATION.findall(open(path, errors='replace').read()):
                header = declared.get(cls)
                named = implemented.get(header, set()) | registered.get(header, set())
                if header and owner[header] != name and name not in named:
                    faults.append(f'{tree.rel(path)} registers an implementation of {cls} '
                                  f'({tree.rel(header)}) that {name} does not declare it implements')

    if faults:
        for fault in sorted(set(faults)):
            print('layering:', fault, file=sys.stderr)
        return 1

    runtime = {name: library['runtime'] for name, library in libraries.items()}
    lines = []
    for program, entry in sorted(programs.items()):
        if entry['whole']:
            continue
        # Everything the program's translation units see, through every header.
        seen = tree.reached(p for p in entry['file'] if p.endswith(('.cpp', '.h', '.c')))
        headers = {h for h in seen if h.endswith('.h')}
        wanted = {owner[h] for h in headers if h in owner}
        while True:
            grown = closure(wanted, {n: links[n] + runtime[n] for n in libraries})
            for header in headers:
                grown |= implemented.get(header, set())
            if grown == wanted:
                break
            wanted = grown
        lines.append(' '.join([program] + sorted(wanted)))
    with open(output, 'w') as out:
        out.write('\n'.join(lines) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
