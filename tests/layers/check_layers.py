#!/usr/bin/env python3
"""Holds the layer order written in docs/design.md.

usage: check_layers.py SOURCE_ROOT

Reads the order from the block between <!-- layers --> and <!-- /layers --> of docs/design.md (top
down, one folder a line; indented lines are subfolders of the layer above them, or, when their text
begins with "part of", parts of the layer itself: folders its files are sorted into, which the layer's
files reach freely and which are no layers of their own), then every project
#include of every source file and every target_link_libraries of every CMakeLists.txt. Prints one line
for each include or link that points upward, each circle between folders, each FLTK header outside
platform/backend/fltk/, each X11 header outside it and lock/, each piece of test code taken from
outside tests/support/ by a benchmark or fuzzer, each source file of a layer with parts that lies in
none of them, and each name a header of the platform's own (its backends aside) declares that no code
outside tests/ uses, but for the header's own source file. The block between <!-- links --> and
<!-- /links --> names, for each layer it lists, the layers below it that the layer's targets may link
("any" for every one below); a link to any other is reported too. Exit status 1 when it printed
anything, 0 otherwise.
"""

import collections
import os
import re
import sys

sys.dont_write_bytecode = True  # the check runs inside the source tree
from declared_names import declared_names, identifiers

SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp')
BESIDE = ('tests', 'bench', 'fuzz')
SUPPORT = 'tests/support'
GUI_FOLDER = 'platform/backend/fltk'
GUI_HEADER = re.compile(r'^(FL|X11)/')
LOCK_FOLDER = 'lock'  # plain Xlib, no toolkit
X11_HEADER = re.compile(r'^X11/')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
LAYER_HEADERS = re.compile(r'klvr_layer_headers\(\s*([\w.-]+)\s+([\w/.-]+)\s*\)')
TARGET = re.compile(r'add_(?:library|executable)\(\s*([\w.-]+)')
LINKS = re.compile(r'target_link_libraries\(\s*([\w.-]+)([^)]*)\)', re.S)
# The unused-name rule covers the platform's own headers; the test hooks are meant for tests alone.
NAMED_LAYER = 'platform'
TEST_HOOKS = 'platform/runtime/test_hooks.h'
WHOLE_ROOT = re.compile(r'target_include_directories\([^)]*\$\{CMAKE_SOURCE_DIR\}\s*\)', re.S)


def read_order(root):
    text = open(os.path.join(root, 'docs', 'design.md'), encoding='utf-8').read()
    match = re.search(r'<!-- layers -->\s*```\n(.*?)```\s*<!-- /layers -->', text, re.S)
    if not match:
        sys.exit('docs/design.md: no layer block between <!-- layers --> and <!-- /layers -->')
    layers, subfolders, parts = [], [], []
    for line in match.group(1).splitlines():
        if not line.strip():
            continue
        name, _, text = line.strip().partition(' ')
        name = name.rstrip('/')
        if not line[0].isspace():
            layers.append(name)
        elif text.strip().startswith('part of'):
            parts.append(name)
        else:
            subfolders.append(name)
    layers.reverse()  # bottom up
    return {name: rank for rank, name in enumerate(layers)}, subfolders, parts


def read_allowed_links(root):
    """Layer -> the set of layers its targets may link, or None for any below; only the layers listed."""
    text = open(os.path.join(root, 'docs', 'design.md'), encoding='utf-8').read()
    match = re.search(r'<!-- links -->\s*```\n(.*?)```\s*<!-- /links -->', text, re.S)
    if not match:
        sys.exit('docs/design.md: no block of allowed links between <!-- links --> and <!-- /links -->')
    allowed = {}
    for line in match.group(1).splitlines():
        words = [w.rstrip('/,') for w in line.split()]
        if words:
            allowed[words[0]] = None if words[1:] == ['any'] else set(words[1:])
    return allowed


