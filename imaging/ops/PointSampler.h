// Sampling of many points of one image at a time: the colour of each point exactly as
// PxImage::GetPixelColorInterpolated gives it, with the method chosen and the image read once.
#pragma once

#include "PxImage.h"

namespace pointsample {

void SamplePoints(const PxImage& img, PxInterpolation method, PxOverflow overflow, const RGBQUAD* replacement,
                  const float* xs, const float* ys, long count, RGBQUAD* out);

// SamplePoints within one level: points whose whole neighbourhood lies inside take fixed-point
// weights (for the smooth 4 x 4 kernels that sum to one), the others the exact rules.
void SamplePointsNear(const PxImage& img, PxInterpolation method, PxOverflow overflow, const RGBQUAD* replacement,
                      const float* xs, const float* ys, long count, RGBQUAD* out);

}  // namespace pointsample
