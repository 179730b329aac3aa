// Per-frame placement, facing test, projection, clipping and division by W.
#pragma once

#include "geometry/records.h"

namespace klvr {

// Projection matrix entries (row-vector convention); every other entry is 0.
inline constexpr double kM00 = 1.0;
inline constexpr double kM11 = 1.0;
inline constexpr double kM22 = 0.4142140624377116;
inline constexpr double kM23 = 0.41421356243710805;
inline constexpr double kM32 = -0.500000603554119;

void UpdateCameraTrig(Camera* cameras, int count);
void TransformVertex(const Camera& camera, const SceneVertex& in, ClipVertex& out);
void ProjectVertex(double x, double y, double z, double w, double& X, double& Y, double& Z, double& W);
void CullPolygon(RasterPolygon& raster, const ClipPolygon& clip);
// 0: clipped away, 1: clipped, 2: wholly inside. `scratch` is a second buffer of the same capacity.
uint8_t ClipToFrustum(ClipPolygon& polygon, ClipPolygon& scratch, const double planes[6]);
void ClipToPlane(const ClipPolygon& source, ClipPolygon& target, int axis, double b, double c);
void DivideByW(ClipVertex& vertex, int16_t halfWidth);
// What a frame is drawn with: the camera (null when there is none), the clip planes and half the surface width.
struct FrameView {
    const Camera* Cameras;
    const double* ClipPlanes;
    int16_t HalfWidth;
};

void PreparePolygon(const FrameView& view, RasterPolygon& raster, ClipPolygon& clip, const ScenePolygon& polygon);

}  // namespace klvr
