#pragma once
// The box of the search by coordinates and its elevation range: the one test that the search,
// the station map's counts and its figures all take.
namespace varnel {

// Bounds inclusive. Across the 180th meridian the box reaches east from its minimum longitude to
// 180 and on from -180 to its maximum.
struct GeoBox {
  double minLat = -90, maxLat = 90, minLon = -180, maxLon = 180;
  bool across180 = false;

  bool Contains(double latitude, double longitude) const {
    const bool inLongitude = across180 ? longitude >= minLon || longitude <= maxLon
                                       : minLon <= longitude && longitude <= maxLon;
    return minLat <= latitude && latitude <= maxLat && inLongitude;
  }
};

// Bounds inclusive; an unknown elevation (NaN) lies in no range.
struct ElevationRange {
  double min = 0, max = 0;

  bool Contains(double elevation) const { return min <= elevation && elevation <= max; }
};

}  // namespace varnel
