/*
 * Checks the conversions between the text of fixed-column fields and numbers: cutting a field off
 * a line, reading it as an integer or a real, and writing a number back right-aligned. Accepted
 * inputs sit in tables of text and value, and rejected ones are checked through the exact message
 * of the ConversionFailure they raise, which quotes the field as it was read. The last test closes
 * the circle by feeding what ToReal reads into AppendFixed and comparing digits. The tests are
 * independent of one another, but the locale test changes process-wide state and has to put it
 * back.
 */
#include "core/record.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "support/testing.h"

namespace varnel {
namespace {

using testing::FailureMessage;

// Iw and Fw.d as texts.
std::string Int(std::int64_t value, int width) {
  // The append functions add to the end of an existing string, so starting from an empty one
  // leaves just the formatted field to compare.
  std::string s;
  AppendInt(s, value, width);
  return s;
}

std::string Fixed(double value, int width, int decimals, char point = '.') {
  std::string s;
  AppendFixed(s, value, width, decimals, point);
  return s;
}

TEST(EatChars, CutsFromTheLeftAndNeverFails) {
  // EatChars shortens the view it is given, so each call continues where the last one stopped:
  // "ABCDE" gives "AB" and leaves "CDE" behind.
  std::string_view line = "ABCDE";
  EXPECT_EQ(EatChars(line, 2), "AB");
  EXPECT_EQ(line, "CDE");
  EXPECT_EQ(EatChars(line, 0), "");
  EXPECT_EQ(line, "CDE");
  // More than the line holds: the rest, then empty texts.
  EXPECT_EQ(EatChars(line, 7), "CDE");
  EXPECT_EQ(line, "");
  EXPECT_EQ(EatChars(line, 3), "");
  EXPECT_EQ(line, "");

  std::string_view five = "12345";
  EXPECT_EQ(EatChars(five, 7), "12345");
  EXPECT_TRUE(five.empty());
}

// Leading blanks, tabs included, and leading zeros are accepted. The limit is on the value and not
// on the number of digits, so 21 zeros and a 1 still read as 1, and both ends of the 32-bit range
// are reachable.
TEST(ToInteger, AcceptsRightAlignedDecimalFields) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {" 42", 42},
      {"-999", -999},
      {"+7", 7},
      {"  12", 12},
      {"\t 12", 12},
      {" \t-5", -5},
      {"0012345", 12345},
      {"0", 0},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"+0000000000000000000001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    EXPECT_EQ(ToInteger(c.text), c.value);
  }
}

TEST(ToInteger, RejectsWithTheFieldTextInQuotes) {
  // Unlike ToReal, ToInteger refuses a blank after the number. The last three texts lie outside
  // the 32-bit range: two miss it by one, and the 20-digit one would not fit in 64 bits either, so
  // the range check must hold while digits are being gathered.
  const char* const cases[] = {
      "42 ",
      "",
      "   ",
      "+-5",
      "-+5",
      "--5",
      "- 5",
      "+",
      "-",
      "4 2",
      "42a",
      "0x1A",
      "1.0",
      "1e3",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(std::string("[") + text + "]");
    EXPECT_EQ(FailureMessage<ConversionFailure>([&] { ToInteger(text); }),
              "\"" + std::string(text) + "\" is an invalid integer");
  }
  // Control characters show as \xHH, so that the whole text shows, a NUL byte included.
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToInteger("\n42"); }),
            "\"\\x0A42\" is an invalid integer");
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToInteger("42\t"); }),
            "\"42\\x09\" is an invalid integer");
  // The explicit length of 3 keeps the NUL in the string; built from the bare literal, it would
  // end after "10" and be a valid number.
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToInteger(std::string("10\0", 3)); }),
            "\"10\\x00\" is an invalid integer");
  // The literal is split because "\05" in one piece would be a single octal escape. In two pieces
  // it is a NUL followed by the digit 5, three characters in all.
  EXPECT_EQ(FailureMessage<ConversionFailure>([] {
              ToReal(
                  std::string("1\0"
                              "5",
                              3));
            }),
            "\"1\\x005\" is an invalid float");
  // The two messages the user meets most: a trailing blank and an empty trailing field.
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToInteger("42 "); }),
            "\"42 \" is an invalid integer");
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToInteger(""); }), "\"\" is an invalid integer");
  // Callers that catch the general Failure type also receive conversion errors.
  EXPECT_THROW(ToInteger("x"), Failure);
}

