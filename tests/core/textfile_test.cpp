#include "core/textfile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/record.h"
#include "support/fixtures.h"
#include "support/testing.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::FailureMessage;
using testing::JoinLines;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr std::size_t kBlock = 256 * 1024;  // the reader's internal block
constexpr std::size_t kKept = TextReader::kMaxLine;

// Every line the reader delivers before it reports the end; afterwards it must keep returning
// empty lines without failing.
std::vector<std::string> ReadAllLines(const std::string& path) {
  std::vector<std::string> lines;
  TextReader reader(path);
  while (!reader.Eof())
    lines.emplace_back(reader.ReadLine());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.Eof());
  reader.Close();
  return lines;
}

// A test whose files lie in its own directory.
class FileTest : public testing::TempDirTest {
 protected:
  std::string At(std::string_view name) const { return (dir() / name).string(); }
};

// ---- reading ----

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class ReadLines : public FileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadLines, DeliversTheLinesThenEmptyLinesAtTheEnd) {
  WriteBytes(At("in.txt"), GetParam().bytes);
  EXPECT_EQ(ReadAllLines(At("in.txt")), GetParam().lines);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReadLines,
    ::testing::Values(ReadCase{"Lf", "a\nbb\n\nccc\n", {"a", "bb", "", "ccc"}},
                      ReadCase{"CrLf", "a\r\nbb\r\n\r\nccc\r\n", {"a", "bb", "", "ccc"}},
                      ReadCase{"LoneCr", "a\rbb\r\rccc\r", {"a", "bb", "", "ccc"}},
                      ReadCase{"Mixed", "a\r\nbb\n\rccc\r\nd", {"a", "bb", "", "ccc", "d"}},
                      ReadCase{"CrCrLf", "a\r\r\nb\n", {"a", "", "b"}},
                      ReadCase{"LfCr", "a\n\rb", {"a", "", "b"}},
                      ReadCase{"NoFinalBreak", "a\r\nlast", {"a", "last"}},
                      ReadCase{"ExtraEmptyLine", "a\r\n\r\n", {"a", ""}},
                      ReadCase{"OnlyABreak", "\r\n", {""}}, ReadCase{"Empty", "", {}},
                      ReadCase{"TrailingBlanksKept", "ab  \r\n   \r\n", {"ab  ", "   "}},
                      ReadCase{"BytesUnchanged",
                               "\xe9t\xc3\xa9\t\x01\0x\xff\r\n"s,
                               {"\xe9t\xc3\xa9\t\x01\0x\xff"s}},
                      ReadCase{"CtrlZEndsTheFile",
                               "a\r\nb\x1a"
                               "c\r\nd\r\n",
                               {"a", "b"}},
                      ReadCase{"CtrlZAfterABreak", "a\r\n\x1a\r\nmore\r\n", {"a"}},
                      ReadCase{"CtrlZBetweenCrAndLf", "a\r\x1a\nb", {"a"}},
                      ReadCase{"CtrlZOnly", "\x1a", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

enum class End { Lf, CrLf, Cr, None };

std::string Ending(End end) {
  switch (end) {
    case End::Lf:
      return "\n";
    case End::CrLf:
      return "\r\n";
    case End::Cr:
      return "\r";
    case End::None:
      break;
  }
  return "";
}

class TextReaderTest : public FileTest {};

// Line ends that straddle the end of the first block, lines that fill or outgrow it. A line
// longer than kMaxLine comes as its first kMaxLine characters, and the next line follows.
TEST_F(TextReaderTest, BlockBoundaries) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<End> ends;
    std::string tail = "";  // bytes after the last line end that must not be read
  } cases[] = {
      // The CR is the block's last byte, its LF the next block's first.
      {"CrLfSplitInFullBuffer", {std::string(kBlock - 1, 'x'), "next"}, {End::CrLf, End::CrLf}},
      {"CrLfSplitAfterShortLine",
       {"first", std::string(kBlock - 1 - 7, 'y'), "next"},
       {End::CrLf, End::CrLf, End::CrLf}},
      // A lone CR as the block's last byte is one line end, not the start of an empty line.
      {"LoneCrAtBlockEnd",
       {"first", std::string(kBlock - 1 - 7, 'y'), "next"},
       {End::CrLf, End::Cr, End::None}},
      {"LoneCrThenLoneCrAcrossBlocks",
       {"first", std::string(kBlock - 1 - 7, 'y'), "", "next"},
       {End::CrLf, End::Cr, End::Cr, End::Lf}},
      {"CrAtBlockEndIsTheFileEnd",
       {"first", std::string(kBlock - 1 - 7, 'y')},
       {End::CrLf, End::Cr}},
      {"LfFirstInSecondBlock", {std::string(kBlock, 'z'), "next"}, {End::Lf, End::None}},
      {"LineFillsTheBlockExactly", {std::string(kBlock, 'z')}, {End::None}},
      // A Ctrl-Z that starts a fresh block ends the file there.
      {"CtrlZFirstInTheSecondBlock",
       {std::string(kBlock - 2, 'z')},
       {End::CrLf},
       "\x1a"
       "hidden\r\n"},
      {"CtrlZAfterCrAtBlockEnd",
       {std::string(kBlock - 1, 'z')},
       {End::Cr},
       "\x1a\n"
       "hidden\r\n"},
      {"ExactlyTheKeptLength", {std::string(kKept, 'k'), "next"}, {End::CrLf, End::None}},
      {"OneMoreThanTheKeptLength", {std::string(kKept + 1, 'k'), "next"}, {End::Cr, End::Lf}},
      // While a long line is passed over, its CR ends the bytes read: the LF comes next.
      {"CrLfAtTheEndOfARead",
       {std::string(kBlock + kBlock * 3 / 4 - 1, 'p'), "next"},
       {End::CrLf, End::None}},
      {"LoneCrAtTheEndOfARead",
       {std::string(kBlock + kBlock * 3 / 4 - 1, 'p'), "", "next"},
       {End::Cr, End::Cr, End::None}},
      {"FewMegabytesWithoutABreak", {std::string(5 << 20, 'm')}, {End::None}},
      {"LineLongerThanTheBlock",
       {"a", std::string(kBlock * 2 + 123, 'L'), "b", std::string(kBlock + 5, 'M')},
       {End::CrLf, End::CrLf, End::Lf, End::None}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      bytes += c.lines[i] + Ending(c.ends[i]);
    bytes += c.tail;
    WriteBytes(At("big.txt"), bytes);
    std::vector<std::string> lines = ReadAllLines(At("big.txt"));
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string kept = c.lines[i].substr(0, kKept);
      EXPECT_EQ(lines[i].size(), kept.size()) << "line " << i;
      EXPECT_TRUE(lines[i] == kept) << "line " << i;
    }
  }
}

// Many lines of varied lengths and line ends, so that line ends fall on every kind of boundary
// of the reader's buffer, not only the first.
TEST_F(TextReaderTest, ManyLinesOfMixedEnds) {
  std::vector<std::string> expected;
  std::string bytes;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const End ends[] = {End::Lf, End::CrLf, End::Cr};
  End previous = End::Lf;
  while (bytes.size() < 3 * kBlock) {
    std::uint32_t r = next();
    std::size_t length = r % 7 == 0 ? r % 3000 : r % 90;
    std::string line(length, static_cast<char>('a' + r % 26));
    End end = ends[next() % 3];
    // A lone CR followed by a lone LF would be one CR LF.
    if (previous == End::Cr && line.empty() && end == End::Lf) end = End::CrLf;
    expected.push_back(line);
    bytes += line + Ending(end);
    previous = end;
  }
  WriteBytes(At("mixed.txt"), bytes);
  std::vector<std::string> lines = ReadAllLines(At("mixed.txt"));
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != expected[i]) {
      ADD_FAILURE() << "line " << i << ": read " << lines[i].size() << " characters, expected "
                    << expected[i].size();
      break;
    }
  }
}

