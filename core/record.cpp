#include "core/record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/failure.h"

namespace varnel {
namespace {

[[noreturn]] void InvalidInteger(std::string_view field) {
  throw ConversionFailure("\"" + std::string(field) + "\" is an invalid integer");
}

[[noreturn]] void InvalidFloat(std::string_view field) {
  throw ConversionFailure("\"" + std::string(field) + "\" is an invalid float");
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

double ParseRealText(std::string_view s, std::string_view original) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ptr != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    InvalidFloat(original);
  }
  if (ec == std::errc::result_out_of_range) InvalidFloat(original);
  return value;
}

void PadLeft(std::string& out, std::size_t length, int width) {
  if (width > 0 && length < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - length, ' ');
  }
}

}  // namespace

std::int32_t ToInteger(std::string_view field) {
  // Key columns are blanks then at most nine digits: no overflow, no sign to look at.
  std::size_t first = 0;
  while (first < field.size() && field[first] == ' ')
    ++first;
  if (first < field.size() && field.size() - first <= 9) {
    std::int32_t value = 0;
    std::size_t i = first;
    for (; i < field.size(); ++i) {
      unsigned digit = static_cast<unsigned char>(field[i]) - unsigned{'0'};
      if (digit > 9) break;
      value = value * 10 + static_cast<std::int32_t>(digit);
    }
    if (i == field.size()) return value;
  }
  std::string_view s = field;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') InvalidInteger(field);
  }
  if (s.empty()) InvalidInteger(field);
  std::int32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) InvalidInteger(field);
  return value;
}

double ToReal(std::string_view field) {
  std::string_view s = field;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
    s.remove_suffix(1);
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

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string IntToStr(std::int64_t value) {
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, ptr);
}

char* FormatIntTo(char* out, std::int64_t value, int width) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[20];
  char* end = digits + sizeof digits;
  char* p = end;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  while (magnitude >= 100) {  // two digits a step: keys run to eight digits
    std::size_t pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (magnitude >= 10) {
    std::size_t pair = static_cast<std::size_t>(magnitude) * 2;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  const std::size_t count = static_cast<std::size_t>(end - p);
  const std::size_t length = count + (value < 0 ? 1 : 0);
  const std::size_t field = static_cast<std::size_t>(std::max(width, 0));
  for (std::size_t i = length; i < field; ++i)
    *out++ = ' ';
  if (value < 0) *out++ = '-';
  while (p != end)
    *out++ = *p++;
  return out;
}

void AppendInt(std::string& out, std::int64_t value, int width) {
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(std::max(width, 0)) + kMaxIntChars);
  char* end = FormatIntTo(out.data() + start, value, width);
  out.resize(static_cast<std::size_t>(end - out.data()));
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
  std::size_t start = out.size();
  out.append(buf, length);
  if (point != '.') {
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] == '.') out[i] = point;
    }
  }
}

}  // namespace varnel
