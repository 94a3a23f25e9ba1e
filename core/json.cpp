/*
 * Parses JSON text into a tree of Json values and writes such trees back as indented text.
 * ParseJson runs a recursive descent parser with one cursor over the text; the first problem is
 * thrown as a JsonProblem with the cursor's byte offset, which JsonPlace turns into a line and
 * column. Where packing is asked for, arrays of numbers gather in one flat vector, and are spread
 * out into items again as soon as an item does not fit. Bytes that are no UTF-8 are written as
 * escapes that the parser turns back into the same bytes.
 */
#include "core/json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace varnel {
namespace {

// Serves one text and one call of Document. String and Number expect `at_` on the first character
// of their item, while Value and Expect skip blanks first; all four leave it just past what they
// read.
class Parser {
 public:
  Parser(std::string_view text, bool pack) : text_(text), pack_(pack) {}

  Json Document() {
    Json value = Value(0);
    Blanks();
    if (at_ < text_.size()) Fail("text after the end of the document");
    return value;
  }

 private:
  // Deeper than any document the program reads goes; a bound keeps a hostile file from
  // exhausting the stack.
  static constexpr int kMaxDepth = 64;

  // Reports the cursor's place, so a caller that wants the message to point further back moves
  // `at_` first, as Number does.
  [[noreturn]] void Fail(std::string what) const { throw JsonProblem{std::move(what), at_}; }

  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  void Expect(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) Fail(std::string("'") + c + "' expected");
    ++at_;
  }

