#!/usr/bin/env python3
"""Renders a table of scenes with klvr-render and with the reference renderer and compares the
surfaces byte for byte.

usage: test_reference.py PATH/TO/klvr-render [SCENE-NAME-SUBSTRING...]
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render  # noqa: E402

PI = 3.14159265358979


def _pattern_a(x, y):
    return (x * 3 + y * 17 + (x * y) // 5) % 236


def _pattern_b(x, y):
    return ((x // 4 + y // 4) % 2) * 100 + (x * 7 + y * 3) % 100


def _pattern_c(x, y):
    return (x ^ (y * 5)) % 236


# name: (width, height, pattern); widths are multiples of 4
TEXTURES = {
    'TEXA.BMP': (64, 48, _pattern_a),
    'TEXB.BMP': (32, 32, _pattern_b),
    'TEXC.BMP': (100, 60, _pattern_c),
    'TEXD.BMP': (8, 12, _pattern_a),
    'TEXE.BMP': (128, 16, _pattern_c),
    'TEXW.BMP': (8192, 8, _pattern_c),  # u/W x 2^18 exceeds 32 bits close to the near plane
}

# Settings of a scene: Type, Solid, Stats, Size, Aspect, Attributes (Wrap Mirror), Color, FileName.
BASE = {'type': 1, 'solid': 0, 'stats': (10, 10), 'size': 0, 'aspect': 0, 'attrs': (1, 1), 'color': 0,
        'file': 'TEXA.BMP'}


def S(**kw):
    d = dict(BASE)
    d.update(kw)
    return d


def C(x=0.0, y=0.0, z=485.0, a0=0.0, a1=0.0, a2=0.0, mode=0):
    return (x, y, z, a0, a1, a2, mode)


# (name, settings, camera)
SCENES = [
    # Flat
    ('flat_tex_front', S(type=0), C()),
    ('flat_solid_front', S(type=0, solid=1, color=3), C()),
    ('flat_tex_size8_turned', S(type=0, size=8, file='TEXC.BMP'), C(a0=0.35, a1=-0.25, a2=0.2)),
    ('flat_tex_size15_tilted', S(type=0, size=15, file='TEXB.BMP'), C(z=600, a0=-0.6, a1=0.4, a2=0.9)),
    ('flat_tex_behind_yaw', S(type=0), C(a2=PI)),
    ('flat_tex_behind_roll_pitch', S(type=0, file='TEXD.BMP'), C(a0=2.5, a1=0.4, a2=0.3)),
    ('flat_solid_behind', S(type=0, solid=1), C(a2=3.0, a1=0.2)),
    ('flat_tex_edge_on', S(type=0), C(a2=PI / 2)),
    ('flat_tex_near_plane_cut', S(type=0, size=8), C(z=40, a1=1.0, a2=0.3)),
    ('flat_tex_near_plane_cut_behind', S(type=0), C(z=30, a1=0.9, a2=PI - 0.4)),
    ('flat_tex_very_close', S(type=0, file='TEXC.BMP'), C(x=3.0, y=-2.0, z=2.0, a0=0.05)),
    ('flat_tex_close_to_near', S(type=0), C(z=1.3, a2=0.1)),
    ('flat_tex_behind_near_plane', S(type=0), C(z=1.0)),
    ('flat_tex_clip_left', S(type=0), C(x=-120.0)),
    ('flat_tex_clip_right', S(type=0), C(x=150.0, a0=0.2)),
    ('flat_tex_clip_top', S(type=0), C(y=130.0)),
    ('flat_tex_clip_bottom', S(type=0, size=8), C(y=-170.0, a2=0.25)),
    ('flat_tex_clip_corner', S(type=0), C(x=150.0, y=-150.0, a0=0.7)),
    ('flat_tex_far_cut', S(type=0), C(z=1000000.0, a1=1.0)),
    ('flat_tex_eye_front', S(type=0), C(0.0, -485.0, 0.0, mode=1)),
    ('flat_tex_eye_turned', S(type=0, size=8, file='TEXE.BMP'), C(20.0, -300.0, 10.0, 0.1, -0.2, 0.15, 1)),
    ('flat_tex_eye_behind', S(type=0), C(30.0, 400.0, 0.0, a2=PI, mode=1)),
    # Cube
    ('cube_tex_front', S(), C()),
    ('cube_solid_turned', S(solid=1, size=8, color=5), C(a0=0.5, a1=0.6, a2=0.7)),
    ('cube_tex_turned_size8', S(size=8), C(a0=0.5, a1=0.6, a2=0.7)),
    ('cube_tex_turned_size15', S(size=15, file='TEXB.BMP'), C(z=520, a0=-0.3, a1=2.0, a2=1.1)),
    ('cube_tex_turned_b', S(file='TEXC.BMP'), C(a0=1.0, a1=-0.7, a2=2.5)),
    ('cube_tex_turned_c', S(file='TEXD.BMP'), C(a0=-2.2, a1=0.3, a2=-0.8)),
    ('cube_tex_near_cut', S(size=8), C(z=130.0, a2=0.6)),
    ('cube_tex_near_cut_tilted', S(file='TEXC.BMP'), C(z=128.0, a0=0.1, a1=0.15, a2=0.62)),
    ('cube_tex_front_face_behind_near', S(), C(z=101.0)),
    ('cube_tex_inside', S(), C(z=0.0, a1=0.3)),
    ('cube_tex_clip_left_right', S(), C(x=-180.0, a0=0.3, a2=0.6)),
    ('cube_tex_clip_top_bottom', S(file='TEXE.BMP'), C(y=190.0, z=400.0, a1=0.5, a2=0.2)),
    ('cube_tex_fills_view', S(size=8), C(z=180.0, a0=0.1, a1=0.2, a2=0.15)),
    ('cube_tex_eye_front', S(), C(50.0, -400.0, 30.0, mode=1)),
    ('cube_tex_eye_turned', S(size=8), C(250.0, -300.0, 150.0, 0.3, -0.35, -0.6, 1)),
    ('cube_solid_eye_near', S(solid=1), C(0.0, -160.0, 0.0, 0.2, 0.3, 0.1, 1)),
    # Custom
    ('custom_tex_default', S(type=2, size=8), C(a0=0.4, a1=-0.3, a2=0.5)),
    ('custom_tex_2x2', S(type=2, stats=(0, 0)), C(a0=0.4, a1=0.8, a2=0.3)),
    ('custom_tex_10x11', S(type=2, stats=(10, 11), file='TEXC.BMP'), C(a0=-0.2, a1=0.5, a2=1.2)),
    ('custom_tex_10x18', S(type=2, stats=(10, 18)), C(a0=0.1, a1=0.3)),
    ('custom_tex_3x4', S(type=2, stats=(3, 4), file='TEXB.BMP'), C(a0=0.6, a1=0.2, a2=-0.4)),
    ('custom_tex_2x6_wrap_only', S(type=2, stats=(2, 6), attrs=(1, 0)), C(a1=0.9, a2=0.2)),
    ('custom_tex_5x7_mirror_only', S(type=2, stats=(5, 7), attrs=(0, 1)), C(a0=0.3, a2=0.7)),
    ('custom_tex_6x30_plain', S(type=2, stats=(6, 30), attrs=(0, 0), file='TEXD.BMP'), C(a1=-0.6, a2=0.2)),
    ('custom_tex_4x44_aspect3', S(type=2, stats=(4, 44), aspect=3, size=8), C(a0=0.2, a1=0.4, a2=0.1)),
    ('custom_tex_aspect_minus10', S(type=2, aspect=-10), C(a1=0.7, a2=0.3)),
    ('custom_tex_aspect10', S(type=2, aspect=10, file='TEXE.BMP'), C(a0=0.5, a1=-0.2)),
    ('custom_tex_aspect_minus4_size15', S(type=2, aspect=-4, stats=(8, 12), size=15), C(a0=0.3, a1=0.3, a2=0.3)),
    ('custom_solid_default', S(type=2, solid=1, size=8, color=4), C(a0=0.4, a1=-0.3, a2=0.5)),
    ('custom_solid_2x2', S(type=2, solid=1, stats=(1, 1)), C(a1=0.5)),
    ('custom_tex_near_cut', S(type=2, stats=(6, 10), aspect=-10, size=8), C(z=60.0, a0=0.2, a1=0.8, a2=0.4)),
    ('custom_tex_clip_sides', S(type=2, stats=(5, 12)), C(x=150.0, y=-140.0, a0=0.9, a2=0.3)),
    ('custom_tex_from_behind', S(type=2), C(a2=PI, a1=0.2)),
    ('custom_tex_eye', S(type=2, stats=(7, 16), file='TEXC.BMP'), C(-60.0, -420.0, 40.0, 0.05, 0.1, -0.1, 1)),
    ('custom_tex_eye_close', S(type=2, stats=(4, 8), size=8), C(0.0, -175.0, 20.0, 0.2, -0.1, 0.3, 1)),
    ('custom_tex_2x90', S(type=2, stats=(2, 90), size=15), C(a0=0.3, a1=0.9, a2=0.2)),
    ('custom_tex_90x2', S(type=2, stats=(90, 2), size=15, file='TEXC.BMP'), C(a0=0.2, a1=0.4, a2=0.9)),
    ('custom_solid_90x2', S(type=2, stats=(90, 2), solid=1, size=8), C(a0=0.2, a1=-0.7, a2=0.9)),
    ('custom_too_many_polys', S(type=2, stats=(14, 14)), C()),
    ('no_object_type3', S(type=3), C()),
    ('flat_tex_missing_file', S(type=0, file='NOSUCH.BMP'), C()),
    ('flat_wide_tex_front', S(type=0, file='TEXW.BMP'), C()),
    ('flat_wide_tex_close', S(type=0, file='TEXW.BMP', size=8), C(z=1.3, a2=0.1)),
] + [
    # The photo's right edge next to the near plane: u/W x 2^18 reaches 2^31 and more.
    ('flat_wide_tex_edge_near_%d' % k, S(type=0, file='TEXW.BMP', size=8),
     C(x=-math.cos(a2) * 100.0 + dx, z=depth - math.sin(a2) * 100.0, a2=a2))
    for k, (a2, depth, dx) in enumerate(((0.3, 1.4, 0.3), (0.5, 2.0, 0.3), (0.9, 1.4, -0.3), (0.5, 3.0, 0.3),
                                         (0.3, 1.25, 0.0)))
] + [
    ('cube_wide_tex_near_cut', S(file='TEXW.BMP', size=8), C(z=130.0, a2=0.6)),
    ('cube_tex_size17', S(size=17, file='TEXC.BMP'), C(a0=0.25, a1=0.5, a2=0.75)),
    ('cube_tex_size_minus1', S(size=-1), C(a0=0.25, a1=0.5, a2=0.75)),
    ('custom_too_many_polys_wide_product', S(type=2, stats=(255, 255)), C()),
    ('custom_too_many_polys_negative_16bit', S(type=2, stats=(200, 200)), C()),
]


def _eye_position(rng, a0, a1, a2, target):
    """Eye position from which the object centre lands at camera position target."""
    cam = render.Camera(0.0, 0.0, 0.0, a0, a1, a2, render.PLACE_EYE)
    # The placement is orthogonal, so its inverse is its transpose.
    cols = [render.transform_vertex(cam, e) for e in ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))]
    return tuple(-sum(cols[k][r] * target[r] for r in range(3)) for k in range(3))


def generated_scenes(count=700, seed=20240611):
    """Seeded poses over every object kind: turned, shifted, close, far, both placement modes."""
    rng = random.Random(seed)
    kinds = [
        S(type=0), S(type=0, solid=1), S(type=1), S(type=1, solid=1, file='TEXB.BMP'),
        S(type=2), S(type=2, solid=1), S(type=2, stats=(2, 4), file='TEXC.BMP'),
        S(type=2, stats=(3, 8), attrs=(1, 0), file='TEXB.BMP'), S(type=2, stats=(6, 12), attrs=(0, 0)),
        S(type=2, stats=(4, 6), aspect=5, file='TEXE.BMP'), S(type=2, stats=(5, 10), aspect=-6, solid=1),
        S(type=2, stats=(9, 20), file='TEXD.BMP'), S(type=1, file='TEXE.BMP'), S(type=0, file='TEXC.BMP'),
    ]
    scenes = []
    for i in range(count):
        settings = dict(kinds[i % len(kinds)])
        settings['size'] = (0, 8, 15, 15, 4, 11)[rng.randrange(6)]
        a = [rng.uniform(-PI, PI) for _ in range(3)]
        depth = rng.choice((rng.uniform(170.0, 700.0), rng.uniform(170.0, 700.0), rng.uniform(2.0, 170.0)))
        spread = depth * 0.45
        target = (rng.uniform(-spread, spread), rng.uniform(-spread, spread), depth)
        if rng.random() < 0.3:
            pos = _eye_position(rng, a[0], a[1], a[2], target)
            cam = C(pos[0], pos[1], pos[2], a[0], a[1], a[2], 1)
        else:
            cam = C(target[0], target[1], target[2], a[0], a[1], a[2], 0)
        scenes.append(('sweep%03d' % i, settings, cam))
    return scenes


# Named scenes whose frame is empty by design; every other named scene must draw something.
EMPTY_BY_DESIGN = {'flat_tex_edge_on', 'flat_tex_behind_near_plane', 'flat_tex_far_cut',
                   'cube_tex_front_face_behind_near', 'cube_tex_inside', 'custom_too_many_polys',
                   'custom_too_many_polys_wide_product', 'custom_too_many_polys_negative_16bit',
                   'no_object_type3', 'flat_tex_missing_file'}


NAMED = {scene[0] for scene in SCENES}


def write_ini(path, s):
    lines = [
        '[ScreenSaver.Kelvaroon]',
        'Objects=1 0',
        'Attitude=1 1 1 0',
        'Movement=1 1 %d' % s['solid'],
        'Stats=%d %d' % s['stats'],
        'Size=%d' % s['size'],
        'Aspect=%d' % s['aspect'],
        'RandomImage=0',
        'Type=%d' % s['type'],
        'Color=%d' % s['color'],
        'Attributes=%d %d' % s['attrs'],
        'FileName=%s' % s['file'],
        'UsePW=0',
    ]
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def read_pgm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b'P5' or fields[3] != b'255':
        raise ValueError('not an 8-bit binary PGM')
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if len(pixels) != width * height:
        raise ValueError('PGM holds %d bytes, expected %d' % (len(pixels), width * height))
    return width, height, pixels


def camera_args(cam):
    # Values are passed as the shortest text that names their float32 exactly.
    vals = ['%.9g' % render.f32(v) for v in cam[:6]]
    return vals + [str(cam[6])]


def run_scene(tool, folder, index, name, settings, cam):
    """Returns a list of failure lines (empty when the frames agree)."""
    ini = os.path.join(folder, 'scene%03d.ini' % index)
    write_ini(ini, settings)
    out = os.path.join(folder, 'scene%03d.pgm' % index)
    if os.path.exists(out):
        os.remove(out)
    args = camera_args(cam)
    proc = subprocess.run([tool, '--ini', ini, '--camera'] + args + ['--surface', out],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    try:
        camera = render.Camera(*(float(a) for a in args[:6]), mode=cam[6])
        expected = render.render_ini(ini, camera)
    except render.NoObject:
        expected = None
    where = '%s: settings %s, camera %s' % (name, settings, ' '.join(args))
    if name in NAMED and name not in EMPTY_BY_DESIGN and (expected is None or not any(expected.pixels)):
        return [where, '  the scene is meant to draw but its reference frame is empty']
    if expected is None:
        if proc.returncode == 0:
            return [where, '  expected no frame (no object is built), klvr-render drew one']
        return []
    if proc.returncode != 0:
        return [where, '  klvr-render exited with %d: %s' % (proc.returncode, proc.stderr.decode(errors='replace'))]
    width, height, got = read_pgm(out)
    if (width, height) != (expected.width, expected.height):
        return [where, '  surface %dx%d, expected %dx%d' % (width, height, expected.width, expected.height)]
    want = expected.pixels
    diffs = [i for i in range(len(want)) if want[i] != got[i]]
    if not diffs:
        return []
    lines = [where, '  %d of %d pixels differ; first (row, column, expected, got):' % (len(diffs), len(want))]
    for i in diffs[:12]:
        lines.append('    (%d, %d, %d, %d)' % (i // width, i % width, want[i], got[i]))
    return lines


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    tool = argv[1]
    filters = argv[2:]
    failures = 0
    drawn = 0
    started = time.time()
    with tempfile.TemporaryDirectory(prefix='klvr-ref-') as folder:
        for name, (w, h, pattern) in TEXTURES.items():
            render.write_bmp8(os.path.join(folder, name), w, h, pattern)
        for index, (name, settings, cam) in enumerate(SCENES + generated_scenes()):
            if filters and not any(f in name for f in filters):
                continue
            lines = run_scene(tool, folder, index, name, settings, cam)
            if lines:
                failures += 1
                print('MISMATCH ' + '\n'.join(lines))
            else:
                drawn += 1
    print('%d scenes agree, %d differ (%.1f s)' % (drawn, failures, time.time() - started))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
