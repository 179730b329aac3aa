#!/usr/bin/env python3
"""The reference renderer takes its flag and fixed-point values from the engine's headers: the reader
must give each value exactly as C++ does, or leave the constant out so that the renderer refuses to start."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render  # noqa: E402

HEADER = '''
#pragma once
namespace klvr {
inline constexpr uint16_t kA = 0x8000;  // a comment: = 7;
inline constexpr uint16_t kB = 0x4000u;
inline constexpr uint16_t kAB = kA | kB;
inline constexpr int kBits = 18;
inline constexpr int32_t kHalf = 1 << (kBits - 1);
inline constexpr float kScale = 262144.0f;
inline constexpr float kTenth = 0.1f;
inline constexpr double kTenthDouble = 0.1;
inline constexpr int32_t kCast = int32_t(5);
inline constexpr int kAfterCast = kCast + 1;
inline constexpr int kSplit =
    kBits + 2;
}
'''


class HeaderConstants(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, 'values.h')
        with open(self.path, 'w') as f:
            f.write(HEADER)

    def tearDown(self):
        self.folder.cleanup()

    def test_values_are_those_of_the_cxx_expressions(self):
        values = render.header_constants(self.path)
        self.assertEqual(values['kA'], 32768)
        self.assertEqual(values['kB'], 16384)
        self.assertEqual(values['kAB'], 0xC000)
        self.assertEqual(values['kHalf'], 131072)
        self.assertEqual(values['kScale'], 2.0 ** 18)
        self.assertEqual(values['kSplit'], 20)
        # A float literal is rounded to 32 bits; a double one is not.
        self.assertEqual(values['kTenth'], 0.10000000149011612)
        self.assertEqual(values['kTenthDouble'], 0.1)

    def test_a_constant_written_otherwise_is_left_out_and_asking_for_it_fails(self):
        values = render.header_constants(self.path)
        self.assertNotIn('kCast', values)
        self.assertNotIn('kAfterCast', values)
        with self.assertRaises(ImportError):
            render._constants(self.path, ('kA', 'kCast'))

    def test_the_engine_headers_give_every_value_the_renderer_uses(self):
        self.assertEqual((render.kBackFlat, render.kBackStencil, render.kFacingBits), (0xC000, 0xD000, 0xF000))
        self.assertEqual(render.kTexturedBothSides, 0x6000)
        self.assertEqual((render.kFractionBits, render.kHalfPixel, render.kDivisorShift), (18, 0x20000, 10))
        self.assertEqual((render.kFractionScale, render.kInverseWScale), (2.0 ** 18, 2.0 ** 28))
        self.assertEqual((render.kTileExponentUShift, render.kTileExponentMask), (4, 15))


if __name__ == '__main__':
    unittest.main()