  // Calls itself for members and items with a depth one greater. The outermost value has depth 0,
  // so depth 64 is still read and 65 refused, before any of that value is consumed.
  Json Value(int depth) {
    Blanks();
    if (at_ >= text_.size()) Fail("the text ends too early");
    if (depth > kMaxDepth) Fail("values nested too deep");
    Json value;
    value.offset = at_;
    const char c = text_[at_];
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++at_;
      Blanks();
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return value;
      }
      while (true) {
        Blanks();
        if (at_ >= text_.size() || text_[at_] != '"') Fail("a member name expected");
        std::string key = String();
        Expect(':');
        // Pushed in pairs, so that keys[i] names items[i]. A name that occurs twice is kept twice,
        // and Json::Member finds the first.
        value.keys.push_back(std::move(key));
        value.items.push_back(Value(depth + 1));
        Blanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ >= text_.size() || text_[at_] != '}') Fail("',' or '}' expected");
        ++at_;
        return value;
      }
    }
    if (c == '[') {
      value.kind = Json::Kind::Array;
      ++at_;
      Blanks();
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return value;
      }
      bool packing = pack_;
      while (true) {
        Blanks();
        // Once an item does not pack, those before it move to `items` and the rest of the array is
        // read there too, so that no array is split between `numbers` and `items`. If it is the
        // first item, Unpack finds nothing to move.
        if (packing && !Packed(value)) {
          Unpack(value);
          packing = false;
        }
        if (!packing) value.items.push_back(Value(depth + 1));
        Blanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ >= text_.size() || text_[at_] != ']') Fail("',' or ']' expected");
        ++at_;
        return value;
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::String;
      value.text = String();
      return value;
    }
    for (const auto& [word, kind] : {std::pair{std::string_view("true"), Json::Kind::Boolean},
                                     std::pair{std::string_view("false"), Json::Kind::Boolean},
                                     std::pair{std::string_view("null"), Json::Kind::Null}}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        value.kind = kind;
        value.boolean = word == "true";
        return value;
      }
    }
    value.kind = Json::Kind::Number;
    value.number = Number();
    return value;
  }

  bool AtNumber() const {
    return at_ < text_.size() && (text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9'));
  }

  // The next item of a packed array, read into it: a number of an array of numbers, or a row of
  // numbers of the row's length. False, with nothing read, for an item that does not pack.
  bool Packed(Json& array) {
    // A plain number packs only into an array that holds no rows yet, and a row only where no
    // plain number came before it.
    if (array.stride <= 1 && array.rowOffsets.empty() && AtNumber()) {
      array.numbers.push_back(Number());
      array.stride = 1;
      return true;
    }
    if (array.stride == 1 || at_ >= text_.size() || text_[at_] != '[') return false;
    const std::size_t start = at_, before = array.numbers.size();
    ++at_;
    while (true) {
      Blanks();
      if (!AtNumber()) break;
      array.numbers.push_back(Number());
      Blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ >= text_.size() || text_[at_] != ']') break;
      ++at_;
      const std::size_t row = array.numbers.size() - before;
      // In [[1,2],[3,4,5]] the first row sets the stride to 2. The second has 3 numbers, so they
      // are dropped, the cursor returns to its bracket and Value reads the row as an item.
      if (array.stride != 0 && row != array.stride) break;
      array.stride = row;
      array.rowOffsets.push_back(start);
      return true;
    }
    // Read again as any value, which reports what is wrong with it.
    array.numbers.resize(before);
    at_ = start;
    return false;
  }

  // The items packed so far as the values they are.
  static void Unpack(Json& array) {
    const std::size_t rows = array.Rows();
    for (std::size_t r = 0; r < rows; ++r) {
      Json row;
      row.kind = Json::Kind::Number;
      // Packing keeps where rows begin but not where single numbers do, so an unpacked number
      // takes the offset of the array or row that held it.
      row.offset = array.offset;
      if (array.stride == 1) {
        row.number = array.numbers[r];
      } else {
        row.kind = Json::Kind::Array;
        row.offset = array.rowOffsets[r];
        for (std::size_t k = 0; k < array.stride; ++k) {
          Json number;
          number.kind = Json::Kind::Number;
          number.number = array.numbers[r * array.stride + k];
          number.offset = row.offset;
          row.items.push_back(std::move(number));
        }
      }
      array.items.push_back(std::move(row));
    }
    array.numbers.clear();
    array.rowOffsets.clear();
    array.stride = 0;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON writes numbers.
  double Number() {
    // The grammar is walked by hand before the conversion, because from_chars alone would also
    // take "1.", "01" or "inf".
    const std::size_t begin = at_;
    const auto digits = [this] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const bool zero = at_ < text_.size() && text_[at_] == '0';
    if (!digits()) Fail("a value expected");
    // Up to here "0" has 1 character and "-0" has 2, and both pass; "012" has 3 and fails.
    if (zero && at_ - begin > (text_[begin] == '-' ? 2u : 1u)) {
      at_ = begin;
      Fail("a number with a leading zero");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) Fail("digits expected after '.'");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) Fail("digits expected in an exponent");
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text_.data() + begin, text_.data() + at_, number);
    // 1e999 fits the grammar but no double. The cursor goes back so that the message points at the
    // number's start.
    if (error != std::errc() || end != text_.data() + at_ || !std::isfinite(number)) {
      at_ = begin;
      Fail("a number out of range");
    }
    return number;
  }

  // The cursor must be on the opening quote. Bytes outside escapes are copied without a check that
  // they are UTF-8.
  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= text_.size()) Fail("a string without its closing '\"'");
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (c != '\\') {
        out += c;
        ++at_;
        continue;
      }
      ++at_;
      if (at_ >= text_.size()) Fail("a string without its closing '\"'");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = Hex4();
          // A pair of surrogates names one character beyond the first plane.
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second
            // escape is no low surrogate, the cursor goes back so that it is read on its own, and
            // the first becomes U+FFFD.
            const std::size_t back = at_;
            at_ += 2;
            const std::uint32_t low = Hex4();
            if (low >= 0xDC00 && low < 0xE000) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = back;
            }
          }
          // Tested after the pairs, so that a low half from DC80 to DCFF is not taken for a byte
          // when its high half stands before it. DCE9 alone gives the byte E9.
          if (code >= 0xDC80 && code < 0xDD00) {
            // A byte that was no UTF-8 where the text was written (see AppendJsonString).
            out += static_cast<char>(code - 0xDC00);
            break;
          }
          if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // a lone surrogate
          AppendUtf8(out, code);
          break;
        }
        default:
          --at_;
          Fail("an unknown escape in a string");
      }
    }
  }

  std::uint32_t Hex4() {
    // from_chars stops without an error at the first character that is no digit, so all four are
    // checked beforehand; two digits and the closing quote would otherwise pass.
    if (at_ + 4 > text_.size() ||
        !std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                     text_.begin() + static_cast<std::ptrdiff_t>(at_ + 4),
                     [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })) {
      Fail("four hexadecimal digits expected after \\u");
    }
    std::uint32_t code = 0;
    std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    at_ += 4;
    return code;
  }

  // Splits the code into groups of six bits behind a lead byte that tells the length: U+00E9 gives
  // 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    const auto byte = [&out](std::uint32_t b) { out += static_cast<char>(b); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | (code >> 6));
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | (code >> 12));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | (code >> 18));
      byte(0x80 | ((code >> 12) & 0x3F));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  std::string_view text_;
  bool pack_;
  std::size_t at_ = 0;
};

