#include "core/geo/coordinates.h"

#include <algorithm>
#include <numbers>

namespace varnel {
namespace {

constexpr double kEarthRadiusKm = 6371.0;

double Radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

}  // namespace

double DistanceKm(double latitude1, double longitude1, double latitude2, double longitude2) {
  const double phi1 = Radians(latitude1), phi2 = Radians(latitude2);
  const double dPhi = Radians(latitude2 - latitude1);
  const double dLambda = Radians(longitude2 - longitude1);
  const double h = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::min(1.0, h)));
}

}  // namespace varnel
