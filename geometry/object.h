// What object to build: one typed description, made by the engine from the settings (or from a load
// command), checked by the configuration dialog and taken by the mesh builders.
#pragma once

#include <cstdint>

namespace klvr {

enum class ObjectShape : int16_t { Flat = 0, Cube = 1, Custom = 2 };

// The Custom object's polygons: Rings x Sides once rounded, never more than this.
inline constexpr int kMaxCustomPolygons = 180;

struct ObjectDescription {
    ObjectShape Shape = ObjectShape::Flat;
    bool Textured = false;  // the photo mapped on; otherwise drawn in the tint ramp
    int16_t Tint = 0;       // colour bits of the tint ramp: 1 blue, 2 green, 4 red
    int16_t SizeX = 0;      // Flat and Cube: x extent; Custom: width (across x and y)
    int16_t SizeY = 0;      // Flat: y extent; the Cube and Custom take SizeX
    int16_t SizeZ = 0;      // z extent; Custom: height
    int16_t Rings = 0;      // Custom: rows of polygons from pole to pole, as asked
    int16_t Sides = 0;      // Custom: polygons around the axis, as asked
    bool Wrap = false;      // Custom: the photo wrapped round the object, not whole on every facet
    bool Mirror = false;    // Custom, with Wrap: the second half of each row mirrors the first
    uint16_t Flags = 0;     // copied into every polygon

    friend bool operator==(const ObjectDescription&, const ObjectDescription&) = default;
};

// Rings and Sides as the Custom object uses them: each at least 2, Sides made even.
struct CustomCounts {
    int16_t Rings;
    int16_t Sides;
};

constexpr CustomCounts RoundCustomCounts(int16_t rings, int16_t sides) {
    const int16_t evenSides = int16_t(sides & ~1);
    return {rings < 2 ? int16_t(2) : rings, evenSides < 2 ? int16_t(2) : evenSides};
}

// Polygons the object has: 1 Flat, 6 Cube, Rings x Sides Custom (the full product, which a large
// pair of counts takes past the limit instead of wrapping below it).
constexpr int PolygonCountOf(const ObjectDescription& object) {
    switch (object.Shape) {
        case ObjectShape::Flat: return 1;
        case ObjectShape::Cube: return 6;
        case ObjectShape::Custom: {
            const CustomCounts counts = RoundCustomCounts(object.Rings, object.Sides);
            return int(counts.Rings) * int(counts.Sides);
        }
    }
    return 0;
}

constexpr bool WithinPolygonLimit(const ObjectDescription& object) {
    return PolygonCountOf(object) <= kMaxCustomPolygons;
}

}  // namespace klvr
