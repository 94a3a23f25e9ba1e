#include "core/geo/projection.h"

#include <algorithm>
#include <vector>

namespace varnel {

double GraticuleStep(double span) {
  if (span >= 90) return 30;
  if (span >= 30) return 10;
  if (span >= 15) return 5;
  if (span >= 6) return 2;
  return 1;
}

Frame FrameAround(std::span<const LonLat> points, double margin) {
  if (points.empty()) return {};
  std::vector<double> lons;
  lons.reserve(points.size());
  double south = 90, north = -90;
  for (const LonLat& p : points) {
    lons.push_back(NormalLongitude(p.lon));
    south = std::min(south, p.lat);
    north = std::max(north, p.lat);
  }
  std::ranges::sort(lons);
  // The points span the turn less its widest gap; the frame begins east of that gap.
  double gap = lons.front() + 360 - lons.back();
  double start = lons.front();
  for (std::size_t i = 1; i < lons.size(); ++i) {
    if (lons[i] - lons[i - 1] > gap) {
      gap = lons[i] - lons[i - 1];
      start = lons[i];
    }
  }
  const double span = 360 - gap;
  if (span > 180) return {};
  return {start - margin, start + span + margin, std::max(-90.0, south - margin),
          std::min(90.0, north + margin)};
}

}  // namespace varnel
