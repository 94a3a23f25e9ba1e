#include "core/geo/coordinates.h"

#include <algorithm>
#include <cmath>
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

bool WithinKm(double latitude1, double longitude1, double latitude2, double longitude2,
              double radiusKm) {
  // The great-circle distance is at least the arc between the two latitudes; the margin keeps
  // rounding from deciding a station the formula would take.
  constexpr double kKmPerDegree = kEarthRadiusKm * std::numbers::pi / 180;
  if (std::abs(latitude2 - latitude1) * kKmPerDegree > radiusKm * (1 + 1e-9) + 1e-6) return false;
  return DistanceKm(latitude1, longitude1, latitude2, longitude2) <= radiusKm;
}

}  // namespace varnel
