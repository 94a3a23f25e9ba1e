#include "core/record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "core/failure.h"

namespace varnel {
namespace {

[[noreturn]] void InvalidInteger(std::string_view field) {
  throw ConversionFailure(Quoted(field) + " is an invalid integer");
}

[[noreturn]] void InvalidFloat(std::string_view field) {
  throw ConversionFailure(Quoted(field) + " is an invalid float");
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// True when `s` is: optional sign, digits with an optional '.' (one digit at least), optional
// exponent with optional sign and digits.
bool IsRealText(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i]))
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i]))
      ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// Whether a real of valid text lies below 1 in magnitude: the power of ten of its first
// significant digit, exponent included, is negative. Decides whether a number out of range
// underflows (it is read as zero) or overflows (it is refused).
bool BelowOne(std::string_view s) {
  std::size_t i = s.front() == '+' || s.front() == '-' ? 1 : 0;
  long lead = 0;  // power of ten of the first significant digit
  bool significant = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (significant) {
      ++lead;
    } else if (s[i] != '0') {
      significant = true;
    }
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      if (!significant) {
        --lead;
        significant = s[i] != '0';
      }
    }
  }
  long exponent = 0;
  if (i < s.size()) {  // 'e' or 'E', then an optional sign and digits
    ++i;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    for (; i < s.size(); ++i)
      exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000'000L);
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

double ParseRealText(std::string_view s, std::string_view original) {
  const bool negative = s.front() == '-';
  if (s.front() == '+') s.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ptr != s.data() + s.size()) InvalidFloat(original);
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold: the nearest double is zero.
    if (BelowOne(s)) return negative ? -0.0 : 0.0;
    InvalidFloat(original);
  }
  if (ec != std::errc()) InvalidFloat(original);
  return value;
}

// The value of the text every inventory's coordinates have, an optional sign, digits and a point
// with digits after it, 15 digits at most: their integer over a power of ten, both exact as
// doubles, which one division rounds as from_chars does. None for any other text.
std::optional<double> ShortDecimal(std::string_view s) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
  std::int64_t digits = 0;
  int count = 0, decimals = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (IsDigit(c) && count < 15) {
      digits = digits * 10 + (c - '0');
      ++count;
      if (decimals >= 0) ++decimals;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0) return std::nullopt;
  const double value = static_cast<double>(digits) / kTens[std::max(decimals, 0)];
  return negative ? -value : value;
}

void PadLeft(std::string& out, std::size_t length, int width) {
  if (width > 0 && length < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - length, ' ');
  }
}

}  // namespace

std::int32_t ToInteger(std::string_view field) {
  std::string_view s = field;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  // from_chars takes a '-' but no '+'.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') InvalidInteger(field);
  }
  std::int32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) InvalidInteger(field);
  return value;
}

double ToReal(std::string_view field) {
  std::string_view s = field;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
  if (const std::optional<double> value = ShortDecimal(s)) return *value;
  if (!IsRealText(s)) InvalidFloat(field);
  return ParseRealText(s, field);
}

double ToLocaleReal(std::string_view text, char decimal, char group) {
  std::string s(text);
  if (s.find(group) != std::string::npos) InvalidFloat(text);
  if (decimal != '.') {
    if (s.find('.') != std::string::npos) InvalidFloat(text);
    for (char& c : s) {
      if (c == decimal) c = '.';
    }
  }
  try {
    return ToReal(s);
  } catch (const ConversionFailure&) {
    InvalidFloat(text);
  }
}

namespace {

// In byte order, as here: '-' before the digits, they before the letters, and '_' last.
constexpr std::string_view kIdCharacters = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
static_assert([] {
  std::uint64_t power = 1;
  for (std::size_t i = 0; i < kMaxIdPartColumns; ++i)
    power *= kIdCharacters.size();
  return power <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}());

}  // namespace

// Each byte's place among kIdCharacters, or -1: every inventory line's identifier is read
// through it.
constexpr std::array<std::int8_t, 256> kIdPlaces = [] {
  std::array<std::int8_t, 256> places{};
  places.fill(-1);
  for (std::size_t i = 0; i < kIdCharacters.size(); ++i)
    places[static_cast<unsigned char>(kIdCharacters[i])] = static_cast<std::int8_t>(i);
  return places;
}();

bool IsIdText(std::string_view text) {
  return std::ranges::all_of(text,
                             [](char c) { return kIdPlaces[static_cast<unsigned char>(c)] >= 0; });
}

std::int64_t IdNumber(std::string_view part) {
  std::int64_t number = 0;
  for (char c : part)
    number = number * static_cast<std::int64_t>(kIdCharacters.size()) +
             kIdPlaces[static_cast<unsigned char>(c)];
  return number;
}

TextKey ToTextKey(std::string_view id, std::size_t countryColumns, std::size_t length) {
  if (id.size() != length || !IsIdText(id)) {
    throw ConversionFailure(Quoted(id) + " is an invalid station ID");
  }
  return {IdNumber(id.substr(0, countryColumns)), IdNumber(id.substr(countryColumns))};
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

void AppendInt(std::string& out, std::int64_t value, int width) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::size_t length = static_cast<std::size_t>(end - digits);
  PadLeft(out, length, width);
  out.append(digits, length);
}

void AppendFixed(std::string& out, double value, int width, int decimals, char point) {
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {  // only for values beyond any field this program reads
    ptr = buf;
    for (char c : std::string_view("nan"))
      *ptr++ = c;
  }
  std::size_t length = static_cast<std::size_t>(ptr - buf);
  PadLeft(out, length, width);
  std::ranges::replace(buf, ptr, '.', point);
  out.append(buf, length);
}

std::string FixedText(double value, int decimals, char point) {
  if (value == 0) value = 0;
  std::string text;
  AppendFixed(text, value, 0, decimals, point);
  return text;
}

std::string Grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, 1, ',');
  return digits;
}

}  // namespace varnel
