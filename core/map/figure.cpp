/*
 * Turns a search's stations, the box or region that chose them and the outlines of land and
 * borders into one SVG document. A SearchMap starts reading the inventory, the region and the
 * outlines on a thread of its own when it is built. Its Write, called once the search's output
 * exists, joins that thread, marks the stations written, frames them, lets FigureLayers pick
 * outlines to suit the scale, and hands the filled MapFigure to MapSvg. MapSvg works out its
 * layout first and then appends in painting order, so what is written later covers what came
 * before. The helpers at the top write numbers and text into that string.
 */
#include "core/map/figure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <future>

#include "core/cleanup.h"
#include "core/failure.h"
#include "core/outputs/outputset.h"
#include "core/record.h"
#include "core/textfile.h"

namespace varnel {
namespace {

// Tenths of a pixel, as a figure's coordinates are written: by the ten thousand, so without the
// general formatting of a real.
void AppendTenths(std::string& out, double value) {
  // Rounds to whole tenths before splitting, so 12.34 becomes 123 and then "12.3". The sign is
  // written apart because the division below would lose it: -0.3 is -3 tenths, and -3 / 10 is 0. A
  // value that rounds to no tenths, such as -0.04, comes out as "0.0" without a sign.
  long long tenths = std::llround(value * 10);
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, tenths / 10).ptr;
  out.append(digits, end);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

// Appends text for XML: markup characters escaped, control characters (which XML 1.0 cannot
// carry) as '?', and bytes that are not UTF-8 taken as Latin-1, which older inventories may use.
void AppendXml(std::string& out, std::string_view text) {
  // Goes by index because a multi-byte sequence moves `i` on by more than one.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          // Line breaks count among the control characters here; of those below 0x20 only the tab
          // is kept.
          out += c < 0x20 && c != '\t' ? '?' : static_cast<char>(c);
      }
      continue;
    }
    // A whole UTF-8 sequence passes as it is.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // The length is checked against the end of the text before the loop reads the following bytes,
    // so a sequence cut off at the end falls to the Latin-1 branch.
    bool sequence = length > 0 && c < 0xF5 && i + length <= text.size();
    for (std::size_t k = 1; sequence && k < length; ++k)
      sequence = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (sequence) {
      out.append(text.substr(i, length));
      // One less than the length, since the loop's own step passes the last byte.
      i += length - 1;
    } else {
      // Latin-1 codes equal the first 256 of Unicode, so two bytes are enough: 0xE9 gives 0xC3
      // 0xA9. Only this one byte is consumed, and the next is judged afresh.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// About the width of a text in a sans-serif font `size` pixels high, rather more than less: the
// figure's reader chooses the font.
double TextWidth(std::string_view text, double size) {
  // Sums rough widths in ems by class of character: "Map" is 0.8 + 0.64 + 0.64 = 2.08 ems, or 20.8
  // pixels at size 10.
  double ems = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // within a UTF-8 character
    if (std::string_view(" .,:;'()[]|!ijlft").find(c) != std::string_view::npos) {
      ems += 0.36;
    } else if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w') {
      ems += 0.8;
    } else {
      ems += 0.64;
    }
  }
  return ems * size;
}

// For text joined with `+`; the station circles call AppendXml directly and spare the temporary
// string.
std::string XmlText(std::string_view text) {
  std::string out;
  AppendXml(out, text);
  return out;
}

}  // namespace

double MapFigure::Scale() const {
  // The smaller ratio lets both sides fit. The whole world within 1200 by 800 gives min(3.33,
  // 4.44), so the map is 1200 by 600.
  return std::min(maxWidth / (frame.east - frame.west), maxHeight / (frame.north - frame.south));
}

// Index 0 of each pair is the coarse file and index 1 the fine one; Draw relies on that order.
// Each file is read in a try of its own, so one that fails leaves the others usable. Only a
// Failure is caught here; any other exception leaves the constructor.
FigureLayers::FigureLayers(const MapLayerFiles& files)
    : land_{{files.land, {}, {}}, {files.fineLand, {}, {}}},
      borders_{{files.borders, {}}, {files.fineBorders, {}}} {
  for (Land& land : land_) {
    try {
      land.outlines = ReadLandOutlines(land.file);
    } catch (const Failure& e) {
      // Kept for Draw, which reports it if this is the outline it settles on.
      land.problem = e.what();
    }
  }
  for (Borders& borders : borders_) {
    try {
      borders.lines = ReadBorderLines(borders.file);
    } catch (const Failure&) {
      // The borders are a help to the eye: the figure is whole without them.
    }
  }
}