// `indent` is the level of the value's closing bracket; its items go one deeper. Arrays are
// written from `items` and not from `numbers`, so this is for trees built with Set and Append or
// parsed without packing.
void AppendText(std::string& out, const Json& value, int indent) {
  const auto newline = [&out](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(2 * level), ' ');
  };
  switch (value.kind) {
    case Json::Kind::Null:
      out += "null";
      return;
    case Json::Kind::Boolean:
      out += value.boolean ? "true" : "false";
      return;
    case Json::Kind::Number: {
      char digits[32];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.number).ptr;
      out.append(digits, end);
      return;
    }
    case Json::Kind::String:
      AppendJsonString(out, value.text);
      return;
    case Json::Kind::Array:
    case Json::Kind::Object: {
      const bool object = value.kind == Json::Kind::Object;
      out += object ? '{' : '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        newline(indent + 1);
        if (object) {
          AppendJsonString(out, value.keys[i]);
          out += ": ";
        }
        AppendText(out, value.items[i], indent + 1);
      }
      if (!value.items.empty()) newline(indent);
      out += object ? '}' : ']';
      return;
    }
  }
}

}  // namespace

Json Json::String(std::string text) {
  Json value;
  value.kind = Kind::String;
  value.text = std::move(text);
  return value;
}

Json Json::Number(double number) {
  Json value;
  value.kind = Kind::Number;
  value.number = number;
  return value;
}

Json Json::Boolean(bool b) {
  Json value;
  value.kind = Kind::Boolean;
  value.boolean = b;
  return value;
}

Json Json::Object() {
  Json value;
  value.kind = Kind::Object;
  return value;
}

Json Json::Array() {
  Json value;
  value.kind = Kind::Array;
  return value;
}

// Does not look for a member of the same name: a second one is appended and written too, while
// Member still finds the first.
Json& Json::Set(std::string key, Json value) {
  keys.push_back(std::move(key));
  items.push_back(std::move(value));
  return *this;
}

// For arrays only: on an object `keys` would fall behind `items`, and AppendText reads both by one
// index.
Json& Json::Append(Json value) {
  items.push_back(std::move(value));
  return *this;
}

void AppendJsonText(std::string& out, const Json& value, int depth) {
  AppendText(out, value, depth);
}

std::string JsonText(const Json& value) {
  std::string out;
  AppendText(out, value, 0);
  out += '\n';
  return out;
}

Json ParseJson(std::string_view text, bool packNumbers) {
  return Parser(text, packNumbers).Document();
}

std::string JsonPlace(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t line = 1 + std::count(text.begin(), text.begin() + offset, '\n');
  // The search begins one before the offset, so that an offset on a line end belongs to the line
  // it closes.
  const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t column =
      offset - (lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 where none begins there.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(0);
  // C0 and C1 could begin only overlong forms, and F5 and above only code points past U+10FFFF, so
  // they count as no beginning.
  std::size_t length = b < 0x80                ? 1
                       : b >= 0xC2 && b < 0xE0 ? 2
                       : b >= 0xE0 && b < 0xF0 ? 3
                       : b >= 0xF0 && b < 0xF5 ? 4
                                               : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8 either.
  if (length == 3 && ((b == 0xE0 && byte(1) < 0xA0) || (b == 0xED && byte(1) >= 0xA0))) return 0;
  // After F0 a second byte below 90 would encode what three bytes can; after F4 one from 90 up
  // would pass U+10FFFF.
  if (length == 4 && ((b == 0xF0 && byte(1) < 0x90) || (b == 0xF4 && byte(1) >= 0x90))) return 0;
  return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // Bytes below 0x80 have length 1, so 0 occurs only from 0x80 up. The escapes then run from
    // DC80 to DCFF, the range Parser::String turns back into bytes: E9 is written as DCE9.
    const std::size_t length = Utf8Length(text.substr(i));
    if (length == 0) {
      // A byte that is no UTF-8 (a file name may hold any): written as the lone surrogate
      // U+DC00 + byte, as Python's surrogateescape does, so that the document stays UTF-8 and
      // the byte is read back as it was.
      out += "\\udc";
      out += kHex[u >> 4];
      out += kHex[u & 15];
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
    i += length;
  }
  out += '"';
}

}  // namespace varnel
