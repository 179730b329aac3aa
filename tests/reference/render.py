#!/usr/bin/env python3
"""Reference renderer of one saver frame, written independently of the C++ engine.

Every width, truncation and rounding of the engine is modelled explicitly: float32 storage
through struct, 32-bit wraparound on integer additions, 32-bit signed divisions truncating toward
zero and unsigned 32-bit divisions in the texel lookup.

Usage as a tool (same interface as klvr-render for the surface):
    render.py --ini FILE [--camera X Y Z A0 A1 A2 MODE] --surface OUT.pgm
"""

import math
import os
import re
import struct
import sys
from fractions import Fraction

M32 = 0xFFFFFFFF

_SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)


def header_constants(relative_path):
    """The `inline constexpr` constants of one of the engine's headers, name -> value.

    Values may be integer or float literals and |, <<, >>, +, - of constants defined above them;
    a constant written any other way is left out."""
    with open(os.path.join(_SOURCE_ROOT, relative_path)) as f:
        text = re.sub(r'//[^\n]*', '', f.read())
    values = {}
    for name, expression in re.findall(r'inline\s+constexpr\s+[\w:]+\s+(\w+)\s*=\s*([^;]+);', text):
        tokens = re.findall(r'\d+\.\d*[fF]?|0[xX][0-9a-fA-F]+[uU]?|\d+[uU]?|\w+|<<|>>|[|+\-()]|\S', expression)
        python = []
        for token in tokens:
            if re.fullmatch(r'\d+\.\d*[fF]?', token):
                value = float(token.rstrip('fF'))
                if token[-1] in 'fF':  # a 32-bit float literal
                    value = struct.unpack('<f', struct.pack('<f', value))[0]
                python.append(repr(value))
            elif re.fullmatch(r'0[xX][0-9a-fA-F]+[uU]?|\d+[uU]?', token):
                python.append(str(int(token.rstrip('uU'), 0)))
            elif token in values:
                python.append(repr(values[token]))
            elif token in ('<<', '>>', '|', '+', '-', '(', ')'):
                python.append(token)
            else:
                break
        else:
            values[name] = eval(' '.join(python), {'__builtins__': {}})
    return values


def _constants(relative_path, names):
    values = header_constants(relative_path)
    missing = [name for name in names if name not in values]
    if missing:
        raise ImportError('%s does not give %s as plain constants' % (relative_path, ', '.join(missing)))
    return [values[name] for name in names]


# Polygon flags and the fixed-point forms, read from the engine's headers so that they cannot drift.
(POLY_BACKFACING, POLY_TWO_SIDED, POLY_BACK_TEXTURED, POLY_BACK_STENCIL, POLY_TRANSPARENT, kTileExponentUShift,
 kTileExponentMask, kFacingBits, kBackFlat, kBackStencil, kTexturedBothSides) = _constants(
    'geometry/records.h',
    ('POLY_BACKFACING', 'POLY_TWO_SIDED', 'POLY_BACK_TEXTURED', 'POLY_BACK_STENCIL', 'POLY_TRANSPARENT',
     'kTileExponentUShift', 'kTileExponentMask', 'kFacingBits', 'kBackFlat', 'kBackStencil', 'kTexturedBothSides'))
kFractionBits, kFractionScale, kInverseWScale, kHalfPixel, kDivisorShift = _constants(
    'geometry/fixed_point.h', ('kFractionBits', 'kFractionScale', 'kInverseWScale', 'kHalfPixel', 'kDivisorShift'))

MODE_FLAT, MODE_TEXTURED, MODE_TILED = 0, 1, 2
SPAN_OPAQUE, SPAN_STENCIL, SPAN_TILED, SPAN_TRANSPARENT = 0, 1, 2, 3
PLACE_OBJECT, PLACE_EYE = 0, 1

P_M22 = 0.4142140624377116
P_M23 = 0.41421356243710805
P_M32 = -0.500000603554119

_F32 = struct.Struct('<f')


def f32(x):
    """Round a double to the nearest 32-bit float."""
    return _F32.unpack(_F32.pack(x))[0]


def s32(x):
    x &= M32
    return x - 0x100000000 if x & 0x80000000 else x


