#include "core/geo/projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace varnel {

double GraticuleStep(double span) {
  // The coarsest step that gives at least three lines.
  for (const double step : {30.0, 10.0, 5.0, 2.0, 1.0, 0.5, 0.2, 0.1, 0.05, 0.02})
    if (span >= 3 * step) return step;
  return 0.01;
}

std::string DegreesLabel(double degrees, bool latitude, double step) {
  if (!latitude) {
    degrees = NormalLongitude(degrees);
    if (std::abs(degrees + 180) < step / 100) degrees = 180;  // 180 west is 180 east
  }
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
  const double unit = std::pow(10, decimals);
  const double rounded = std::round(std::abs(degrees) * unit) / unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  std::string label = text;
  label += "\xc2\xb0";  // the degree sign, in UTF-8
  if (rounded == 0 || (!latitude && rounded == 180)) return label;
  return label + (latitude ? (degrees > 0 ? "N" : "S") : (degrees > 0 ? "E" : "W"));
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