class Tree:
    def __init__(self, root):
        self.root = root
        self.rank, self.subfolders, self.parts = read_order(root)
        self.allowed = read_allowed_links(root)
        self.problems = []

    def folder_of(self, relpath):
        """The folder a path belongs to: a layer (its parts included), a layer's listed subfolder, or a
        place beside them."""
        parts = relpath.split('/')
        for sub in sorted(self.subfolders, key=len, reverse=True):
            if relpath == sub or relpath.startswith(sub + '/'):
                return sub
        if parts[0] == 'tests' and len(parts) > 2:
            return 'tests/' + parts[1]
        return parts[0]

    def layer_of(self, folder):
        top = folder.split('/')[0]
        return top if top in self.rank else None

    def check_parts(self, relpath, folder):
        """A layer sorted into parts keeps every file of its own in one of them."""
        if folder not in self.rank or not any(p.split('/')[0] == folder for p in self.parts):
            return
        if not any(relpath.startswith(p + '/') for p in self.parts):
            self.report(relpath, f'lies in none of the parts of {folder}/ ('
                        + ', '.join(p + '/' for p in self.parts if p.split('/')[0] == folder) + ')')

    def report(self, where, what):
        self.problems.append(f'{where}: {what}')

    def sources(self):
        for top in sorted(os.listdir(self.root)):
            base = os.path.join(self.root, top)
            if top.startswith(('.', 'build')) or not os.path.isdir(base):
                continue
            for folder, dirs, files in os.walk(base):
                dirs[:] = sorted(d for d in dirs if not d.startswith('.'))
                for name in sorted(files):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, self.root).replace(os.sep, '/'), path

    def resolve(self, relpath, kind, target):
        """The project path an include names, or None for a system header."""
        if kind == '"':
            beside = os.path.normpath(os.path.join(os.path.dirname(relpath), target)).replace(os.sep, '/')
            if os.path.exists(os.path.join(self.root, beside)):
                return beside
        top = target.split('/')[0]
        if top in self.rank or top in BESIDE:
            return target
        return None

    def check_include(self, relpath, source, target, edges):
        here, there = self.folder_of(relpath), self.folder_of(target)
        if here == there:
            return
        edges.setdefault(here, set()).add(there)
        mine, theirs = self.layer_of(here), self.layer_of(there)
        if mine is not None:
            if theirs is None:
                self.report(relpath, f'includes "{source}" from {there}/, which is not a layer')
            elif self.rank[theirs] > self.rank[mine]:
                self.report(relpath, f'includes "{source}": {theirs}/ is above {mine}/ (upward include)')
            elif theirs == mine and there in self.subfolders:
                self.report(relpath, f'includes "{source}": {mine}/ reaches into its own subfolder {there}/')
            return
        if theirs is not None:
            return  # tests, benchmarks and fuzzers use every layer
        if there == SUPPORT:
            return
        if here.startswith('tests/') and here != SUPPORT:
            self.report(relpath, f'includes "{source}" from another test folder; shared test code goes in {SUPPORT}/')
        else:
            self.report(relpath, f'includes "{source}": {here}/ takes test code from {SUPPORT}/ only')

    def check_sources(self):
        edges = {}
        for part in self.parts:
            if part.split('/')[0] not in self.rank:
                self.report('docs/design.md', f'part {part}/ belongs to no layer')
            elif not os.path.isdir(os.path.join(self.root, part)):
                self.report('docs/design.md', f'part {part}/ does not exist')
        for relpath, path in self.sources():
            if not relpath.endswith(SOURCE_SUFFIXES):
                continue
            folder = self.folder_of(relpath)
            if self.layer_of(folder) is None and folder.split('/')[0] not in BESIDE:
                self.report(relpath, f'{folder}/ is not in the layer order of docs/design.md')
                continue
            self.check_parts(relpath, folder)
            text = open(path, encoding='utf-8', errors='replace').read()
            for kind, source in INCLUDE.findall(text):
                lock_x11 = folder == LOCK_FOLDER and X11_HEADER.match(source)
                if kind == '<' and GUI_HEADER.match(source) and folder != GUI_FOLDER and not lock_x11:
                    self.report(relpath, f'includes <{source}>: FLTK headers belong in {GUI_FOLDER}/ only, '
                                f'X11 headers there and in {LOCK_FOLDER}/')
                target = self.resolve(relpath, kind, source)
                if target is not None:
                    self.check_include(relpath, source, target, edges)
        self.check_circles(edges)

    def check_circles(self, edges):
        state, stack, seen = {}, [], set()

        def visit(node):
            state[node] = 'open'
            stack.append(node)
            for nxt in sorted(edges.get(node, ())):
                if state.get(nxt) == 'open':
                    circle = stack[stack.index(nxt):] + [nxt]
                    key = frozenset(circle)
                    if key not in seen:
                        seen.add(key)
                        self.report('includes', 'circle between folders: ' + ' -> '.join(circle))
                elif nxt not in state:
                    visit(nxt)
            stack.pop()
            state[node] = 'done'

        for node in sorted(edges):
            if node not in state:
                visit(node)

    def check_links(self):
        lists = [(rel, path) for rel, path in self.sources() if os.path.basename(rel) == 'CMakeLists.txt']
        texts = {rel: open(path, encoding='utf-8').read() for rel, path in lists}
        owner = {}
        for rel, text in texts.items():
            for target in TARGET.findall(text):
                owner[target] = self.folder_of(os.path.dirname(rel) or '.')
            for target, folder in LAYER_HEADERS.findall(text):
                owner[target] = self.folder_of(folder)
        for rel, text in texts.items():
            if WHOLE_ROOT.search(text):
                self.report(rel, 'exports the whole source root as an include folder')
            for target, items in LINKS.findall(text):
                if target not in owner:
                    continue
                mine = self.layer_of(owner[target])
                if mine is None:
                    continue
                for item in items.split():
                    if item not in owner:
                        continue
                    theirs = self.layer_of(owner[item])
                    if theirs is None:
                        self.report(rel, f'{target} links {item}, which is not a layer')
                    elif self.rank[theirs] > self.rank[mine]:
                        self.report(rel, f'{target} links {item}: {theirs}/ is above {mine}/ (upward link)')
                    elif theirs != mine and self.allowed.get(mine) is not None and theirs not in self.allowed[mine]:
                        self.report(rel, f'{target} links {item}: {mine}/ may not link {theirs}/ (links of docs/design.md)')

    def check_unused_names(self):
        """A platform header declares only what is called: a name it declares (a public one: private
        and protected members, overrides, constructors and the fields of plain structs are left out)
        must be used by code outside tests/ other than the header's own source file, or by the header
        itself beyond its declaration. The test-hooks header, and any name it declares, are exempt."""
        used = {}
        headers = []
        for relpath, path in self.sources():
            if not relpath.endswith(SOURCE_SUFFIXES):
                continue
            text = open(path, encoding='utf-8', errors='replace').read()
            used[relpath] = collections.Counter(identifiers(text))
            if relpath.startswith(NAMED_LAYER + '/') and relpath.endswith('.h') \
                    and self.folder_of(relpath) == NAMED_LAYER:
                headers.append((relpath, text))
        hooks = set()
        if os.path.exists(os.path.join(self.root, TEST_HOOKS)):
            hooks = set(declared_names(open(os.path.join(self.root, TEST_HOOKS), encoding='utf-8').read()))
        users = collections.defaultdict(set)
        for relpath, counts in used.items():
            if relpath.split('/')[0] != 'tests':
                for name in counts:
                    users[name].add(relpath)
        for relpath, text in headers:
            if relpath == TEST_HOOKS:
                continue
            own = os.path.splitext(relpath)[0] + '.cpp'
            declared = collections.Counter(declared_names(text))
            for name in sorted(declared):
                if name in hooks or users[name] - {relpath, own}:
                    continue
                if used[relpath][name] > declared[name]:
                    continue  # the header itself uses it
                self.report(relpath, f'declares {name}, which no code outside tests/ and {own} uses')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tree = Tree(os.path.abspath(sys.argv[1]))
    tree.check_sources()
    tree.check_links()
    tree.check_unused_names()
    for line in tree.problems:
        print(line)
    if tree.problems:
        print(f'{len(tree.problems)} layer problem(s); the order is in docs/design.md')
        return 1
    print('layers hold: ' + ' < '.join(sorted(tree.rank, key=tree.rank.get)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