// Blanks may stand on both sides here, and the last case shows that a carriage return and the
// control character 0x1A are passed over like blanks. A digit on one side of the point is enough,
// as in "-.5" and "5.".
TEST(ToReal, AcceptsBlanksAroundPointAndExponent) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {" 36.72 ", 36.72},    {"-.5", -0.5},        {"+.5", 0.5},      {"5.", 5.0},
      {"-999", -999.0},      {"  -117.3", -117.3}, {"\t7\t", 7.0},    {"0012.50", 12.5},
      {"1e3", 1000.0},       {"2.5E-2", 0.025},    {"-1.5e+2", -150}, {"1E0", 1.0},
      {"36.7200000", 36.72}, {"\r0.1\x1a", 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "]");
    EXPECT_DOUBLE_EQ(ToReal(c.text), c.value);
  }
}

// Every value the readers meet in fixed columns (signs, leading zeros, up to 15 digits and more)
// reads as the nearest double, bit for bit as the standard conversion gives it.
TEST(ToReal, DecimalsReadAsTheNearestDouble) {
  // 9007199254740993 is 2^53 + 1, which no double holds. It lies halfway between two doubles and
  // must go to the even one, 9007199254740992.
  std::vector<std::string> texts = {"0.1",
                                    "-0.0",
                                    "+0.3",
                                    "123456789012345",
                                    "1234567890.12345",
                                    "0.000000000000001",
                                    "1234567890123456",
                                    "9007199254740993",
                                    "-61.7833",
                                    "-999.9",
                                    "00017.1167"};
  // The start value is fixed so that a failure repeats on the next run. It must not be zero,
  // because xorshift would then yield nothing but zeros.
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;  // xorshift
    const auto digits = std::to_string(x % 100000000000ULL);
    // The remainder runs from 0 to the digit count inclusive, so the point can also land before
    // the first digit or after the last: "4567" may become ".4567", "45.67" or "4567.".
    const std::size_t point = x % (digits.size() + 1);
    texts.push_back(((x >> 40) & 1 ? "-" : "") + digits.substr(0, point) + "." +
                    digits.substr(point));
  }
  for (const std::string& text : texts) {
    double expected = 0;
    // std::from_chars does not accept a leading plus sign, so the reference conversion starts one
    // character later for such texts.
    const char* begin = text.data() + (text[0] == '+');
    std::from_chars(begin, text.data() + text.size(), expected);
    // Comparing bits rather than values also tells -0.0 from 0.0, which compare equal as doubles.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ToReal(text)), std::bit_cast<std::uint64_t>(expected))
        << text;
  }
}

TEST(ToReal, RejectsWithTheFieldTextInQuotes) {
  // "inf", "nan" and hexadecimal texts are refused although standard conversions can read them,
  // and so is an exponent written with d. Blanks around a bad number stay in the message, as in "
  // 36,72 ".
  const char* const cases[] = {
      "36,72", " 36,72 ", "1,5e2", "",       "   ", ".",     "-",      "+-5",
      "-+5",   "1e",      "1e+",   "e5",     ".e1", "1.2.3", "1 2",    "- 5",
      "inf",   "nan",     "0x10",  "36.72a", "1d5", "1e400", "-1e400",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(std::string("[") + text + "]");
    EXPECT_EQ(FailureMessage<ConversionFailure>([&] { ToReal(text); }),
              std::string("\"").append(text).append("\" is an invalid float"));
  }
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToReal("36,72"); }),
            "\"36,72\" is an invalid float");
}

