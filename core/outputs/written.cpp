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
  } else {
    std::string_view numbers = text;
    const std::int64_t country = ToInteger(EatChars(numbers, key_.countryColumns));
    nextKey_ = {country, ToInteger(EatChars(numbers, key_.stationColumns))};
  }
}

void WrittenStations::Next(WrittenStation& station) {
  station.key = nextKey_;
  station.line = std::move(nextLine_);
  station.rests.clear();
  const std::string_view keyText = std::string_view(station.line).substr(0, key_.columns());
  Station s;
  s.country = nextKey_.first;
  s.station = nextKey_.second;
  if (key_.text) s.id = keyText;
  station.id = FullStationId(s, key_);
  pending_ = false;
  while (!in_.Eof()) {
    const std::string_view line = in_.ReadLine();
    if (line.substr(0, key_.columns()) != keyText) {
      Start(line);
      return;
    }
    station.rests.emplace_back(line.substr(key_.columns()));
  }
}

}  // namespace varnel