// Needs the figure's frame and size limits set already, because the scale decides which outlines
// are used. The figure receives a pointer into this object, so the layers must outlive its
// drawing.
FigureDrawn FigureLayers::Draw(MapFigure& figure) const {
  const bool fine = figure.Scale() > kFineOutlineScale;
  // Fine outlines that did not read give way to the coarse ones. There is no such exchange the
  // other way: at a small scale the coarse file is used even if it failed, and its problem is what
  // gets reported.
  const Land& land = fine && land_[1].outlines ? land_[1] : land_[0];
  const Borders& borders = fine && borders_[1].lines ? borders_[1] : borders_[0];
  FigureDrawn drawn;
  figure.land = land.outlines ? &*land.outlines : nullptr;
  figure.borders = {};
  if (land.outlines) {
    drawn.layers.push_back(land.file);
  } else {
    drawn.withoutLand = land.problem;
  }
  if (borders.lines) {
    figure.borders = *borders.lines;
    drawn.layers.push_back(borders.file);
  }
  return drawn;
}

// Computes every position before writing anything, because the document's size stands in its first
// element. Inside the map's group coordinates start at the map's own corner; the margins, labels
// and legend use the figure's, hence the `left` and `kTop` added there. The stations are counted
// while they are drawn, so the legend has to follow them.
std::string MapSvg(const MapFigure& figure) {
  const Frame& f = figure.frame;
  const double lonSpan = f.east - f.west, latSpan = f.north - f.south;
  const double scale = figure.Scale();
  const double width = std::round(lonSpan * scale), height = std::round(latSpan * scale);
  const Projection p{f.west, f.north, scale};
  const double step = GraticuleStep(lonSpan);
  // Taken from the larger span, so a tall, narrow frame is not crowded with the close parallels
  // its width alone would call for.
  const double latStep = GraticuleStep(std::max(lonSpan, latSpan));
  std::vector<double> lons, lats;
  // Starts at the first multiple of the step inside the frame: from -47 with a step of 10,
  // ceil(-4.7) * 10 is -40. The small allowance keeps a line lying on the east edge despite
  // rounding in the repeated sum.
  for (double lon = std::ceil(f.west / step) * step; lon <= f.east + 1e-9; lon += step)
    lons.push_back(lon);
  for (double lat = std::ceil(f.south / latStep) * latStep; lat <= f.north + 1e-9; lat += latStep)
    lats.push_back(lat);
  // Room for the latitudes' labels left of the map and the longitudes' below it, and right of it
  // for the half of a longitude's label that passes its edge; the legend needs room of its own,
  // and a narrow map stands in the middle of a wider figure.
  constexpr double kLabelsLeft = 48, kLabelsBelow = 18, kTop = 8, kLabelSize = 10;
  // Widened when a label near the right edge needs it: a line on the edge itself with a label 28
  // pixels wide asks for 14 + 2 = 16.
  double right = 12;
  for (const double lon : lons) {
    const double half = TextWidth(DegreesLabel(lon, false, step), kLabelSize) / 2;
    right = std::max(right, std::ceil(p.X(lon) + half - width) + 2);
  }
  constexpr double kLegendWidth = 600;
  // A map 300 wide with 12 to its right would need 360, so the figure takes 600, and the spare 240
  // is halved to put the map's left edge at 48 + 120 = 168.
  const double figureWidth = std::max(kLabelsLeft + width + right, kLegendWidth);
  const double left =
      std::round(kLabelsLeft + std::max(0.0, (figureWidth - kLabelsLeft - right - width) / 2));
  const double bottom = kTop + height;
  const bool coloured = !figure.values.empty();
  // The legend's rows, below the longitudes' labels: the title, the marks, the colour bar (its
  // label, the bar, its ticks' labels below it), and the credit, each a row of its own.
  const double legendTop = bottom + kLabelsBelow + 4;
  // The rows are text baselines, and a row that is not used adds no height. For a map 600 high
  // with a title and a colour bar they fall at 646, 668, 692 and 726, and the figure is 734 high;
  // without the bar the credit rises to 688.
  const double titleRow = legendTop + 16;
  const double keysRow = titleRow + (figure.title.empty() ? 0 : 22);
  const double barRow = keysRow + (coloured ? 24 : 0);
  const double creditRow = barRow + (coloured ? 14 : 0) + 20;
  const double figureHeight = creditRow + 8;
  const auto num = [](double value) { return FixedText(value, 1); };
  const auto rect = [&num](double x, double y, double w, double h) {
    return "x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
           "\"";
  };
  const auto colour = [](std::string_view c) { return std::string(c); };
  // The copies a whole turn apart of something within `bounds` that meet the frame.
  const auto shifts = [&f](const Bounds& b) {
    // More than one copy can meet the frame. With a frame from 170 to 200, land from -180 to -170
    // is drawn only at +360, as 180 to 190, while land spanning -180 to 180 is drawn both in place
    // and at +360.
    std::vector<double> meet;
    for (const double shift : {-360.0, 0.0, 360.0})
      if (b.east + shift >= f.west && b.west + shift <= f.east && b.north >= f.south &&
          b.south <= f.north)
        meet.push_back(shift);
    return meet;
  };
  const auto path = [&](std::string& out, const Ring& points, double shift, bool close) {
    // The first point moves the pen and the rest draw lines. Since each call begins with its own
    // move, several rings or lines can share one `d` attribute.
    char command = 'M';
    for (const LonLat& point : points) {
      out += command;
      AppendTenths(out, p.X(point.lon + shift));
      out += ' ';
      AppendTenths(out, p.Y(point.lat));
      command = 'L';
    }
    if (close) out += 'Z';
  };

  // Presentation attributes rather than a style sheet: every renderer takes them.
  std::string svg;
  // Only an estimate to save regrowing the string; a longer figure still fits.
  svg.reserve(4096 + figure.stations.size() * 128 + (figure.land ? figure.land->points * 16 : 0));
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(figureWidth) +
         "\" height=\"" + num(figureHeight) + "\" viewBox=\"0 0 " + num(figureWidth) + " " +
         num(figureHeight) + "\">\n";
  if (!figure.title.empty()) svg += "<title>" + XmlText(figure.title) + "</title>\n";
  // The clip rectangle starts at 0, 0 because a clip path is measured in the coordinates of the
  // element that uses it, here the translated map group.
  svg += "<defs><clipPath id=\"map-area\"><rect " + rect(0, 0, width, height) + "/></clipPath>";
  if (coloured) {
    svg += "<linearGradient id=\"ramp\">";
    for (std::size_t k = 0; k < kRampSteps; k += 7)
      svg += "<stop offset=\"" + FixedText(static_cast<double>(k) / (kRampSteps - 1), 3) +
             "\" stop-color=\"" + colour(RampColour(k)) + "\"/>";
    // Steps of seven need not land on the last colour, so it is given its own stop at the end of
    // the ramp.
    svg += "<stop offset=\"1\" stop-color=\"" + colour(RampColour(kRampSteps - 1)) + "\"/>";
    svg += "</linearGradient>";
  }
  svg += "</defs>\n";
  svg += "<rect " + rect(0, 0, figureWidth, figureHeight) + " fill=\"#ffffff\"/>\n";
  svg += "<g transform=\"translate(" + num(left) + " " + num(kTop) + ")\">\n";
  svg += "<rect class=\"sea\" " + rect(0, 0, width, height) + " fill=\"" + colour(kMapColours.sea) +
         "\"/>\n";
  // The data attributes carry the frame in degrees, from which a position within the group can be
  // turned back into a longitude and latitude.
  svg += "<g class=\"map\" clip-path=\"url(#map-area)\" data-west=\"" + FixedText(f.west, 4) +
         "\" data-east=\"" + FixedText(f.east, 4) + "\" data-south=\"" + FixedText(f.south, 4) +
         "\" data-north=\"" + FixedText(f.north, 4) + "\">\n";

  if (figure.land) {
    // With the even-odd rule a ring inside another is a hole, whichever way its points run. That
    // needs all rings of a polygon in one path, as below.
    svg += "<g class=\"land\" fill=\"" + colour(kMapColours.land) + "\" stroke=\"" +
           colour(kMapColours.coast) + "\" stroke-width=\"0.6\" fill-rule=\"evenodd\">\n";
    for (const Polygon& polygon : figure.land->polygons) {
      for (const double shift : shifts(polygon.bounds)) {
        svg += "<path d=\"";
        for (const auto& ring : polygon.rings)
          path(svg, ring, shift, true);
        svg += "\"/>\n";
      }
    }
    svg += "</g>\n";
  }
  if (!figure.borders.empty()) {
    svg += "<path class=\"borders\" fill=\"none\" stroke=\"" + colour(kMapColours.border) +
           "\" stroke-width=\"0.5\" d=\"";
    // Left open, unlike the land's rings: closing a border would draw a false line from its end
    // back to its start.
    for (const GeoLine& line : figure.borders)
      for (const double shift : shifts(line.bounds))
        path(svg, line.points, shift, false);
    svg += "\"/>\n";
  }

  svg += "<path class=\"graticule\" fill=\"none\" stroke=\"" + colour(kMapColours.graticule) +
         "\" stroke-width=\"0.5\" d=\"";
  for (const double lon : lons)
    svg += "M" + num(p.X(lon)) + " 0V" + num(height);
  for (const double lat : lats)
    svg += "M0 " + num(p.Y(lat)) + "H" + num(width);
  svg += "\"/>\n";

  // Stations are drawn translucent at the scale of the world, where they crowd; the selected
  // last, over the others.
  const bool crowded = lonSpan >= 180;
  const auto inFrame = [&f](const MapStation& s) {
    // EastOf puts the longitude at or east of the west edge, so only the east edge is left to
    // test. In a frame from 170 to 200 a station at -175 becomes 185 and is inside.
    return EastOf(s.longitude, f.west) <= f.east && s.latitude >= f.south && s.latitude <= f.north;
  };
  const auto circle = [&](std::size_t i, bool isSelected) {
    const MapStation& s = figure.stations[i];
    // Written straight into the figure: tens of thousands of stations.
    svg +=
        isSelected ? "<circle class=\"station selected\" cx=\"" : "<circle class=\"station\" cx=\"";
    // Must use the same turn as `inFrame`, or a station that passed the test would be drawn
    // outside the map.
    AppendTenths(svg, p.X(EastOf(s.longitude, f.west)));
    svg += "\" cy=\"";
    AppendTenths(svg, p.Y(s.latitude));
    svg += isSelected ? "\" r=\"3\"><title>" : "\" r=\"2.2\"><title>";
    AppendXml(svg, s.id);
    svg += ' ';
    AppendXml(svg, s.name);
    svg += "</title></circle>\n";
  };
  const auto isSelected = [&figure](std::size_t i) {
    // A `selected` shorter than the stations leaves the rest unselected.
    return i < figure.selected.size() && figure.selected[i];
  };
  std::size_t shown = 0, selected = 0;
  const std::string translucent = crowded ? " fill-opacity=\"0.6\"" : "";
  if (coloured) {
    // One group a colour of the ramp, grey for the stations without a value first.
    std::vector<std::vector<std::size_t>> bySteps(kRampSteps + 1);
    for (std::size_t i = 0; i < figure.stations.size(); ++i) {
      if (!inFrame(figure.stations[i]) || isSelected(i)) continue;
      // Stations past the end of `values` count as having no value.
      const double value = i < figure.values.size() ? figure.values[i] : std::nan("");
      bySteps[RampStep(value, figure.scale)].push_back(i);
    }
    // Moves the last slot to the front and the others up by one: slots 0, 1, 2, 3 become 3, 0, 1,
    // 2. Stations without a value are thus painted first and lie beneath the coloured ones.
    std::rotate(bySteps.rbegin(), bySteps.rbegin() + 1, bySteps.rend());
    for (std::size_t k = 0; k < bySteps.size(); ++k) {
      if (bySteps[k].empty()) continue;
      // Undoes the rotation, to get back the step whose colour the slot stands for.
      const std::size_t rampStep = k == 0 ? kRampSteps : k - 1;
      svg += "<g fill=\"" + colour(RampColour(rampStep)) + "\"" + translucent + ">\n";
      for (const std::size_t i : bySteps[k]) {
        circle(i, false);
        ++shown;
      }
      svg += "</g>\n";
    }
  } else {
    svg += "<g fill=\"" + colour(kMapColours.station) +
           "\" stroke=\"#ffffff\" stroke-width=\"0.4\"" +
           (crowded ? " fill-opacity=\"0.6\" stroke-opacity=\"0.6\"" : "") + ">\n";
    for (std::size_t i = 0; i < figure.stations.size(); ++i) {
      if (!inFrame(figure.stations[i]) || isSelected(i)) continue;
      circle(i, false);
      ++shown;
    }
    svg += "</g>\n";
  }
  // Selected stations are drawn opaque. In a coloured figure they keep the colour of their value
  // and are told apart by a dark edge and larger radius; otherwise they take the second colour.
  svg += coloured ? "<g stroke=\"#111111\" stroke-width=\"0.9\">\n"
                  : "<g fill=\"" + colour(kMapColours.selected) + "\" stroke=\"" +
                        colour(kMapColours.selectedEdge) + "\" stroke-width=\"0.6\">\n";
  for (std::size_t i = 0; i < figure.stations.size(); ++i) {
    if (!inFrame(figure.stations[i]) || !isSelected(i)) continue;
    if (coloured) {
      const double value = i < figure.values.size() ? figure.values[i] : std::nan("");
      svg += "<g fill=\"" + colour(RampColour(RampStep(value, figure.scale))) + "\">";
      circle(i, true);
      svg += "</g>";
    } else {
      circle(i, true);
    }
    // The selected were skipped in the loops above, so counting them here makes "shown" include
    // them.
    ++shown;
    ++selected;
  }
  svg += "</g>\n";

  // What chose them, over them.
  if (figure.box || !figure.polygons.empty()) {
    svg +=
        "<path class=\"chosen\" fill=\"none\" stroke=\"#202020\" stroke-width=\"1.2\" "
        "stroke-dasharray=\"5 3\" d=\"";
    if (const auto& b = figure.box) {
      // Keeps the corners running west to east: a box from 170 to -170 across the meridian becomes
      // 170 to 190. `shifts` then finds the copies that meet the frame.
      const double east = b->across180 ? b->maxLon + 360 : b->maxLon;
      const Ring corners = {
          {b->minLon, b->minLat}, {east, b->minLat}, {east, b->maxLat}, {b->minLon, b->maxLat}};
      for (const double shift : shifts({b->minLon, east, b->minLat, b->maxLat}))
        path(svg, corners, shift, true);
    }
    for (const Polygon& polygon : figure.polygons)
      for (const double shift : shifts(polygon.bounds))
        for (const Ring& ring : polygon.rings)
          path(svg, ring, shift, true);
    svg += "\"/>\n";
  }
  svg += "</g>\n</g>\n";
  // Renderers that ignore clip paths draw land past the frame: white covers it.
  svg += "<g fill=\"#ffffff\">";
  svg += "<rect " + rect(0, 0, figureWidth, kTop) + "/>";
  svg += "<rect " + rect(0, kTop, left, height) + "/>";
  svg += "<rect " + rect(left + width, kTop, figureWidth - left - width, height) + "/>";
  svg += "<rect " + rect(0, bottom, figureWidth, figureHeight - bottom) + "/></g>\n";
  // Comes after the white margins, which would otherwise cover the outer half of its stroke.
  svg += "<rect class=\"border\" " + rect(left, kTop, width, height) +
         " fill=\"none\" stroke=\"#555555\" stroke-width=\"1\"/>\n";

  // The graticule's degrees along the left and lower edges.
  svg +=
      "<g class=\"graticule-labels\" font-family=\"sans-serif\" font-size=\"10\" "
      "fill=\"#444444\">\n";
  for (const double lon : lons) {
    const double x = left + p.X(lon);
    // The map's width was rounded to a whole pixel, so a line on the east edge may lie up to half
    // a pixel beyond it and still gets its label.
    if (x < left - 0.5 || x > left + width + 0.5) continue;
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(bottom + 12) + "\" text-anchor=\"middle\">" +
           DegreesLabel(lon, false, step) + "</text>\n";
  }
  // The 3.5 lowers the baseline to centre the text on its line. On a map 600 high, the label at
  // the top edge would stand at 11.5 and is held at 15.5; the one at the bottom edge would stand
  // at 611.5 and is held at 608.
  for (const double lat : lats) {
    // Beside its line, but within the map's height: at a corner, clear of the longitudes' row.
    const double y = std::clamp(kTop + p.Y(lat) + 3.5, kTop + 7.5, bottom);
    svg += "<text x=\"" + num(left - 4) + "\" y=\"" + num(y) + "\" text-anchor=\"end\">" +
           DegreesLabel(lat, true, latStep) + "</text>\n";
  }
  svg += "</g>\n";

  // The legend: its marks are no stations, and carry classes of their own.
  svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222222\">\n";
  if (!figure.title.empty()) {
    svg += "<text x=\"8\" y=\"" + num(titleRow) + "\">" + XmlText(figure.title) + "</text>\n";
  }
  // In a coloured figure no single colour stands for the stations, so both keys take the middle of
  // the ramp and the selected one adds the dark edge.
  svg += "<circle class=\"key\" cx=\"14\" cy=\"" + num(keysRow - 4) + "\" r=\"3\" fill=\"" +
         colour(coloured ? RampColour(kRampSteps / 2) : kMapColours.station) + "\"/>\n";
  svg += "<text class=\"shown\" x=\"24\" y=\"" + num(keysRow) +
         "\">Stations shown: " + std::to_string(shown) + "</text>\n";
  svg += "<circle class=\"key\" cx=\"204\" cy=\"" + num(keysRow - 4) + "\" r=\"3.5\" fill=\"" +
         colour(coloured ? RampColour(kRampSteps / 2) : kMapColours.selected) + "\"" +
         (coloured ? " stroke=\"#111111\" stroke-width=\"0.9\"" : "") + "/>\n";
  svg += "<text class=\"selected\" x=\"214\" y=\"" + num(keysRow) +
         "\">Stations selected: " + std::to_string(selected) + "</text>\n";
  if (coloured) {
    svg += "<g class=\"colour-bar\">\n";
    const ColourScale& cs = figure.scale;
    const std::string label = XmlText(cs.label);
    // Words in `none` take the place of the bar, so the division by the scale's range below is
    // reached only without them.
    if (!cs.none.empty()) {
      svg += "<text x=\"8\" y=\"" + num(barRow) + "\">" + label + ": " + XmlText(cs.none) +
             "</text>\n";
    } else {
      // The bar after its label, its ticks' labels below it.
      constexpr double kBarWidth = 240;
      // Measures the label before escaping: an ampersand is one character on the page but five in
      // the document.
      const double barLeft = std::round(8 + TextWidth(cs.label, 13) + 12);
      svg += "<text x=\"8\" y=\"" + num(barRow) + "\">" + label + "</text>\n";
      svg += "<rect " + rect(barLeft, barRow - 11, kBarWidth, 12) +
             " fill=\"url(#ramp)\" stroke=\"#555555\" stroke-width=\"0.5\"/>\n";
      std::string marks, labels;
      for (const ColourTick& tick : Ticks(cs)) {
        // Linear between the scale's ends: on a scale from 0 to 40 the tick for 10 stands 240 * 10
        // / 40 = 60 pixels into the bar.
        const double x = barLeft + kBarWidth * (tick.value - cs.low) / (cs.high - cs.low);
        marks += "M" + num(x) + " " + num(barRow + 1) + "v3";
        labels +=
            "<text x=\"" + num(x) + "\" y=\"" + num(barRow + 14) + "\">" + tick.text + "</text>";
      }
      svg += "<path class=\"ticks\" fill=\"none\" stroke=\"#555555\" stroke-width=\"0.8\" d=\"" +
             marks + "\"/>\n";
      svg +=
          "<g class=\"tick-labels\" font-size=\"11\" text-anchor=\"middle\">" + labels + "</g>\n";
      // The sample for stations without a value stands beside the bar, since their colour is not
      // part of the ramp.
      const double noValue = barLeft + kBarWidth + 24;
      svg += "<circle cx=\"" + num(noValue) + "\" cy=\"" + num(barRow - 5) + "\" r=\"3\" fill=\"" +
             colour(RampColour(kRampSteps)) + "\"/>\n";
      svg += "<text x=\"" + num(noValue + 8) + "\" y=\"" + num(barRow) + "\">no value</text>\n";
    }
    svg += "</g>\n";
  }
  svg += "<text class=\"credit\" x=\"" + num(figureWidth - 8) + "\" y=\"" + num(creditRow) +
         "\" font-size=\"11\" text-anchor=\"end\">Made with Natural Earth" +
         (figure.credit.empty() ? "" : "; " + XmlText(figure.credit)) + "</text>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

SearchMap::SearchMap(const Version& version, const SearchRequest& request,
                     const SearchEnvironment& env, const MapLayerFiles& layers)
    : version_(version), name_(request.name) {
  // Has to be set before the thread starts: the reading uses `pass_` and `version_` through `this`
  // without a lock, so neither may change until it has ended.
  pass_ = FirstPassRun(version, request.mode, env);
  if (request.mode == SearchMode::Box) box_ = BoxOf(request);
  if (request.mode == SearchMode::Region && !request.ar6.empty())
    credit_ = std::string(kReferenceRegionsCredit);
  // What the search does not write is read beside it, on a thread that inherits the interrupts
  // held and so never takes one (see HoldInterrupts).
  std::string directory = pass_ ? PassDirectory(*pass_, env) : std::string();
  const HoldInterrupts held;
  // The directory, layers, request and environment are captured by value, as the constructor
  // returns while the thread is still reading. A failure to read the inventory is held in the
  // future and raised by `get` in Write.
  prepared_ = std::async(std::launch::async,
                         [this, directory = std::move(directory), layers, request, env] {
                           Prepared prepared;
                           if (pass_)
                             prepared.stations = ReadMapStations(version_, *pass_, directory);
                           // A region the search refuses ends it before the figure is asked for.
                           if (request.mode == SearchMode::Region) {
                             try {
                               prepared.region = ReadRegion(request, env).area.polygons();
                             } catch (const Failure&) {
                             }
                           }
                           // Built in place on this thread, so the outline files are read here
                           // too, after the inventory and the region.
                           prepared.layers.emplace(layers);
                           return prepared;
                         });
}

SearchMap::~SearchMap() {
  // The thread reads members of this object, so they must not go before it ends. After Write has
  // taken the result the future is no longer valid, and waiting on it would be undefined.
  if (prepared_.valid()) prepared_.wait();
}

// May be called only once, since `get` empties the future. The search's passes must have ended,
// because the stations it wrote are read back from their output.
FigureDrawn SearchMap::Write(OutputSet& set, const std::string& outputs,
                             const std::string& svgPath) {
  Prepared prepared = prepared_.get();
  // Starts with every station unselected, and stays so when there is no first pass or the set
  // holds no output of that name; the figure then has no title either.
  std::vector<std::uint8_t> selected(prepared.stations.size());
  MapFigure figure;
  const SetFile* written = pass_ ? set.Find(outputs + pass_->inventoryOutputSuffix) : nullptr;
  if (written) {
    selected = MarkWritten(prepared.stations, ReadWrittenStations(version_, written->temporary));
    figure.title = name_ + ": " + std::string(version_.name) + " " + pass_->words +
                   " stations of " + pass_->inventory;
  }
  // Framed on the stations written and on what chose them.
  std::vector<LonLat> points;
  for (std::size_t i = 0; i < prepared.stations.size(); ++i)
    if (selected[i])
      points.push_back({prepared.stations[i].longitude, prepared.stations[i].latitude});
  for (const Polygon& polygon : prepared.region) {
    const Bounds& b = polygon.bounds;
    points.insert(points.end(), {{b.west, b.south}, {b.east, b.north}});
  }
  if (box_) {
    // Within a turn east of its west edge, across 180 too.
    const double east = box_->across180 ? box_->maxLon + 360 : box_->maxLon;
    // FrameAround takes the smallest span holding its points, so corners alone could frame the
    // wrong side: -100 and 100 are only 160 degrees apart across the 180th meridian. A point every
    // 10 degrees along the south edge makes it keep the box's inside.
    for (double lon = box_->minLon; lon < east; lon += 10)
      points.push_back({lon, box_->minLat});
    points.insert(points.end(), {{east, box_->maxLat}, {box_->minLon, box_->maxLat}});
  }
  // The figure only views these vectors, so `prepared` and `selected` must live until MapSvg has
  // returned.
  figure.stations = prepared.stations;
  figure.selected = selected;
  figure.frame = FrameAround(points);
  figure.box = box_;
  figure.polygons = prepared.region;
  figure.credit = credit_;
  // Follows the framing, as the choice between coarse and fine outlines depends on the frame's
  // scale.
  const FigureDrawn drawn = prepared.layers->Draw(figure);
  TextWriter out(set, svgPath);
  out.Write(MapSvg(figure));
  out.Close();
  return drawn;
}

}  // namespace varnel
