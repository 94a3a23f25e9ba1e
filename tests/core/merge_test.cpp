#include "core/merge.h"

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/textfile.h"
#include "support/testing.h"

namespace varnel {
namespace {

using testing::FailureMessage;
using testing::JoinLines;
using testing::ReadBytes;
using testing::WriteBytes;

struct Target {
  std::int32_t country, station;
};

// Runs one merge call per target over a data file of keys 3 + 4 columns and rest width 6.
class MergeTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    data_ = (dir() / "data").string();
    out_ = (dir() / "out").string();
  }

  std::string Merge(const std::string& data, std::vector<Target> targets, MergeForm form) {
    WriteBytes(data_, data);
    TextReader in(data_);
    TextWriter out(out_);
    MergeCursor cursor(in, out, {.countryColumns = 3, .stationColumns = 4}, 6);
    for (const Target& t : targets)
      cursor.Merge(t.country, t.station, form);
    out.Close();
    return ReadBytes(out_);
  }

  std::string data_, out_;  // the data file and the output
};

const std::string kData =
    "1010001r1\n"
    "1010002r2a\n"
    "1010002r2b\n"
    "1010005r5\n"
    "1020001q1\n"
    "1020003q3\n"
    "1020003q3b\n";

TEST_F(MergeTest, CopiesEachTargetsRecordsWithKeysRewrittenAndRestCut) {
  WriteBytes(data_, "1010002abcdefghij\n1010002xy\n1010003z\n");
  TextReader in(data_);
  TextWriter out(out_);
  MergeCursor cursor(in, out, {.countryColumns = 3, .stationColumns = 4}, 6);
  cursor.Merge(101, 2, MergeForm::WithinCountryEntry);
  out.Close();
  EXPECT_EQ(ReadBytes(out_), JoinLines({"101   2abcdef", "101   2xy"}));
  // Left on the first record past the station: the next station's call copies it.
  out.Create(out_);
  cursor.Merge(101, 3, MergeForm::WithinCountryEntry);
  out.Close();
  EXPECT_EQ(ReadBytes(out_), JoinLines({"101   3z"}));
}

TEST_F(MergeTest, FormsAgreeOnOneCountry) {
  for (MergeForm form : {MergeForm::WithinCountryEntry, MergeForm::Ordered}) {
    SCOPED_TRACE(static_cast<int>(form));
    // Adjacent stations, a station without records, a station whose records end the block.
    EXPECT_EQ(Merge(kData, {{101, 1}, {101, 2}, {101, 3}, {101, 5}}, form),
              JoinLines({"101   1r1", "101   2r2a", "101   2r2b", "101   5r5"}));
  }
}

TEST_F(MergeTest, StationWithoutRecordsLeavesCursorForTheNext) {
  EXPECT_EQ(Merge(kData, {{101, 4}, {101, 5}}, MergeForm::WithinCountryEntry),
            JoinLines({"101   5r5"}));
}

TEST_F(MergeTest, RecordsEndingTheFileAreCopiedAndLaterCallsCopyNothing) {
  EXPECT_EQ(Merge(kData, {{102, 3}, {102, 7}, {103, 1}}, MergeForm::Ordered),
            JoinLines({"102   3q3", "102   3q3b"}));
  EXPECT_EQ(
      Merge("1010001a\n1010009b", {{101, 9}, {101, 10}, {101, 11}}, MergeForm::WithinCountryEntry),
      JoinLines({"101   9b"}));
}

TEST_F(MergeTest, RecordReadBeforeTheEndStaysPending) {
  // Station 8 is the last record; the call for station 7 reads it and leaves it pending.
  EXPECT_EQ(Merge("1010001a\n1010008b\n", {{101, 7}, {101, 8}}, MergeForm::WithinCountryEntry),
            JoinLines({"101   8b"}));
}

TEST_F(MergeTest, OnlyTheFirstRunOfASplitStationIsCopied) {
  EXPECT_EQ(Merge("1010002a\n1010003x\n1010002b\n", {{101, 2}}, MergeForm::WithinCountryEntry),
            JoinLines({"101   2a"}));
}

TEST_F(MergeTest, AnotherCountrysSameStationNumberEndsTheBlock) {
  // The record of country 102 with station 5 must not land in 101/5's block.
  EXPECT_EQ(Merge("1010005a\n1020005b\n1020006c\n", {{101, 5}, {102, 5}}, MergeForm::Ordered),
            JoinLines({"101   5a", "102   5b"}));
  EXPECT_EQ(Merge("1010005a\n1020005b\n", {{101, 5}}, MergeForm::WithinCountryEntry),
            JoinLines({"101   5a"}));
}

TEST_F(MergeTest, OrderedEntryCrossesCountriesToASmallerStationNumber) {
  // Target (101, 5) then (102, 1) with the unselected 101/7 between: only the ordered test
  // moves on to the smaller number.
  const std::string data = "1010005r5\n1010007r7\n1020001q1\n";
  EXPECT_EQ(Merge(data, {{101, 5}, {102, 1}}, MergeForm::Ordered),
            JoinLines({"101   5r5", "102   1q1"}));
  EXPECT_EQ(Merge(data, {{101, 5}, {102, 1}}, MergeForm::WithinCountryEntry),
            JoinLines({"101   5r5"}));
}

TEST_F(MergeTest, FilteredScanWritesOnlyTheRequestedCountry) {
  const std::string data = "1000002z\n1010002a\n1010002b\n1010003c\n1020002d\n";
  EXPECT_EQ(Merge(data, {{101, 2}}, MergeForm::FilteredScan), JoinLines({"101   2a", "101   2b"}));
  EXPECT_EQ(Merge(data, {{102, 2}}, MergeForm::FilteredScan), JoinLines({"102   2d"}));
}

TEST_F(MergeTest, BadKeyRaisesAfterEarlierRecordsWereWritten) {
  WriteBytes(data_, "1010001a\n10100x1b\n");
  TextReader in(data_);
  TextWriter out(out_);
  MergeCursor cursor(in, out, {.countryColumns = 3, .stationColumns = 4}, 6);
  EXPECT_EQ(FailureMessage<ConversionFailure>(
                [&] { cursor.Merge(101, 1, MergeForm::WithinCountryEntry); }),
            "\"00x1\" is an invalid integer");
  out.Close();
  EXPECT_EQ(ReadBytes(out_), JoinLines({"101   1a"}));
}

}  // namespace
}  // namespace varnel
