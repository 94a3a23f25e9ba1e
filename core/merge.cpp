#include "core/merge.h"

#include "core/record.h"
#include "core/textfile.h"

namespace varnel {

void MergeCursor::Reset() {
  country_ = -999;
  station_ = -999;
  rest_ = " ";
  exhausted_ = false;
}

void MergeCursor::Read() {
  if (in_->Eof()) {
    exhausted_ = true;
    return;
  }
  std::string_view line = in_->ReadLine();
  country_ = ToInteger(EatChars(line, 3));
  station_ = ToInteger(EatChars(line, static_cast<std::size_t>(stationWidth_)));
  rest_ = EatChars(line, restWidth_);
}

void MergeCursor::Write() {
  scratch_.clear();
  AppendInt(scratch_, country_, 3);
  AppendInt(scratch_, station_, stationWidth_);
  scratch_ += rest_;
  scratch_ += "\r\n";
  out_->Write(scratch_);
}

void MergeCursor::Merge(std::int32_t country, std::int32_t station, MergeForm form) {
  if (exhausted_) return;
  if (form == MergeForm::FilteredScan) {
    if (!(country_ <= country && station_ < station)) return;
    // Only the requested country's records: the same station number recurs across countries.
    do {
      Read();
      if (At(country, station)) Write();
    } while (!exhausted_ && !(country_ > country || (country_ == country && station_ > station)));
    return;
  }
  bool enter = form == MergeForm::Ordered ? Below(country, station)
                                          : country_ <= country && station_ < station;
  if (enter) {
    do {
      Read();
    } while (!exhausted_ && Below(country, station));
  }
  // Country and station both: a record of another country with the same station number ends
  // the block instead of being copied into it.
  while (At(country, station)) {
    Write();
    Read();
  }
}

}  // namespace varnel
