#!/usr/bin/env python3
"""The layer check passes on the tree as it is and fails on each fault planted in a scratch copy.

usage: test_check_layers.py SOURCE_ROOT
"""

import os
import shutil
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layers.py')

# name: (file to append to, text appended, what the check must say); a plant over several files gives
# a list of (file, text) pairs in place of the first two.
PLANTS = {
    'upward include': ('settings/settings.cpp', '#include "engine/world.h"\n', 'upward include'),
    'circle': ('geometry/edges.cpp', '#include "engine/world.h"\n', 'circle between folders'),
    'FLTK outside its backend': ('imagelib/tylo.cpp', '#include <FL/Fl.H>\n', 'FLTK headers belong'),
    'X11 in the shell': ('shell/things.cpp', '#include <X11/Xlib.h>\n', 'X11 headers there and in lock/'),
    'FLTK in the lock': ('lock/cover_keeper.cpp', '#include <FL/Fl.H>\n', 'FLTK headers belong'),
    'platform reaching its backend': ('platform/runtime/memory.cpp', '#include "platform/backend/headless/headless.h"\n',
                                      'reaches into its own subfolder'),
    'benchmark taking test code': ('bench/raster/bench_raster.cpp', '#include "tests/geometry/helpers.h"\n',
                                   'takes test code from tests/support/ only'),
    'test folders sharing code': ('tests/engine/world_test.cpp', '#include "tests/geometry/helpers.h"\n',
                                  'another test folder'),
    'upward link': ('settings/CMakeLists.txt', 'target_link_libraries(klvr_settings PRIVATE klvr_engine)\n',
                    'upward link'),
    'geometry linking the settings': ('geometry/CMakeLists.txt',
                                      'target_link_libraries(klvr_geometry PRIVATE klvr_settings)\n',
                                      'may not link settings/'),
    'geometry linking the image library': ('geometry/CMakeLists.txt',
                                           'target_link_libraries(klvr_geometry PRIVATE tylo)\n',
                                           'may not link imagelib/'),
    'whole source root exported': ('photo/CMakeLists.txt',
                                   'target_include_directories(klvr_photo PUBLIC ${CMAKE_SOURCE_DIR})\n',
                                   'whole source root'),
    'platform file outside its parts': ('platform/stray.cpp', '#include "platform/ui/framework.h"\n',
                                        'lies in none of the parts of platform/'),
    'platform folder that is no part': ('platform/extra/extra.h', '#pragma once\n',
                                        'lies in none of the parts of platform/'),
    'platform name nobody uses': ('platform/ui/framework.h', 'inline constexpr UINT WM_PAINT = 0x000F;\n',
                                  'declares WM_PAINT, which no code'),
    'platform name only its own file uses': ('platform/runtime/secure_memory.h',
                                             'void SecureZero(void* data, size_t size);\n',
                                             'declares SecureZero, which no code'),
    'platform member nobody calls': ('platform/ui/controls.h',
                                     'class TStrayControl : public TControl {\npublic:\n    void Uncheck();\n};\n',
                                     'declares Uncheck, which no code'),
    'platform name only a test uses': ([('platform/runtime/system.h', 'int StrayTicks();\n'),
                                        ('tests/platform/palette_test.cpp', 'int Touch() { return StrayTicks(); }\n')],
                                       'declares StrayTicks, which no code'),
    'folder outside the order': ('extras/extra.cpp', '#include "engine/world.h"\n', 'not in the layer order'),
}


def copy_tree(root, into):
    ignore = shutil.ignore_patterns('.git', 'build*', '__pycache__')
    for name in os.listdir(root):
        source = os.path.join(root, name)
        if name.startswith(('.', 'build')):
            continue
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(into, name), ignore=ignore, symlinks=True)
        else:
            shutil.copy2(source, into)


def check(tree):
    run = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    root = os.path.abspath(sys.argv[1])
    failures = 0
    status, output = check(root)
    if status != 0:
        print('the tree itself fails the check:\n' + output)
        failures += 1
    with tempfile.TemporaryDirectory(prefix='klvr-layers-') as scratch:
        clean = os.path.join(scratch, 'clean')
        copy_tree(root, clean)
        for name, plant in PLANTS.items():
            files, expected = ([plant[:2]] if isinstance(plant[0], str) else plant[0]), plant[-1]
            tree = os.path.join(scratch, name.replace(' ', '-'))
            shutil.copytree(clean, tree, symlinks=True)
            for path, text in files:
                target = os.path.join(tree, path)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, 'a', encoding='utf-8') as f:
                    f.write(text)
            status, output = check(tree)
            if status != 1 or expected not in output:
                print(f'{name}: expected status 1 and "{expected}", got {status}:\n{output}')
                failures += 1
            else:
                print(f'{name}: refused as expected')
    print(f'{len(PLANTS) + 1 - failures} passed, {failures} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