TEST_F(TextReaderTest, EndOfFileAfterTheLastLine) {
  WriteBytes(At("in.txt"), JoinLines({" 42", "last"}));
  TextReader reader(At("in.txt"));
  EXPECT_FALSE(reader.Eof());
  EXPECT_EQ(reader.ReadLine(), " 42");
  EXPECT_FALSE(reader.Eof());
  EXPECT_EQ(reader.ReadLine(), "last");
  EXPECT_TRUE(reader.Eof());
  // A record read past the end is empty; its first field does not convert.
  std::string_view line = reader.ReadLine();
  EXPECT_EQ(line, "");
  EXPECT_EQ(FailureMessage<ConversionFailure>([&] { ToInteger(EatChars(line, 3)); }),
            "\"\" is an invalid integer");
}

TEST_F(TextReaderTest, ReopeningStartsAfresh) {
  WriteBytes(At("z.txt"),
             "a\r\n\x1a"
             "hidden\r\n");
  WriteBytes(At("two.txt"), JoinLines({"one", "two"}));
  TextReader reader(At("z.txt"));
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_TRUE(reader.Eof());
  reader.Open(At("two.txt"));  // closes z.txt first
  EXPECT_FALSE(reader.Eof());
  EXPECT_EQ(reader.ReadLine(), "one");
  reader.Open(At("two.txt"));
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_EQ(reader.ReadLine(), "two");
  reader.Close();
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST_F(TextReaderTest, JoinPathFindsTheFileInItsDirectory) {
  fs::create_directory(At("data"));
  WriteBytes(dir() / "data" / "v2.inv", JoinLines({"101"}));
  EXPECT_EQ(JoinPath("data", "v2.inv"), "data/v2.inv");
  EXPECT_EQ(ReadAllLines(JoinPath(At("data"), "v2.inv")), std::vector<std::string>{"101"});
}

// ---- writing ----

class TextWriterTest : public FileTest {};

TEST_F(TextWriterTest, EveryLineEndsWithCrLf) {
  TextWriter writer(At("out.txt"));
  writer.Write("ABC");
  writer.Write("  7 36.72");
  writer.Write("x");
  writer.EndLine();
  writer.WriteLine("");
  writer.WriteLine("tail  ");
  writer.Write("-999-117.30");
  writer.EndLine();
  writer.Close();
  EXPECT_THROW(writer.WriteLine("after closing"), IoFailure);
  EXPECT_EQ(ReadBytes(At("out.txt")), "ABC  7 36.72x\r\n\r\ntail  \r\n-999-117.30\r\n");
}

TEST_F(TextWriterTest, CreatesAnewReplacingALongerFile) {
  WriteBytes(At("out.txt"), std::string(10000, 'o') + "\r\n");
  TextWriter writer(At("out.txt"));
  writer.WriteLine("new");
  writer.Close();
  EXPECT_EQ(ReadBytes(At("out.txt")), "new\r\n");

  // Creating the file anew without writing leaves it empty.
  writer.Create(At("out.txt"));
  writer.Close();
  EXPECT_EQ(ReadBytes(At("out.txt")), "");
}

// Output larger than the buffer, with texts that bypass it, arrives whole and in order.
TEST_F(TextWriterTest, LargeOutputArrivesInOrder) {
  std::string expected;
  {
    TextWriter writer(At("big.txt"));
    for (int i = 0; i < 40000; ++i) {
      std::string key;
      AppendInt(key, i, 8);
      writer.Write(key);
      writer.WriteLine(" rest of the record");
      expected += key + " rest of the record\r\n";
      if (i % 10000 == 5000) {
        std::string huge(kBlock + 17, static_cast<char>('A' + i % 26));
        writer.WriteLine(huge);
        expected += huge + "\r\n";
      }
    }
    writer.Close();
  }
  std::string bytes = ReadBytes(At("big.txt"));
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
}

TEST_F(TextWriterTest, BufferedOutputReachesTheFile) {
  {
    TextWriter writer(At("closed.txt"));
    writer.WriteLine("by Close");
    writer.Close();
    EXPECT_EQ(ReadBytes(At("closed.txt")), "by Close\r\n");
  }
  {
    TextWriter writer(At("destroyed.txt"));
    writer.WriteLine("by the destructor");
  }
  EXPECT_EQ(ReadBytes(At("destroyed.txt")), "by the destructor\r\n");
  {
    // Creating another file while one is open finishes the first.
    TextWriter writer(At("first.txt"));
    writer.WriteLine("first");
    writer.Create(At("second.txt"));
    EXPECT_EQ(ReadBytes(At("first.txt")), "first\r\n");
    writer.WriteLine("second");
    writer.Close();
    EXPECT_EQ(ReadBytes(At("second.txt")), "second\r\n");
  }
}

TEST_F(TextWriterTest, WritingWithoutAFileFails) {
  TextWriter never;
  EXPECT_THROW(never.WriteLine("lost"), IoFailure);
  TextWriter closed(At("out.txt"));
  closed.Close();
  EXPECT_THROW(
      {
        closed.WriteLine("lost");
        closed.Close();
      },
      IoFailure);
  EXPECT_EQ(ReadBytes(At("out.txt")), "");
}

// ---- failures ----

class FileFailureTest : public FileTest {};

TEST_F(FileFailureTest, OpeningNamesTheCause) {
  WriteBytes(At("file.txt"), "x\r\n");
  const std::string tooLong(300, 'n');
  const struct {
    const char* what;
    std::string path;
    bool write;
    const char* message;
  } cases[] = {
      {"missing file", "missing.txt", false, "File not found"},
      {"missing directory", "nodir/x.txt", false, "Invalid filename"},
      {"missing directory", "nodir/x.txt", true, "Invalid filename"},
      {"missing directories", "a/b/c/x.txt", false, "Invalid filename"},
      {"parent is a file", "file.txt/x.txt", false, "Invalid filename"},
      {"parent is a file", "file.txt/x.txt", true, "Invalid filename"},
      {"name too long", tooLong + ".txt", false, "Invalid filename"},
      {"name too long", tooLong + ".txt", true, "Invalid filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.write ? ", writing" : ", reading"));
    std::string message = FailureMessage<IoFailure>([&] {
      if (c.write) {
        TextWriter writer(At(c.path));
      } else {
        TextReader reader(At(c.path));
      }
    });
    EXPECT_EQ(message, c.message);
  }
  // Nothing was created, under the long name or a shortened one.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"file.txt"});
}

TEST_F(FileFailureTest, FailureCarriesTheErrorNumber) {
  try {
    TextReader reader(At("missing.txt"));
    ADD_FAILURE() << "opened a missing file";
  } catch (const Failure& failure) {
    const auto* io = dynamic_cast<const IoFailure*>(&failure);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->error(), ENOENT);
  }
}

// Runs `check` in a child process as the user nobody when this process is root (permissions do
// not bind root), as itself otherwise; true when the check returned true.
bool AsUnprivilegedUser(const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(FileFailureTest, AccessDenied) {
  // The directory is writable: only the files' own permissions refuse.
  fs::permissions(dir(), fs::perms::all);
  WriteBytes(At("locked.txt"), "x\r\n");
  fs::permissions(At("locked.txt"), fs::perms::none);
  WriteBytes(At("readonly.txt"), "kept\r\n");
  fs::permissions(At("readonly.txt"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string locked = At("locked.txt"), readonly = At("readonly.txt");
  EXPECT_TRUE(AsUnprivilegedUser([&] {
    return FailureMessage<IoFailure>([&] { TextReader reader(locked); }) == "Access denied" &&
           FailureMessage<IoFailure>([&] { TextWriter writer(locked); }) == "Access denied" &&
           // An existing output the user may not write is refused, not replaced.
           FailureMessage<IoFailure>([&] { TextWriter writer(readonly); }) == "Access denied";
  }));
  EXPECT_EQ(ReadBytes(At("readonly.txt")), "kept\r\n");
  EXPECT_EQ(testing::FileNames(dir()), (std::vector<std::string>{"locked.txt", "readonly.txt"}));

  // A file system that refuses new files refuses root too.
  std::error_code ec;
  const std::string path = "/sys/varnel-test-denied.txt";
  std::string message = FailureMessage<IoFailure>([&] { TextWriter writer(path); });
  if (message == "(no failure)") {
    fs::remove(path, ec);
    GTEST_SKIP() << "this system let a file be created in /sys";
  }
  EXPECT_EQ(message, "Access denied");
}

// Only regular files are read or replaced: a directory, a device or a pipe is refused at once,
// without blocking or reading without end.
TEST_F(FileFailureTest, WhatIsNoRegularFileIsRefused) {
  fs::create_directory(At("folder"));
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
  for (const std::string& path :
       {At("folder"), At("pipe"), std::string("/dev/null"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FailureMessage<IoFailure>([&] { TextReader reader(path); }), "Access denied");
  }
  for (const std::string& path :
       {At("folder"), At("pipe"), std::string("/dev/full"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FailureMessage<IoFailure>([&] { TextWriter writer(path); }), "Access denied");
  }
  EXPECT_TRUE(fs::is_fifo(At("pipe")));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A name holding a NUL byte would be cut there by the system, opening another file.
TEST_F(FileFailureTest, NameWithANulByteIsInvalid) {
  WriteBytes(At("a"), "x\n");
  const std::string name = At("a") + std::string("\0b", 2);
  EXPECT_EQ(FailureMessage<IoFailure>([&] { TextReader reader(name); }), "Invalid filename");
  EXPECT_EQ(FailureMessage<IoFailure>([&] { TextWriter writer(name); }), "Invalid filename");
  EXPECT_EQ(ReadBytes(At("a")), "x\n");
}

// A file is written under a new name and renamed over its own: a link of that name is
// replaced, and what it pointed to is not written into.
TEST_F(FileFailureTest, LinksAreReplacedNotWrittenThrough) {
  WriteBytes(At("input.txt"), "the input\n");
  fs::create_symlink("input.txt", At("soft.txt"));
  fs::create_hard_link(At("input.txt"), At("hard.txt"));
  for (const char* name : {"soft.txt", "hard.txt"}) {
    TextWriter writer(At(name));
    writer.WriteLine(name);
    writer.Close();
    EXPECT_FALSE(fs::is_symlink(At(name)));
    EXPECT_EQ(ReadBytes(At(name)), std::string(name) + "\r\n");
  }
  EXPECT_EQ(ReadBytes(At("input.txt")), "the input\n");
  // The file is created with the usual permissions, and nothing else is left behind.
  EXPECT_EQ(fs::status(At("soft.txt")).permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
  EXPECT_EQ(testing::FileNames(dir()),
            (std::vector<std::string>{"hard.txt", "input.txt", "soft.txt"}));
}

TEST_F(FileFailureTest, FileLeftUnclosedIsPutInPlaceAllTheSame) {
  {
    TextWriter writer(At("out.txt"));
    writer.WriteLine("written before a failure");
    // Destroyed without Close, as a failure that ends a pass leaves its files.
  }
  EXPECT_EQ(ReadBytes(At("out.txt")), "written before a failure\r\n");
  EXPECT_EQ(testing::FileNames(dir()), std::vector<std::string>{"out.txt"});
}

// Restores the open-file limit when the test ends, however it ends.
class FileLimit {
 public:
  FileLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
  ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;
  bool Lower(rlim_t limit) {
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }

 private:
  rlimit saved_{};
};

TEST_F(FileFailureTest, TooManyOpenFiles) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers check memory through descriptors of their own";
#endif
  WriteBytes(At("in.txt"), "x\r\n");
  int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  {
    FileLimit limit;
    ASSERT_TRUE(limit.Lower(static_cast<rlim_t>(lowestFree)));
    EXPECT_EQ(FailureMessage<IoFailure>([&] { TextReader reader(At("in.txt")); }),
              "Too many open files");
    EXPECT_EQ(FailureMessage<IoFailure>([&] { TextWriter writer(At("out.txt")); }),
              "Too many open files");
  }
  EXPECT_EQ(ReadAllLines(At("in.txt")), std::vector<std::string>{"x"});
}

// A full device never passes silently: the write fails at the latest when the file is closed.
// Holds writes beyond `bytes` to fail (EFBIG) as a full disk fails them (ENOSPC), for as long
// as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit previous_{};
  void (*signal_)(int);
};

TEST_F(FileFailureTest, RefusedWritesFailAndTheFileKeepsWhatReachedIt) {
  const std::string efbig = "Unknown Run-Time error : 027";
  {
    FileSizeLimit limit(10);
    TextWriter writer(At("out.txt"));
    writer.WriteLine("a record longer than the limit");
    try {
      writer.Close();
      ADD_FAILURE() << "Close reported success";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.what(), efbig);
      EXPECT_EQ(failure.error(), EFBIG);
      EXPECT_EQ(failure.operation(), "write");
      EXPECT_EQ(failure.path(), At("out.txt"));
    }
    EXPECT_THROW(writer.WriteLine("after closing"), IoFailure);  // closed all the same
  }
  EXPECT_EQ(ReadBytes(At("out.txt")), "a record l");  // in place, as far as it got
  {
    // Many short records fail when the buffer first spills, not only at Close.
    FileSizeLimit limit(1000);
    TextWriter writer(At("many.txt"));
    EXPECT_EQ(FailureMessage<IoFailure>([&] {
                for (int i = 0; i < 100000; ++i)
                  writer.WriteLine("a record of some length");
              }),
              efbig);
    // More than the buffer holds in one text fails while writing.
    TextWriter big(At("big.txt"));
    EXPECT_EQ(FailureMessage<IoFailure>([&] { big.WriteLine(std::string(kBlock + 1, 'x')); }),
              efbig);
  }
  // The writer is usable again for an ordinary file; no new file is left behind.
  TextWriter writer(At("kept.txt"));
  writer.WriteLine("kept");
  writer.Close();
  EXPECT_EQ(ReadBytes(At("kept.txt")), "kept\r\n");
  EXPECT_EQ(testing::FileNames(dir()),
            (std::vector<std::string>{"big.txt", "kept.txt", "many.txt", "out.txt"}));
}

TEST(IoMessage, NamesTheCauseOrTheNumber) {
  const struct {
    int error;
    const char* message;
  } cases[] = {
      {ENOENT, "File not found"},
      {ENOTDIR, "Invalid filename"},
      {ENAMETOOLONG, "Invalid filename"},
      {EISDIR, "Access denied"},
      {EACCES, "Access denied"},
      {EROFS, "Access denied"},
      {EMFILE, "Too many open files"},
      {EIO, "Unknown Run-Time error : 005"},
      {ENOSPC, "Unknown Run-Time error : 028"},
      {123, "Unknown Run-Time error : 123"},
      {1234, "Unknown Run-Time error : 1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(IoMessage(c.error), c.message);
  }
}

}  // namespace
}  // namespace varnel
