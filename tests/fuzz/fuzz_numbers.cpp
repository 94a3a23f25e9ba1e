// Converts fields cut from the fuzzed bytes as records are cut, holds each conversion against
// what its header promises, and writes every accepted value back in fixed widths.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/record.h"
#include "fuzz_support.h"

namespace {

using varnel::fuzz::Check;

constexpr std::size_t kMaxInput = 48;  // beyond this, longer fields add exceptions, not paths
constexpr int kMaxWidth = 10;
constexpr int kMaxDecimals = 6;

struct Separators {
  char decimal;
  char group;
};
constexpr Separators kLocales[] = {{'.', ','}, {',', '.'}, {',', ' '}, {'.', '\''}};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks or tabs, optional sign, digits, nothing after, within 32 bits.
std::optional<std::int32_t> ModelInteger(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    magnitude = std::min<std::int64_t>(magnitude * 10 + (s[i] - '0'), std::int64_t{1} << 32);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Sign, digits with an optional '.', optional exponent; the caller has trimmed the blanks.
// Written as a pattern, apart from the scanner it checks.
bool IsRealSyntax(std::string_view s) {
  static const std::regex kReal(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(s.begin(), s.end(), kReal);
}

std::string_view TrimControlsAndBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  return s;
}

// The message quotes the field; how it shows control characters is the message's business.
void CheckRefusal(const varnel::ConversionFailure& failure, const char* kind) {
  const std::string_view message = failure.what();
  Check(message.starts_with('"') && message.ends_with(std::string("\" is an invalid ") + kind),
        "the refusal does not quote the field");
}

std::optional<std::int32_t> TryInteger(std::string_view field) {
  try {
    return varnel::ToInteger(field);
  } catch (const varnel::ConversionFailure& failure) {
    CheckRefusal(failure, "integer");
    return std::nullopt;
  }
}

std::optional<double> TryReal(std::string_view field) {
  try {
    return varnel::ToReal(field);
  } catch (const varnel::ConversionFailure& failure) {
    CheckRefusal(failure, "float");
    return std::nullopt;
  }
}

std::optional<double> TryLocaleReal(std::string_view field, Separators locale) {
  try {
    return varnel::ToLocaleReal(field, locale.decimal, locale.group);
  } catch (const varnel::ConversionFailure& failure) {
    CheckRefusal(failure, "float");
    return std::nullopt;
  }
}

bool SameReal(double a, double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// Iw: the I0 text right-aligned in at least `width` columns, appended after what was there.
void CheckAppendInt(std::int64_t value) {
  const std::string digits = std::to_string(value);
  for (int width = 0; width <= kMaxWidth; ++width) {
    std::string out = "#";
    varnel::AppendInt(out, value, width);
    const std::size_t pad = digits.size() < static_cast<std::size_t>(width)
                                ? static_cast<std::size_t>(width) - digits.size()
                                : 0;
    Check(out == "#" + std::string(pad, ' ') + digits, "Iw differs from the I0 text padded");
  }
}

// Fw.d: blanks, then an optional '-', digits, and exactly `decimals` digits after the point;
// the text reads back within half a unit of its last digit.
void CheckAppendFixed(double value, char point) {
  for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
    for (int width = 0; width <= kMaxWidth; ++width) {
      std::string out = "#";
      varnel::AppendFixed(out, value, width, decimals, point);
      Check(out.front() == '#', "Fw.d replaced what was there");
      std::string_view text(out);
      text.remove_prefix(1);
      Check(text.size() >= static_cast<std::size_t>(width), "Fw.d narrower than w");
      const std::size_t blanks = text.find_first_not_of(' ');
      Check(blanks != std::string_view::npos, "Fw.d holds only blanks");
      Check(blanks == 0 || text.size() == static_cast<std::size_t>(width), "Fw.d padded beyond w");
      std::string_view number = text.substr(blanks);
      if (number.front() == '-') number.remove_prefix(1);
      Check(!number.empty() && IsDigit(number.front()), "Fw.d does not begin with a digit");
      const std::size_t pointAt = number.find(point);
      if (decimals == 0) {
        Check(pointAt == std::string_view::npos, "F.0 has a point");
      } else {
        Check(pointAt != std::string_view::npos && pointAt > 0, "Fw.d lacks digits or a point");
        Check(number.size() - pointAt - 1 == static_cast<std::size_t>(decimals),
              "Fw.d has not d digits after the point");
      }
      for (std::size_t i = 0; i < number.size(); ++i) {
        Check(i == pointAt || IsDigit(number[i]), "Fw.d holds a stray character");
      }
      std::string plain(text.substr(blanks));
      if (pointAt != std::string_view::npos) plain[plain.size() - number.size() + pointAt] = '.';
      const double back = std::strtod(plain.c_str(), nullptr);
      const double halfUnit = 0.5 * std::pow(10.0, -decimals);
      Check(std::fabs(back - value) <= halfUnit * (1 + 1e-9) + std::fabs(value) * 1e-15,
            "Fw.d does not read back as the value");
    }
  }
}

void CheckInteger(std::string_view field) {
  const std::optional<std::int32_t> value = TryInteger(field);
  Check(value == ModelInteger(field), "ToInteger differs from blanks, sign and digits");
  if (!value) return;
  CheckAppendInt(*value);
  std::string i0;
  varnel::AppendInt(i0, *value, 0);
  Check(TryInteger(i0) == value, "I0 does not convert back");
}

void CheckReal(std::string_view field) {
  const std::optional<double> value = TryReal(field);
  const std::string_view trimmed = TrimControlsAndBlanks(field);
  if (!IsRealSyntax(trimmed)) {
    Check(!value, "ToReal took text that is no number");
    return;
  }
  const std::string text(trimmed);
  const double nearest = std::strtod(text.c_str(), nullptr);
  if (std::isinf(nearest)) {
    Check(!value, "ToReal took a number beyond every double");
  } else if (std::fabs(nearest) < DBL_MIN) {
    // Below the normal doubles the value may be read as zero of its sign.
    Check(value.has_value(), "ToReal refused a number too small to hold");
    Check(std::signbit(*value) == std::signbit(nearest) && (*value == 0 || *value == nearest),
          "ToReal read a tiny number as neither zero nor its nearest double");
  } else {
    Check(value.has_value(), "ToReal refused a number in range");
    Check(SameReal(*value, nearest), "ToReal differs from strtod");
  }
  if (!value) return;
  Check(std::isfinite(*value), "ToReal gave no finite value");
  CheckAppendFixed(*value, '.');
  CheckAppendFixed(*value, ',');
}

// The locale's decimal separator stands for '.', which it then excludes; a group separator
// anywhere is refused.
void CheckLocaleReal(std::string_view field, Separators locale) {
  const std::optional<double> value = TryLocaleReal(field, locale);
  std::optional<double> expected;
  const bool foreignPoint = locale.decimal != '.' && field.find('.') != std::string_view::npos;
  if (field.find(locale.group) == std::string_view::npos && !foreignPoint) {
    std::string translated(field);
    for (char& c : translated) {
      if (c == locale.decimal) c = '.';
    }
    expected = TryReal(translated);
  }
  Check(value.has_value() == expected.has_value(), "ToLocaleReal takes what ToReal would not");
  if (value) Check(SameReal(*value, *expected), "ToLocaleReal differs from ToReal");
}

void CheckField(std::string_view field, Separators locale) {
  CheckInteger(field);
  CheckReal(field);
  CheckLocaleReal(field, locale);
}

}  // namespace

// The first byte sets the field width and the locale; the rest is cut into fields of that width
// with EatChars, and each field and each prefix ending with one is converted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t width = 1 + data[0] % 16;
  const Separators locale = kLocales[(data[0] >> 4) % std::size(kLocales)];
  const std::string_view all(reinterpret_cast<const char*>(data) + 1,
                             std::min(size - 1, kMaxInput));
  CheckField(all, locale);
  std::string_view rest = all;
  while (!rest.empty()) {
    CheckField(varnel::EatChars(rest, width), locale);
    if (!rest.empty()) CheckField(all.substr(0, all.size() - rest.size()), locale);
  }
  if (all.size() >= sizeof(std::int64_t)) {
    std::int64_t raw;
    std::memcpy(&raw, all.data(), sizeof raw);
    CheckAppendInt(raw);
  }
  return 0;
}
