// Edge set-up: a clipped screen polygon becomes rows and fixed-point edge segments.
#pragma once

#include "geometry/records.h"

namespace klvr {

struct EdgeVertex {
    int32_t x, y, u, v, w;
};

struct EdgeList {
    int16_t Count;
    EdgeVertex Entries[kClipCapacity];
};

void MergeVertices(EdgeList& list);
void SetupEdgesFront(RasterPolygon& raster, const ClipPolygon& clip);
void SetupEdgesBack(RasterPolygon& raster, const ClipPolygon& clip);
void SetupEdges(RasterPolygon& raster, const ClipPolygon& clip);

}  // namespace klvr
