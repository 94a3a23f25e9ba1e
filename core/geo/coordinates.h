#pragma once
// Places on the globe in decimal degrees, north and east positive, and the distance between them.
#include <cmath>

namespace varnel {

// Longitude and latitude in decimal degrees.
struct LonLat {
  double lon = 0;
  double lat = 0;
};

// `lon` moved by whole turns into [from, from + 360).
inline double EastOf(double lon, double from) {
  return lon - 360 * std::floor((lon - from) / 360);
}

// A longitude moved by whole turns into [-180, 180).
inline double NormalLongitude(double lon) {
  return EastOf(lon, -180);
}

// Great-circle distance in km between two points in decimal degrees, on a sphere of 6371.0 km
// (haversine formula).
double DistanceKm(double latitude1, double longitude1, double latitude2, double longitude2);

// Whether DistanceKm is at most `radiusKm`: as that, but without its trigonometry where the
// difference in latitude alone says no, as it does for most stations of a search near a point.
bool WithinKm(double latitude1, double longitude1, double latitude2, double longitude2,
              double radiusKm);

}  // namespace varnel
