/*
 * Reads a data output with one station line of lookahead: a station's records end only where a
 * line with another key appears, so Start keeps that line and the following Next hands it out.
 * Next needs done() to be false.
 */
#include "core/outputs/written.h"

#include "core/monthly.h"
#include "core/record.h"

namespace varnel {

WrittenStations::WrittenStations(const WrittenOutput& output, const KeyLayout& key)
    : in_(output.path), key_(key) {
  for (std::size_t i = 0; i < output.headerLines && !in_.Eof(); ++i)
    in_.ReadLine();
  if (!in_.Eof()) Start(in_.ReadLine());
}

void WrittenStations::Start(std::string_view line) {
  nextLine_.assign(line);
  pending_ = true;
  const std::string_view text = std::string_view(nextLine_).substr(0, key_.columns());
  if (key_.text) {
    const TextKey id = ToTextKey(text, key_.countryColumns, key_.columns());
    nextKey_ = {id.country, id.station};
    nextId_.assign(text);
  } else {
    std::string_view numbers = text;
    const std::int64_t country = ToInteger(EatChars(numbers, key_.countryColumns));
    nextKey_ = {country, ToInteger(EatChars(numbers, key_.stationColumns))};
    Station s;
    s.country = nextKey_.first;
    s.station = nextKey_.second;
    nextId_ = FullStationId(s, key_);
  }
}

void WrittenStations::Next(WrittenStation& station) {
  station.key = nextKey_;
  station.line.swap(nextLine_);
  station.bytes.clear();
  station.ends.clear();
  // Viewed in station.line, after the swap, which stays unchanged while the records are compared.
  const std::string_view keyText = std::string_view(station.line).substr(0, key_.columns());
  station.id.swap(nextId_);
  // Only Start sets this again, so reaching the end of the file leaves done() true.
  pending_ = false;
  while (!in_.Eof()) {
    const std::string_view line = in_.ReadLine();
    if (line.substr(0, key_.columns()) != keyText) {
      Start(line);
      return;
    }
    station.bytes += line.substr(key_.columns());
    // Rests of 5 and 7 bytes give ends 5 and 12, so rest(1) is the 7 bytes from 5.
    station.ends.push_back(station.bytes.size());
  }
}

}  // namespace varnel