def s16(x):
    x &= 0xFFFF
    return x - 0x10000 if x & 0x8000 else x


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def div32(a, b):
    """32-bit signed division truncating toward zero; the quotient keeps 32 bits."""
    return s32(tdiv(s32(a), s32(b)))


# ---------------------------------------------------------------- texture

class Texture:
    """A texture block: W x H texel bytes, rows top to bottom, stride W."""

    def __init__(self, width, height, texels):
        self.width = width
        self.height = height
        self.texels = texels


def _texel_of_colour_zero(data):
    """Entry 0 shows black: a colour 0 that is not black takes the nearest of colours 1 to 235
    (smallest squared distance, lowest index on a tie)."""
    at = 14 + max(40, struct.unpack_from('<I', data, 14)[0])
    table = [(data[at + 4 * i + 2], data[at + 4 * i + 1], data[at + 4 * i]) for i in range(236)]
    if table[0] == (0, 0, 0):
        return 10
    r, g, b = table[0]
    best = min(range(1, 236), key=lambda k: ((table[k][0] - r) ** 2 + (table[k][1] - g) ** 2 +
                                             (table[k][2] - b) ** 2, k))
    return best + 10


def read_bmp8(path):
    """Reads an uncompressed 8-bit BMP as the image library maps it: colour c < 236 gives c + 10,
    colour 0 the nearest of colours 1 to 235 when it is not black."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ValueError('not a BMP: %s' % path)
    offset, = struct.unpack_from('<I', data, 10)
    width = s16(struct.unpack_from('<i', data, 18)[0])
    height = s16(struct.unpack_from('<i', data, 22)[0])
    bits, = struct.unpack_from('<H', data, 28)
    if bits != 8 or width <= 0 or height <= 0:
        raise ValueError('only bottom-up 8-bit BMP fixtures are modelled')
    row_len = (width + 3) & ~3
    zero = _texel_of_colour_zero(data)
    texels = bytearray(width * (height + 1))  # one spare row after the picture
    for i in range(height):
        row = data[offset + i * row_len: offset + i * row_len + width]
        if len(row) != width:
            raise ValueError('short BMP file')
        dst = (height - 1 - i) * width
        for x, c in enumerate(row):
            if c >= 236:
                raise ValueError('fixture colours must be below 236')
            texels[dst + x] = c + 10 if c else zero
    return Texture(width, height, texels)


def write_bmp8(path, width, height, pixel):
    """Writes an uncompressed 8-bit BMP whose colour at (column, row from the top) is pixel(x, y)."""
    row_len = (width + 3) & ~3
    palette = b''.join(bytes((i, (i * 7) & 255, (255 - i) & 255, 0)) for i in range(256))
    offset = 14 + 40 + len(palette)
    image = bytearray()
    for i in range(height):
        y = height - 1 - i
        row = bytes(pixel(x, y) for x in range(width))
        image += row + bytes(row_len - width)
    header = struct.pack('<2sIHHI', b'BM', offset + len(image), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(image), 2835, 2835, 256, 256)
    with open(path, 'wb') as f:
        f.write(header + info + palette + image)


# ---------------------------------------------------------------- meshes

class Poly:
    """A ScenePolygon: four vertices [x, y, z, u, v] as doubles."""
    __slots__ = ('mode', 'count', 'verts', 'tw', 'th', 'colour', 'flags', 'texture')

    def __init__(self, mode, count, verts, tw, th, colour, flags, texture):
        self.mode = mode
        self.count = count
        self.verts = verts
        self.tw = tw
        self.th = th
        self.colour = colour
        self.flags = flags
        self.texture = texture


def build_flat(textured, texture):
    hx, hy, hz = 100, 0, 100
    W, H = (texture.width, texture.height) if textured else (0, 0)
    verts = [[-hx, -hy, hz, 0, 0], [hx, -hy, hz, W, 0], [hx, -hy, -hz, W, H], [-hx, -hy, -hz, 0, H]]
    verts = [[float(c) for c in v] for v in verts]
    return [Poly(1 if textured else 0, 4, verts, W, H, 35, kTexturedBothSides, texture if textured else None)]


def build_cube(textured, texture):
    hx = hy = hz = 100
    W, H = (texture.width, texture.height) if textured else (0, 0)
    faces = [
        [(-hx, -hy, hz), (hx, -hy, hz), (hx, -hy, -hz), (-hx, -hy, -hz)],
        [(hx, -hy, hz), (hx, hy, hz), (hx, hy, -hz), (hx, -hy, -hz)],
        [(hx, hy, hz), (-hx, hy, hz), (-hx, hy, -hz), (hx, hy, -hz)],
        [(-hx, hy, hz), (-hx, -hy, hz), (-hx, -hy, -hz), (-hx, hy, -hz)],
        [(-hx, hy, hz), (hx, hy, hz), (hx, -hy, hz), (-hx, -hy, hz)],
        [(-hx, -hy, -hz), (hx, -hy, -hz), (hx, hy, -hz), (-hx, hy, -hz)],
    ]
    uv = [(0, 0), (W, 0), (W, H), (0, H)]
    polys = []
    for f, face in enumerate(faces):
        verts = [[float(p[0]), float(p[1]), float(p[2]), float(uv[k][0]), float(uv[k][1])]
                 for k, p in enumerate(face)]
        polys.append(Poly(1 if textured else 0, 4, verts, W, H, 35 + 2 * f, 0, texture if textured else None))
    return polys


class NoObject(Exception):
    """The set-up builds no object, so no frame is drawn."""


class TooManyPolys(NoObject):
    pass


def build_custom(size_xy, size_z, rings, sides, textured, wrap, mirror, texture):
    """The surface of revolution; returns the polygon list or raises TooManyPolys."""
    W, H = (texture.width, texture.height) if textured else (0, 0)
    hx = tdiv(s16(size_xy), 2)
    hz = tdiv(s16(size_z), 2)
    rx = hx
    S, R = sides, rings
    if S < 2:
        S = 2
    if R < 2:
        R = 2
    S &= ~1
    # Full product: a 16-bit one wraps for large counts (255 x 254) and would let them through.
    N = R * S
    if N > 180:
        raise TooManyPolys()
    cu = tdiv(W, 2)
    cv = tdiv(H, 2)
    rt = f32(min(cu, cv) - 1)
    dtheta = f32(6.2831853072 / S)
    dphi = f32(3.1415926536 / R)
    phi = f32(1.5707963268 - dphi)
    b0 = tdiv(45 - tdiv(N, 4), 2)
    half = S // 2

    # vertex list entries: [x, y, z, u, v, shade]
    ent = [None] * N
    for i in range(1, R):
        cphi = math.cos(phi)
        sphi = math.sin(phi)
        zr = f32(sphi * hz)
        rr = f32(cphi * rx)
        lu = f32(cu - cphi * rt)
        lv = f32(cv - sphi * rt)
        ru = f32(cu + cphi * rt)
        rv = f32(cv - sphi * rt)
        du = f32((ru - lu) / half)
        dv = f32((rv - lv) / half)
        phi = f32(phi - dphi)
        theta = 0.0
        for k in range(S):
            l = k if k <= half else k - half
            c = k if k <= half else S - k
            ent[S * (i - 1) + k] = [f32(math.cos(theta) * rr), f32(math.sin(theta) * rr), zr,
                                    f32(lu + l * du), f32(lv + l * dv), c + i + b0]
            theta = f32(theta + dtheta)

    def pos(e):
        return [ent[e][0], ent[e][1], ent[e][2], ent[e][3], ent[e][4]]

    def shade(e):
        return ent[e][5]

    tex = texture if textured else None
    mode = 1 if textured else 0
    polys = []
    north = [0.0, 0.0, float(hz), float(cu), float(cv - rt)]
    south = [0.0, 0.0, float(-hz), float(cu), float(cv + rt)]

    for j in range(S):  # top cap
        wrapped = j + 1 == S
        n = 0 if wrapped else j + 1
        v1 = pos(n)
        v2 = pos(j)
        if wrapped:
            v1[3] = ent[half][3]
        if j == half:
            v2[3] = ent[0][3]
        polys.append(Poly(mode, 3, [list(north), v1, v2, list(north)], W, H, shade(j) + 14, 0, tex))

    for b in range(R - 2):  # bands
        A = S * b
        for j in range(A, A + S):
            wrapped = j + 1 == A + S
            n = A if wrapped else j + 1
            v0, v1, v2, v3 = pos(j), pos(n), pos(n + S), pos(j + S)
            if j == A + half:
                v0[3] = ent[A][3]
                v3[3] = ent[A + S][3]
            if wrapped:
                v1[3] = ent[A + half][3]
                v2[3] = ent[A + half + S][3]
            polys.append(Poly(mode, 4, [v0, v1, v2, v3], W, H, shade(j) + 15, 0, tex))

    A = S * (R - 2)  # bottom cap
    for j in range(A, A + S):
        wrapped = j + 1 == A + S
        n = A if wrapped else j + 1
        v0, v1 = pos(j), pos(n)
        v3 = pos(j)
        if j == A + half:
            v0[3] = ent[A][3]
        if wrapped:
            v1[3] = ent[A + half][3]
        colour = (shade(j - S) if R >= 3 else shade(j)) + 16
        polys.append(Poly(mode, 3, [v0, v1, list(south), v3], W, H, colour, 0, tex))

    for p in polys:
        if p.colour > 245:
            p.colour -= 235

    if mirror and wrap:
        for r in range(R):
            A = S * r
            if r == 0:
                order = (0, 2, 1, 3)
            elif r == R - 1:
                order = (1, 0, 2, 1)
            else:
                order = (1, 0, 3, 2)
            for l in range(half):
                src = polys[A + l].verts
                dst = polys[A + S - 1 - l].verts
                for t in range(4):
                    dst[t][3] = src[order[t]][3]
                    dst[t][4] = src[order[t]][4]

    if not wrap:
        for p in polys:
            for t, (u, v) in enumerate(((0, 0), (W, 0), (W, H - 1), (0, H - 1))):
                p.verts[t][3] = float(u)
                p.verts[t][4] = float(v)
    return polys


# ---------------------------------------------------------------- camera and geometry

class Camera:
    def __init__(self, x=0.0, y=0.0, z=485.0, a0=0.0, a1=0.0, a2=0.0, mode=PLACE_OBJECT):
        self.x, self.y, self.z = f32(x), f32(y), f32(z)
        self.a0, self.a1, self.a2 = f32(a0), f32(a1), f32(a2)
        self.mode = mode
        self.update_trig()

    def update_trig(self):
        self.c0, self.s0 = f32(math.cos(self.a0)), f32(math.sin(self.a0))
        self.c1, self.s1 = f32(math.cos(self.a1)), f32(math.sin(self.a1))
        self.c2, self.s2 = f32(math.cos(self.a2)), f32(math.sin(self.a2))


def transform_vertex(c, v):
    if c.mode == PLACE_EYE:
        X, Y, Z = v[0] - c.x, v[1] - c.y, v[2] - c.z
    else:
        X, Y, Z = v[0], v[1], v[2]
    x1 = c.c2 * X - c.s2 * Y
    y1 = c.s2 * X + c.c2 * Y
    x2 = c.c0 * x1 - c.s0 * Z
    z1 = c.s0 * x1 + c.c0 * Z
    y2 = c.c1 * z1 - c.s1 * y1
    z2 = c.c1 * y1 + c.s1 * z1
    if c.mode == PLACE_EYE:
        return x2, y2, z2
    return c.x + x2, c.y + y2, c.z + z2


def is_backfacing(p0, p1, p2):
    e1 = [f32(p1[k] - p0[k]) for k in range(3)]
    e2 = [f32(p2[k] - p0[k]) for k in range(3)]
    nx = e1[1] * e2[2] - e1[2] * e2[1]
    ny = e1[2] * e2[0] - e1[0] * e2[2]
    nz = e1[0] * e2[1] - e1[1] * e2[0]
    s = nx * p0[0] + ny * p0[1] + nz * p0[2]
    return s >= 0


# clip vertex: [X, Y, Z, W, u, v]
_PLANES = ((0, -1.0, 0, True), (0, 1.0, 1, False), (1, -1.0, 2, True),
           (1, 1.0, 3, False), (2, -1.0, 4, True), (2, 1.0, 5, False))


def clip_to_plane(src, axis, b, c):
    out = []
    prev = src[-1]
    dprev = b * prev[axis] - c * prev[3]
    for cur in src:
        dcur = b * cur[axis] - c * cur[3]
        if (dprev <= 0) != (dcur <= 0):
            t = dprev / (dprev - dcur)
            out.append([prev[f] + (cur[f] - prev[f]) * t for f in range(6)])
        if dcur <= 0:
            out.append(list(cur))
        prev, dprev = cur, dcur
    return out


# When set to a dict, counts how often rarely taken paths run (for tuning the scene table).
STATS = None


def _count(key):
    if STATS is not None:
        STATS[key] = STATS.get(key, 0) + 1


def clip_to_frustum(verts, planes):
    """Returns (visible, vertices)."""
    params = []
    for axis, b, k, negate in _PLANES:
        c = -planes[k] if negate else planes[k]
        params.append((axis, b, c))
    outside = []
    for axis, b, c in params:
        outside.append(sum(1 for v in verts if b * v[axis] - c * v[3] > 0))
    if not any(outside):
        return 2, verts
    for cnt in outside:
        if cnt == len(verts):
            return 0, []
    cur = verts
    for k, (axis, b, c) in enumerate(params):
        if outside[k] == 0:
            continue
        _count('clip plane %d' % k)
        cur = clip_to_plane(cur, axis, b, c)
        if not cur:
            return 0, []
    return 1, cur


class Raster:
    """The edge description of one polygon (a RasterPolygon)."""

    def __init__(self):
        self.ytop = 0
        self.ybottom = 0
        self.lbreak = []
        self.rbreak = []
        self.left = (0, 0, 0, 0)
        self.right = (0, 0, 0, 0)
        self.lstep = []
        self.rstep = []


def to_edge_vertex(sx, sy, u, v, w):
    x = s32(math.trunc(sx * kFractionScale))
    fy = Fraction(sy)
    y = s32(math.trunc(fy + Fraction(1, 2) if sy > 0 else fy - Fraction(1, 2)))
    return [x, y, s32(math.trunc(u * kFractionScale)), s32(math.trunc(v * kFractionScale)),
            s32(math.trunc(w * kInverseWScale))]


def merge_vertices(e):
    i = 0
    while i < len(e) - 1:
        if e[i][0] == e[i + 1][0] and e[i][1] == e[i + 1][1]:
            _count('merge pair')
            del e[i]
        else:
            i += 1
        if e and e[-1][0] == e[0][0] and e[-1][1] == e[0][1]:
            _count('merge last')
            del e[-1]
    return e


def _chain(ord_, s_first, k_first, forward, ybottom):
    """Segments of one side; returns (breaks, steps) with steps as (x, u, v, w) tuples."""
    breaks, steps = [], []
    if forward:
        s, k = s_first, k_first
        while True:
            a, b = ord_[s], ord_[k]
            dy = s16(a[1] - b[1])
            breaks.append(s16(b[1]))
            diffs = [s32(b[f] - a[f]) for f in (0, 2, 3, 4)]
            if not dy:
                _count('zero-height forward segment')
            steps.append(tuple(div32(d, dy) for d in diffs) if dy else tuple(diffs))
            s += 1
            k += 1
            if breaks[-1] <= ybottom:
                return breaks, steps
    else:
        k = k_first
        while True:
            a, b = ord_[k + 1], ord_[k]
            dy = s16(a[1] - b[1])
            breaks.append(s16(b[1]))
            diffs = [s32(b[f] - a[f]) for f in (0, 2, 3, 4)]
            if not dy:
                _count('zero-height backward segment')
            steps.append(tuple(div32(d, dy) for d in diffs) if dy else tuple(diffs))
            k -= 1
            if breaks[-1] <= ybottom:
                return breaks, steps


def setup_edges(edges, back):
    """edges: merged list of [x, y, u, v, w]. Returns a Raster or None when nothing is drawn."""
    n = len(edges)
    if n == 0:
        _count('merged to nothing')
        return None
    t = 0
    for i in range(1, n):
        ey, ex = edges[i][1], edges[i][0]
        ty, tx = edges[t][1], edges[t][0]
        if ey > ty or (ey == ty and ((ex < tx) if back else (ex > tx))):
            t = i
    ord_ = [edges[(t + k) % n] for k in range(n)] + [edges[t]]
    b = 0
    for k in range(1, n):
        if ord_[k][1] < ord_[b][1]:
            b = k
    r = Raster()
    r.ytop = s16(ord_[0][1])
    r.ybottom = s16(ord_[b][1])
    if r.ytop == r.ybottom:
        _count('one row')
        return None
    top = ord_[0]
    start = (top[0], top[2], top[3], top[4])
    start_offset = (s32(top[0] + kHalfPixel), top[2], top[3], top[4])
    fwd_breaks, fwd_steps = _chain(ord_, 0, 1, True, r.ybottom)
    # other side's start: the last vertex in order that is not on the top row
    m = n - 1
    other = None
    while m > 0 and ord_[m][1] == r.ytop:
        m -= 1
    _count('%s, %d on the top row' % ('back' if back else 'front', n - m))
    if len(fwd_breaks) > 7 or m > 7:
        _count('more than 7 segments')
    if m == n - 1:
        other = start_offset if not back else start
    else:
        o = ord_[m + 1]
        other = (o[0], o[2], o[3], o[4]) if not back else (s32(o[0] + kHalfPixel), o[2], o[3], o[4])
    bwd_breaks, bwd_steps = _chain(ord_, None, m, False, r.ybottom)
    if back:
        r.left, r.lbreak, r.lstep = start, fwd_breaks, fwd_steps
        r.right, r.rbreak, r.rstep = other, bwd_breaks, bwd_steps
    else:
        r.right, r.rbreak, r.rstep = start_offset, fwd_breaks, fwd_steps
        r.left, r.lbreak, r.lstep = other, bwd_breaks, bwd_steps
    return r


# ---------------------------------------------------------------- fills

class Surface:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = bytearray(width * height)


def _step(steps, i):
    return steps[i] if i < len(steps) else (0, 0, 0, 0)


def fill_flat(surf, r, colour):
    if r.ybottom >= r.ytop:
        return
    Ws, Hs = surf.width, surf.height
    px = surf.pixels
    xl, xr = r.left[0], r.right[0]
    sl, sr = _step(r.lstep, 0)[0], _step(r.rstep, 0)[0]
    i = j = 0
    c = colour & 0xFF
    y = r.ytop
    while y > r.ybottom:
        pl = s32(xl) >> kFractionBits
        pr = s32(xr) >> kFractionBits
        row = Hs // 2 - y
        if pr > pl and 0 <= row < Hs:
            c0 = max(pl + Ws // 2, 0)
            c1 = min(pr + Ws // 2, Ws)
            if STATS is not None and (c0 != pl + Ws // 2 or c1 != pr + Ws // 2):
                _count('flat span off the surface')
            if c1 > c0:
                base = row * Ws
                px[base + c0: base + c1] = bytes((c,)) * (c1 - c0)
        if i < len(r.lbreak) and r.lbreak[i] >= y:
            i += 1
            sl = _step(r.lstep, i)[0]
        xl = s32(xl + sl)
        if j < len(r.rbreak) and r.rbreak[j] >= y:
            j += 1
            sr = _step(r.rstep, j)[0]
        xr = s32(xr + sr)
        y -= 1


def draw_span(surf, row, pl, pr, u, v, w, du, dv, dw, params):
    texels, stride, last, mode, colour, umask, vmask = params
    Ws = surf.width
    px = surf.pixels
    row_ok = 0 <= row < surf.height
    base = row * Ws + Ws // 2
    for x in range(pl, pr):
        q = (w & M32) >> kDivisorShift
        col = x + Ws // 2
        if STATS is not None and not (q and row_ok and 0 <= col < Ws):
            _count('q = 0' if not q else ('textured pixel below the surface' if row_ok is False and row == surf.height
                                          else 'textured pixel outside the surface'))
        if q and row_ok and 0 <= col < Ws:
            tu = (u & M32) // q
            tv = (v & M32) // q
            if mode == SPAN_TILED:
                tu &= umask
                tv &= vmask
            index = (tv * stride + tu) & M32
            if STATS is not None and not (index < 0x80000000 and index <= last):
                _count('texel index out of bounds')
            if index < 0x80000000 and index <= last:
                t = texels[index]
                if mode == SPAN_STENCIL:
                    if t:
                        px[base + x] = colour & 0xFF
                elif mode == SPAN_TILED or mode == SPAN_TRANSPARENT:
                    if t:
                        px[base + x] = t
                else:
                    px[base + x] = t
        u += du
        v += dv
        w += dw


def fill_textured(surf, r, params):
    if not r.ybottom < r.ytop:
        return
    Hs = surf.height
    xl, ul, vl, wl = r.left
    xr, ur, vr, wr = r.right
    ls = _step(r.lstep, 0)
    rs = _step(r.rstep, 0)
    i = j = 0
    y = r.ytop
    while y >= r.ybottom:
        pl = s32(xl) >> kFractionBits
        pr = s32(xr) >> kFractionBits
        if pr > pl:
            n = s32(xr - xl + kHalfPixel) >> kFractionBits
            du, dv, dw = s32(ur - ul), s32(vr - vl), s32(wr - wl)
            if n > 1:
                du, dv, dw = div32(du, n), div32(dv, n), div32(dw, n)
            draw_span(surf, Hs // 2 - y, s16(pl), s16(pr), ul, vl, wl, du, dv, dw, params)
        if i < len(r.lbreak) and r.lbreak[i] >= y:
            i += 1
            ls = _step(r.lstep, i)
        xl, ul, vl, wl = s32(xl + ls[0]), s32(ul + ls[1]), s32(vl + ls[2]), s32(wl + ls[3])
        if j < len(r.rbreak) and r.rbreak[j] >= y:
            j += 1
            rs = _step(r.rstep, j)
        xr, ur, vr, wr = s32(xr + rs[0]), s32(ur + rs[1]), s32(vr + rs[2]), s32(wr + rs[3])
        y -= 1


def draw_polygon(surf, poly, flags, r):
    if r is None:
        return
    facing = flags & kFacingBits
    tr = flags & POLY_TRANSPARENT
    umask = vmask = 0
    if poly.mode == MODE_FLAT:
        fill_flat(surf, r, poly.colour)
        return
    if poly.mode == MODE_TEXTURED:
        if facing == kBackFlat:
            fill_flat(surf, r, poly.colour)
            return
        if facing == kBackStencil:
            mode = SPAN_STENCIL
        else:
            mode = SPAN_TRANSPARENT if tr else SPAN_OPAQUE
    elif poly.mode == MODE_TILED:
        if facing == kBackFlat:
            fill_flat(surf, r, poly.colour)
            return
        umask = s16((1 << ((flags >> kTileExponentUShift) & kTileExponentMask)) - 1)
        vmask = s16((1 << (flags & kTileExponentMask)) - 1)
        umask &= M32
        vmask &= M32
        mode = SPAN_TILED
    else:
        return
    tex = poly.texture
    last = poly.tw * poly.th - 1
    params = (tex.texels, poly.tw, last, mode, poly.colour, umask, vmask)
    fill_textured(surf, r, params)


# ---------------------------------------------------------------- frame

def surface_side(size_setting):
    side = max(s16(320 - 18 * (15 - size_setting)), 40)
    return side & 0xFFFC


def render_frame(polys, side, camera):
    """One frame of the object seen through the camera; returns the surface."""
    Ws = Hs = side
    half = Ws // 2
    planes = (-1.0, 1.0, Hs * -1.0 / Ws, Hs * 1.0 / Ws, 0.0, 1.0)
    surf = Surface(Ws, Hs)  # cleared to background index 0
    camera.update_trig()
    for poly in polys:
        cam = [transform_vertex(camera, poly.verts[i]) for i in range(poly.count)]
        flags = poly.flags & ~POLY_BACKFACING & 0xFFFF
        visible = 1
        if is_backfacing(cam[0], cam[1], cam[2]):
            _count('facing away')
            flags |= POLY_BACKFACING
            if not flags & POLY_TWO_SIDED:
                visible = 0
        if not visible:
            continue
        clip = []
        for i in range(poly.count):
            x, y, z = cam[i]
            clip.append([x, y, P_M22 * z + P_M32 * 1.0, P_M23 * z, poly.verts[i][3], poly.verts[i][4]])
        visible, clip = clip_to_frustum(clip, planes)
        _count('visible %d' % visible)
        if not visible:
            continue
        edges = []
        for X, Y, Z, W, u, v in clip:
            edges.append(to_edge_vertex(X / W * half, Y / W * half, u / W, v / W, 1.0 / W))
        merge_vertices(edges)
        r = setup_edges(edges, bool(flags & POLY_BACKFACING))
        draw_polygon(surf, poly, flags, r)
    return surf


# ---------------------------------------------------------------- settings

DEFAULTS = {
    'objects': '1 1', 'attitude': '1 1 1 0', 'movement': '1 1 0', 'stats': '10 10', 'size': '8',
    'aspect': '0', 'randomimage': '0', 'type': '1', 'color': '0', 'attributes': '1 1',
    'filename': 'FACE.BMP', 'usepw': '0',
}


def read_ini(path):
    values = {}
    section = None
    with open(path, 'r', encoding='latin-1') as f:
        for line in f:
            line = line.strip()
            if line.startswith('[') and line.endswith(']'):
                section = line[1:-1].strip().lower()
                continue
            if section == 'screensaver.kelvaroon' and '=' in line:
                key, value = line.split('=', 1)
                values.setdefault(key.strip().lower(), value.strip())
    return values


def scan_ints(text, count, default):
    """The "%d" conversions: fields stop at the first one that is not a number."""
    fields = []
    pos = 0
    for _ in range(count):
        while pos < len(text) and text[pos] in ' \t\r\n\f\v':
            pos += 1
        start = pos
        if pos < len(text) and text[pos] in '+-':
            pos += 1
        digits = pos
        while pos < len(text) and text[pos].isdigit():
            pos += 1
        if pos == digits:
            break
        fields.append(s16(int(text[start:pos])))
    dflt = [int(t) for t in default.split()]
    return fields + dflt[len(fields):count]


def extents_from_aspect(a):
    table = (310, 280, 250, 220, 190, 160, 130, 100, 70, 40)
    if a > 0:
        return table[a - 1], 340
    if a < 0:
        return 340, table[-a - 1]
    return 340, 340


def build_from_settings(ini_path):
    """Builds the object as the saver's set-up does; returns (polygons, surface side)."""
    raw = read_ini(ini_path)

    def get(key, count):
        return scan_ints(raw.get(key, DEFAULTS[key]), count, DEFAULTS[key])

    solid = get('movement', 3)[2]
    rings, sides = get('stats', 2)
    size = get('size', 1)[0]
    aspect = get('aspect', 1)[0]
    kind = get('type', 1)[0]
    wrap, mirror = get('attributes', 2)
    name_text = raw.get('filename', DEFAULTS['filename']).split()
    name = name_text[0] if name_text else ''
    textured = solid == 0
    texture = None
    if textured:
        path = name if os.path.isabs(name) else os.path.join(os.path.dirname(os.path.abspath(ini_path)), name)
        if not os.path.isfile(path):
            raise NoObject('file not found: %s' % path)
        texture = read_bmp8(path)
    if kind == 0:
        polys = build_flat(textured, texture)
    elif kind == 1:
        polys = build_cube(textured, texture)
    elif kind == 2:
        a, b = extents_from_aspect(aspect)
        polys = build_custom(a, b, rings & 0xFF, sides & 0xFF, textured, wrap != 0, mirror != 0, texture)
    else:
        raise NoObject('no object for Type %d' % kind)
    return polys, surface_side(size)


def render_ini(ini_path, camera=None):
    polys, side = build_from_settings(ini_path)
    return render_frame(polys, side, camera if camera is not None else Camera())


def write_pgm(path, surf):
    with open(path, 'wb') as f:
        f.write(b'P5\n%d %d\n255\n' % (surf.width, surf.height))
        f.write(bytes(surf.pixels))


def main(argv):
    ini = surface = None
    camera = Camera()
    i = 1
    while i < len(argv):
        if argv[i] == '--ini':
            ini = argv[i + 1]
            i += 2
        elif argv[i] == '--surface':
            surface = argv[i + 1]
            i += 2
        elif argv[i] == '--camera':
            v = argv[i + 1:i + 8]
            camera = Camera(*(float(t) for t in v[:6]), mode=int(v[6]))
            i += 8
        else:
            sys.stderr.write(__doc__)
            return 2
    if not ini:
        sys.stderr.write(__doc__)
        return 2
    surf = render_ini(ini, camera)
    if surface:
        write_pgm(surface, surf)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