// A number too small for a double reads as zero; one too large is refused.
TEST(ToReal, UnderflowReadsAsZero) {
  EXPECT_EQ(ToReal("1e-400"), 0.0);
  EXPECT_EQ(ToReal(" 1.5E-999 "), 0.0);
  EXPECT_EQ(ToReal("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(ToReal("123e-500"), 0.0);
  // The sign survives underflow. A comparison with 0.0 could not show this, since negative zero
  // equals zero.
  EXPECT_TRUE(std::signbit(ToReal("-1e-400")));
  EXPECT_EQ(ToLocaleReal("1e-400", ',', '.'), 0.0);
  EXPECT_DOUBLE_EQ(ToReal("1e-300"), 1e-300);
  // The size of the whole number decides, not the exponent alone: 0.001e312 is 1e309, above the
  // largest double of about 1.8e308.
  for (const char* text : {"1e400", "-1e400", "0.001e312"}) {
    EXPECT_EQ(FailureMessage<ConversionFailure>([&] { ToReal(text); }),
              std::string("\"").append(text).append("\" is an invalid float"));
  }
}

// A comma decimal separator in the process's locale must not make "36,72" a number.
TEST(ToReal, IgnoresTheProcessLocale) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
  };
  // The new locale takes ownership of the facet and deletes it with its last reference, so there
  // is no matching delete here.
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // Copied into a string because a later setlocale call may overwrite the text its returned
  // pointer refers to.
  std::string previousC = std::setlocale(LC_ALL, nullptr);
  // Where the machine has a comma locale, the C library's locale takes it too.
  std::string tried = "C++ global locale with ','";
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
    // A null result means the name is unknown on this machine and leaves the C locale as it was.
    // If none of the names exists, the test runs with the C++ locale change alone.
    if (std::setlocale(LC_ALL, name)) {
      tried += std::string(", C locale ") + name;
      break;
    }
  }
  SCOPED_TRACE(tried);
  EXPECT_EQ(FailureMessage<ConversionFailure>([] { ToReal("36,72"); }),
            "\"36,72\" is an invalid float");
  EXPECT_DOUBLE_EQ(ToReal("36.72"), 36.72);
  EXPECT_EQ(Fixed(36.72, 6, 2), " 36.72");
  // Both locales are shared by the whole process and would carry over into later tests. The EXPECT
  // checks above continue after a mismatch, so a failed comparison still reaches these two lines.
  std::setlocale(LC_ALL, previousC.c_str());
  std::locale::global(previous);
}

// The group separator is refused in the input rather than skipped. With ',' as decimal separator,
// dropping the dot from "12.5" would turn it into 125 without notice. The message must quote what
// was typed, not a text with its separators exchanged.
TEST(ToLocaleReal, UsesTheGivenSeparatorsAndShowsTheTypedText) {
  const struct {
    const char* text;
    char decimal;
    char group;
    bool valid;
    double value;
  } cases[] = {
      {"12,5", ',', '.', true, 12.5},
      {" 12,5 ", ',', '.', true, 12.5},
      {"-0,25", ',', '.', true, -0.25},
      {"45", ',', '.', true, 45.0},
      {"12.5", ',', '.', false, 0},
      {"1.234,5", ',', '.', false, 0},
      {"1,2,3", ',', '.', false, 0},
      {"12.5", '.', ',', true, 12.5},
      {" -117.3", '.', ',', true, -117.3},
      {"12,5", '.', ',', false, 0},
      {"1,234.5", '.', ',', false, 0},
      {"abc", ',', '.', false, 0},
      {"", '.', ',', false, 0},
      {"   ", ',', '.', false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.text + "] decimal '" + c.decimal + "' group '" + c.group +
                 "'");
    if (c.valid) {
      EXPECT_DOUBLE_EQ(ToLocaleReal(c.text, c.decimal, c.group), c.value);
    } else {
      EXPECT_EQ(
          FailureMessage<ConversionFailure>([&] { ToLocaleReal(c.text, c.decimal, c.group); }),
          "\"" + std::string(c.text) + "\" is an invalid float");
    }
  }
}

TEST(IsBlank, EmptyOrBlanksOnly) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank(" 0 "));
  EXPECT_FALSE(IsBlank("-999"));
}

