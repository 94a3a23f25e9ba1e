#pragma once
// Cutting fixed-column records and writing numbers back in fixed widths.
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// Removes the first `count` characters of `line` and returns them; fewer when the line is shorter.
inline std::string_view EatChars(std::string_view& line, std::size_t count) {
  std::string_view field = line.substr(0, count);
  line.remove_prefix(field.size());
  return field;
}

// Optional blanks or tabs, optional sign, digits, nothing after; else "\"text\" is an invalid
// integer".
std::int32_t ToInteger(std::string_view field);

// Blanks at both ends ignored; sign, digits with optional '.', optional exponent.
// Else "\"text\" is an invalid float".
double ToReal(std::string_view field);

// A real typed with the locale's decimal separator `decimal` (and `group` as thousands separator,
// which is refused). Blank text is the caller's business.
double ToLocaleReal(std::string_view text, char decimal, char group);

// A station identifier of `length` characters A-Z, 0-9, '-' or '_' (as GHCN4's "USW00094728"
// and "US10BOX_001"): the number of each part that orders identifiers as their bytes do ('-'
// before the digits, the digits before the letters, '_' after them). Text of another length or with
// other characters raises
// "\"text\" is an invalid station ID".
struct TextKey {
  std::int64_t country;
  std::int64_t station;
};
TextKey ToTextKey(std::string_view id, std::size_t countryColumns, std::size_t length);

// Whether every character is one a station identifier may hold.
bool IsIdText(std::string_view text);

// The number ordering the characters of an identifier's part as their bytes; a part holds at
// most kMaxIdPartColumns characters (38 to that power fits 63 bits).
inline constexpr std::size_t kMaxIdPartColumns = 12;
std::int64_t IdNumber(std::string_view part);

// True when the text is empty or holds only blanks.
bool IsBlank(std::string_view text);

// The text without the blanks at its ends.
std::string_view Trimmed(std::string_view text);

// The text with a-z made A-Z (A-Z made a-z) and every other byte as it is.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// A count as messages write it: "1,432,881".
std::string Grouped(std::uint64_t number);

// Iw: right-aligned in at least `width` columns; never cut.
void AppendInt(std::string& out, std::int64_t value, int width);

// Fw.d: fixed point with `decimals` digits after `point`, right-aligned in at least `width`
// columns; never cut.
void AppendFixed(std::string& out, double value, int width, int decimals, char point = '.');
// The same as a text of its own, without padding; zero is never "-0.00".
std::string FixedText(double value, int decimals, char point = '.');

}  // namespace varnel
