#pragma once
// Plain text files: lines end at LF, CR LF or a lone CR; Ctrl-Z ends the file; every line
// written ends with CR LF. Every operation is verified at once and raises IoFailure.
//
// Only regular files are read. A file is written under a new name in its directory and renamed
// over its own name when it is closed, or destroyed: an existing file, or a link, of that name is
// replaced, never written into.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varnel {

class OutputSet;
struct SetFile;

// A file as it was when it was read: its size, and when it was last modified (nanoseconds since
// 1970, UTC).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names now; raises IoFailure where it cannot be had.
FileStamp StampOf(const std::string& path);

// The platform's directory separator between a directory and a file name.
std::string JoinPath(std::string_view directory, std::string_view name);

// `path` made absolute from the working directory and normalized; as it is where that fails.
std::string AbsolutePath(const std::string& path);

// The mkstemp pattern of a hidden file beside `path`: ".varnel-TAG-XXXXXX" in its directory
// (".varnel-XXXXXX" without a tag), the names a search's next run tells its stale files by.
std::string TemporaryPattern(const std::string& path, std::string_view tag);

// The whole of a file, as its bytes; opened and refused as TextReader opens files, failures
// raising IoFailure. For documents read whole, such as GeoJSON.
std::string ReadWholeFile(const std::string& path);

class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(const std::string& path) { Open(path); }
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  void Open(const std::string& path);
  // Reads the pipe `fd`, which it then owns, as the file `name` (which messages give): lines
  // checked while they are being written elsewhere.
  void OpenPipe(int fd, const std::string& name);
  void Close();

  // The next line without its line end; an empty line once the file is exhausted. A line
  // longer than kMaxLine comes as its first kMaxLine characters: every layout ends long before,
  // and memory stays bounded whatever the file holds. The view stays valid until the next call
  // on this reader.
  std::string_view ReadLine();
  static constexpr std::size_t kMaxLine = 64 * 1024;

  // The file's name as opened, its stamp then, and the number of lines read so far.
  const std::string& path() const { return path_; }
  const FileStamp& stamp() const { return stamp_; }
  std::size_t LinesRead() const { return lines_; }

  // True once no character is left to read.
  bool Eof() { return begin_ >= end_ && AtEnd(); }

  // What is left of the file, as its bytes (no line ends converted); closes it.
  std::string TakeRest();

 private:
  void Adopt(int fd, const std::string& path);  // reads `fd` from its start
  bool Fill();   // false when it added no character: the file has ended
  bool AtEnd();  // the buffer is used up: does the source hold more?
  std::size_t NextCr(std::size_t from);
  void Forget() { crKnown_ = false; }
  std::string_view EndLongLine(bool atCr);

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread character
  std::size_t end_ = 0;    // one past the last buffered character
  bool sourceDone_ = false;
  // The first CR at or after crFrom_ lies at cr_ (end_ when none): lines ended by LF alone
  // then cost one search per block for a CR, not one per line; an LF is looked for only before
  // the next CR, so lines ended by a CR alone cost no search to the block's end either.
  bool crKnown_ = false;
  std::size_t crFrom_ = 0;
  std::size_t cr_ = 0;
  std::size_t lines_ = 0;
  std::string path_;
  FileStamp stamp_;
};

class TextWriter {
 public:
  TextWriter() = default;
  explicit TextWriter(const std::string& path, std::string_view tag = {}) { Create(path, tag); }
  // A file of `set`, tagged with its tag: Close() completes it under its temporary name, with its
  // digest (unless `digest` is false: a file whose digest no record gives), and the set puts it
  // in place.
  TextWriter(OutputSet& set, const std::string& path, bool digest = true) {
    Create(path, {}, &set, digest);
  }
  // Flushes, closes and renames without raising; call Close() to learn of failures. A file of a
  // set is only closed: the set removes it unless it was complete.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file anew (an existing one is replaced when it is closed, and its permissions
  // kept). A directory, a device or a pipe of that name, or a file the user may not write, is
  // refused. The new file is hidden until then under ".varnel-TAG-XXXXXX" (".varnel-XXXXXX"
  // without a tag): a search tags its files with its lock's tag, so that its next run can tell
  // its stale files from others.
  void Create(const std::string& path, std::string_view tag = {}, OutputSet* set = nullptr,
              bool digest = true);
  // Flushes, closes and puts the file in place (a file of a set: completes it); raises when any
  // write, the close or the rename failed. A file of no set is in place also then, with what
  // reached it.
  void Close();

  // Leaves the file, still empty, to a library that writes it by its temporary name (a file of
  // a set only); the set completes it (OutputSet::Complete) once the library has closed it.
  SetFile& HandOver();

  void Write(std::string_view text);
  void EndLine();
  // Writes `size` bytes formatted elsewhere after what was written before; `lines` is the number
  // of line ends they hold.
  void WriteBlock(const char* bytes, std::size_t size, std::uint64_t lines);

  // Room for `n` characters (at most one block) at the end of the buffered output; Advance()
  // then keeps the first `used` of them. For formatting in place on hot paths.
  char* Room(std::size_t n) {
    // Inline: every copied record asks for room.
    if (fd_ < 0 || used_ + n > kBlock) Reserve(n);
    return buffer_.get() + used_;
  }
  static constexpr std::size_t kBlock = 1 << 18;
  void Advance(std::size_t used) { used_ += used; }
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }

 private:
  void Flush();
  void WriteOut(const char* bytes, std::size_t size);
  void Reserve(std::size_t n);
  // Closes the file and renames it over its name; the error number of the first step that
  // failed, or 0.
  int Release();

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string path_;
  std::string temporary_;  // the new file's name until it is closed
  int cleanup_ = -1;       // its ticket for removal on interrupt
  // Of a file of a set: its entry there, which holds its temporary name and its digest.
  SetFile* file_ = nullptr;
};

}  // namespace varnel
