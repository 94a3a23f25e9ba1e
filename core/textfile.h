#pragma once
// Plain text files: lines end at LF, CR LF or a lone CR; Ctrl-Z ends the file; every line
// written ends with CR LF. Every operation is verified at once and raises IoFailure.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varnel {

// The platform's directory separator between a directory and a file name.
std::string JoinPath(std::string_view directory, std::string_view name);

class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(const std::string& path) { Open(path); }
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  void Open(const std::string& path);
  void Close();

  // The next line without its line end; an empty line once the file is exhausted.
  // The view stays valid until the next call on this reader.
  std::string_view ReadLine();

  // True once no character is left to read.
  bool Eof() { return begin_ >= end_ && AtEnd(); }

 private:
  bool Fill();   // false when it added no character: the file has ended
  bool AtEnd();  // the buffer is used up: does the source hold more?
  std::size_t NextCr(std::size_t from);

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread character
  std::size_t end_ = 0;    // one past the last buffered character
  bool sourceDone_ = false;
  // The first CR at or after crFrom_ lies at cr_ (end_ when none): lines ended by LF alone
  // then cost one search per block for a CR, not one per line.
  bool crKnown_ = false;
  std::size_t crFrom_ = 0;
  std::size_t cr_ = 0;
  std::string path_;
};

class TextWriter {
 public:
  TextWriter() = default;
  explicit TextWriter(const std::string& path) { Create(path); }
  ~TextWriter();  // flushes and closes without raising; call Close() to learn of failures
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file anew (an existing one is replaced).
  void Create(const std::string& path);
  // Flushes and closes; raises when any write or the close failed.
  void Close();

  void Write(std::string_view text);
  void EndLine();

  // Room for `n` characters (at most one block) at the end of the buffered output; Advance()
  // then keeps the first `used` of them. For formatting in place on hot paths.
  char* Room(std::size_t n);
  void Advance(std::size_t used) { used_ += used; }
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }

 private:
  void Flush();
  void Reserve(std::size_t n);

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string path_;
};

}  // namespace varnel
