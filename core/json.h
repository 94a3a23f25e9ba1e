#pragma once
// JSON (RFC 8259) as the program reads and writes it: GeoJSON outlines and regions, and the
// records of its searches.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// A JSON value, with where it begins in its text for messages.
struct Json {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;               // a string, in UTF-8
  std::vector<Json> items;        // of an array; of an object, its members' values
  std::vector<std::string> keys;  // of an object, its members' names
  std::size_t offset = 0;
  // Read with packed numbers: an array of numbers only, or of such arrays all of one length
  // (the positions of a GeoJSON ring), holds them here instead of in `items`, row after row,
  // `stride` numbers a row, and where each row begins. 0: not packed.
  std::vector<double> numbers;
  std::size_t stride = 0;
  std::vector<std::size_t> rowOffsets;  // where stride > 1
  std::size_t Rows() const { return stride == 0 ? 0 : numbers.size() / stride; }

  const Json* Member(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &items[i];
    return nullptr;
  }

  // Building a document.
  static Json String(std::string text);
  static Json Number(double number);
  static Json Boolean(bool value);
  static Json Object();
  static Json Array();
  Json& Set(std::string key, Json value);  // appends a member to an object
  Json& Append(Json value);                // appends an item to an array
};

// What is wrong with a text, and at which byte offset.
struct JsonProblem {
  std::string what;
  std::size_t offset;
};

// The document `text` holds; raises JsonProblem. Nesting is bounded, so that a hostile text
// cannot exhaust the stack. `packNumbers` packs arrays of numbers (see Json::numbers): a million
// positions then take a few allocations, not millions.
Json ParseJson(std::string_view text, bool packNumbers = false);

// "line L, column C" of a byte offset in `text`, counting from 1.
std::string JsonPlace(std::string_view text, std::size_t offset);

// The document `value` is, pretty-printed (two blanks an indent), ending with a line end.
// Numbers are written as the shortest text that reads back as the same double.
std::string JsonText(const Json& value);

// Appends `value` as JsonText lays it out at nesting depth `depth` (its inner lines indented one
// level deeper), without a line end after it.
void AppendJsonText(std::string& out, const Json& value, int depth);

// Appends `text` as a JSON string, in double quotes, escaping what JSON requires.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace varnel