// The width is a minimum: 12345678 in a width of 7 comes out with all 8 digits, and a width of 0
// means no padding. The smallest 64-bit value is included because its magnitude does not fit in a
// signed 64-bit integer, so simple negation would overflow.
TEST(FormatInt, RightAlignedNeverCut) {
  const struct {
    std::int64_t value;
    int width;
    const char* text;
  } cases[] = {
      {7, 3, "  7"},
      {-999, 3, "-999"},
      {12345678, 7, "12345678"},
      {12345, 7, "  12345"},  // a key read from [0012345]
      {0, 1, "0"},
      {0, 4, "   0"},
      {-5, 2, "-5"},
      {42, 0, "42"},
      {-42, 0, "-42"},
      {std::numeric_limits<std::int32_t>::min(), 12, " -2147483648"},
      {std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in I" + std::to_string(c.width));
    EXPECT_EQ(Int(c.value, c.width), c.text);
  }
  // Padding counts the characters of the number alone, not what the string already holds: 5 in a
  // width of 3 adds two blanks after "ab".
  std::string out = "ab";
  AppendInt(out, 5, 3);
  EXPECT_EQ(out, "ab  5");
}

// Rounding comes before padding, since it can add a digit: 9.996 becomes "10.00" and just fills a
// width of 5, while -9.996 becomes "-10.00" and runs over it.
TEST(FormatFixed, RoundsPadsAndNeverCuts) {
  const struct {
    double value;
    int width;
    int decimals;
    char point;
    const char* text;
  } cases[] = {
      {36.72, 6, 2, '.', " 36.72"},  {-117.3, 7, 2, '.', "-117.30"}, {0.5, 4, 1, '.', " 0.5"},
      {1234.5, 4, 1, '.', "1234.5"}, {-0.5, 3, 1, '.', "-0.5"},      {0.05, 5, 2, '.', " 0.05"},
      {12, 6, 2, '.', " 12.00"},     {9.996, 5, 2, '.', "10.00"},    {-9.996, 5, 2, '.', "-10.00"},
      {0.004, 5, 2, '.', " 0.00"},   {45.5, 0, 2, '.', "45.50"},     {45.5, 0, 4, '.', "45.5000"},
      {36.72, 6, 2, ',', " 36,72"},  {-117.3, 7, 2, ',', "-117,30"}, {1500, 0, 1, ',', "1500,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in F" + std::to_string(c.width) + "." +
                 std::to_string(c.decimals) + " point '" + c.point + "'");
    EXPECT_EQ(Fixed(c.value, c.width, c.decimals, c.point), c.text);
  }
  // Only the appended number takes the decimal separator.
  std::string out = "a.b";
  AppendFixed(out, 1.5, 4, 1, ',');
  EXPECT_EQ(out, "a.b 1,5");
}

// A field with d decimals comes back with exactly the digits it was read with.
TEST(FormatFixed, WritesBackTheDigitsRead) {
  // Limit and step count units of the last decimal, so 1800000 with 4 decimals covers -180.0000 to
  // 180.0000. The larger ranges use steps above 1 to keep the number of values down.
  const struct {
    int decimals;
    std::int64_t limit;
    std::int64_t step;
  } ranges[] = {{1, 99999, 1}, {2, 99999, 1}, {3, 999999, 7}, {4, 1800000, 13}, {6, 99999999, 977}};
  for (const auto& r : ranges) {
    SCOPED_TRACE("decimals " + std::to_string(r.decimals));
    std::int64_t scale = 1;
    for (int i = 0; i < r.decimals; ++i)
      scale *= 10;
    for (std::int64_t n = -r.limit; n <= r.limit; n += r.step) {
      std::int64_t magnitude = n < 0 ? -n : n;
      std::string fraction = std::to_string(magnitude % scale);
      // The remainder loses its leading zeros and gets them back here. It is smaller than scale,
      // so it never has more digits than decimals and the subtraction cannot wrap. With 2
      // decimals, n = -5 gives "5", then "05", and finally "-0.05".
      fraction.insert(0, static_cast<std::size_t>(r.decimals) - fraction.size(), '0');
      // The sign is taken from n because the integer part may be 0, which cannot carry it.
      std::string text = n < 0 ? "-" : "";
      text.append(std::to_string(magnitude / scale)).append(".").append(fraction);
      std::string written = Fixed(ToReal(text), 0, r.decimals);
      if (written != text) {
        ADD_FAILURE() << "read [" << text << "], wrote [" << written << "]";
        // One mismatch per range is enough; going on could report many thousands of values with
        // the same cause.
        break;
      }
    }
  }
}

}  // namespace
}  // namespace varnel
