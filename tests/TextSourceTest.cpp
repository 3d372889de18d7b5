/*
 * Checks how text is read, decoded into lines and counted, by comparing byte strings with the
 * lines expected of them. One table of bytes and expected UTF-8 feeds three tests, so that
 * decoding at once, decoding in parts and reading from disk are held to the same results. Where a
 * text is cut, the tests rely on one rule: a part ends with its line end, which adds no empty
 * line, so joining decoded parts takes a '\n' between them. The tests with named pipes read them
 * on a detached thread and wait with a time limit, so that a hanging reader becomes a failure.
 */
#include "textfile/TextSource.h"

#include <gtest/gtest.h>

#include "textfile/CountedText.h"
#include "textfile/DecodingAhead.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

// Shows a QString in failure messages as its UTF-8 text.
void PrintTo(const QString& text, std::ostream* out) { *out << testing::PrintToString(text.toStdString()); }

namespace {

// The bytes of `text` in UTF-16 of the given byte order.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  // Works on code units, not characters, so a surrogate passes through as it stands. U+041A gives
  // the bytes 04 1A in big-endian order and 1A 04 in little-endian.
  for (const char16_t unit : text) {
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// One input and the lines it must load as. The same cases are decoded at once, in two parts cut at
// any byte, and from a file, so a new case has to hold for each of these ways.
struct DecodeCase {
  const char* name;
  // A case with a zero byte needs the s suffix or Utf16(): a plain literal converted to
  // std::string stops at its first zero byte.
  std::string bytes;
  // Since a final line end adds no line, "ab\n" and "ab" have the same text here, while "\n\n"
  // keeps one '\n' between its two empty lines.
  std::string text;  // UTF-8; the loaded lines joined by '\n'
};

std::vector<DecodeCase> DecodeCases() {
  // Some literals are split in two because a hex escape takes in the hex digits after it: "\x1A"
  // "ef" written as one would be a single, too large escape. The limits are met exactly: 33 euro
  // signs of 3 bytes and one stray byte make 1 ill-formed byte in 100, still UTF-8, while 32 of
  // them make 1 in 97, just over 1 %. For UTF-16 without a mark, 9 of 10 units with a zero high
  // byte are the 90 % needed, and 8 of 9 are too few.
  return {
      {"CR LF ends a line", "ab\r\ncd\r\n", "ab\ncd"},
      {"LF ends a line", "ab\ncd\n", "ab\ncd"},
      {"lone CR ends a line", "ab\rcd\r\n", "ab\ncd"},
      {"lone CR before CR LF gives an empty line", "ab\r\r\ncd", "ab\n\ncd"},
      {"Ctrl-Z in the middle ends the input",
       "ab\ncd\x1A"
       "ef\ngh\n",
       "ab\ncd"},
      {"Ctrl-Z at the end", "ab\r\n\x1A", "ab"},
      {"Ctrl-Z first",
       "\x1A"
       "ab",
       ""},
      {"no final line end", "ab\ncd", "ab\ncd"},
      {"a final line end adds no empty line", "ab\n", "ab"},
      {"empty lines inside and before the last line end stay", "\nab\n\n\ncd\n\n", "\nab\n\n\ncd\n"},
      {"empty file", "", ""},
      {"lone LF is one empty line", "\n", ""},
      {"two LFs are two empty lines", "\n\n", "\n"},
      {"byte 0 keeps the rest of its line", "ab\0cd\n\0"s, "ab\u2400cd\n\u2400"},
      {"valid UTF-8", "gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xF0\x9F\x98\x80\n",
       "gr\u00FC\u00DF \u2014 \U0001F600"},
      {"invalid UTF-8 is Windows-1252", "caf\xE9 \x80 \x93q\x94 \x8A\x9F \x81\x8D\x8F\x90\x9D \xC3\xBC",
       "caf\u00E9 \u20AC \u201Cq\u201D \u0160\u0178 \u0081\u008D\u008F\u0090\u009D \u00C3\u00BC"},
      {"UTF-8 cut off at the end is Windows-1252", "ab\xC3", "ab\u00C3"},
      {"mostly UTF-8: a stray byte is its Windows-1252 character", Repeat("\xC3\xA9", 100) + " don\x92t",
       Repeat("\u00E9", 100) + " don\u2019t"},
      {"mostly UTF-8: each byte of an ill-formed sequence on its own",
       Repeat("\xC3\xA9", 550) + " \xE2\x82" + "a \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80",
       Repeat("\u00E9", 550) + " \u00E2\u201Aa \u00ED\u00A0\u20AC \u00C0\u00AF \u00F4\u0090\u20AC\u20AC"},
      {"mostly UTF-8 over lines with a stray byte in one",
       Repeat("\xC3\xA9 x\r\n", 400) + "don\x92t\n\xE2\x82\nok",
       Repeat("\u00E9 x\n", 400) + "don\u2019t\n\u00E2\u201A\nok"},
      {"mostly UTF-8 keeps a U+FEFF right after a stray byte", Repeat("\xC3\xA9", 100) + "\xFF\xEF\xBB\xBFx",
       Repeat("\u00E9", 100) + "\u00FF\uFEFFx"},
      {"mostly UTF-8 at exactly 1 % ill-formed", Repeat("\xE2\x82\xAC", 33) + "\xFF",
       Repeat("\u20AC", 33) + "\u00FF"},
      {"just over 1 % ill-formed is Windows-1252", Repeat("\xE2\x82\xAC", 32) + "\xFF",
       Repeat("\u00E2\u201A\u00AC", 32) + "\u00FF"},
      {"bytes after Ctrl-Z do not decide the encoding", "gr\xC3\xBC\x1A\xFF", "gr\u00FC"},
      {"UTF-8 byte-order mark is dropped",
       "\xEF\xBB\xBF"
       "ab\r\ncd",
       "ab\ncd"},
      {"UTF-8 byte-order mark keeps UTF-8 despite a bad byte",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b",
       "a\uFFFDb"},
      {"UTF-16 LE byte-order mark", Utf16(u"\uFEFFab\r\ncd\u041A\r\n\u00E9", false), "ab\ncd\u041A\n\u00E9"},
      {"UTF-16 BE byte-order mark", Utf16(u"\uFEFFab\r\ncd\u041A\r\n\u00E9", true), "ab\ncd\u041A\n\u00E9"},
      {"UTF-16 lone CR and Ctrl-Z", Utf16(u"\uFEFFab\rcd\u001Aef", false), "ab\ncd"},
      {"UTF-16 byte 0 of a NUL character", Utf16(u"\uFEFFa\0b"s, true), "a\u2400b"},
      {"a line starting with U+FEFF inside UTF-8 keeps it",
       "ab\n\xEF\xBB\xBF"
       "cd\n",
       "ab\n\uFEFFcd"},
      {"a line starting with U+FEFF inside UTF-16 keeps it", Utf16(u"\uFEFFab\n\uFEFFcd", false),
       "ab\n\uFEFFcd"},
      {"Windows-1252 with CR LF and lone CR", "caf\xE9\r\nna\xEFve\rx\r\n\r\ny",
       "caf\u00E9\nna\u00EFve\nx\n\ny"},
      {"UTF-16 LE with nothing but an odd byte after the mark", "\xFF\xFE\x1A", "\uFFFD"},
      {"UTF-16 LE with an odd last byte", Utf16(u"\uFEFFab\ncd", false) + "e", "ab\ncd\uFFFD"},
      {"UTF-16 LE without a mark", Utf16(u"ab\r\ncd\u00E9 x\rz", false), "ab\ncd\u00E9 x\nz"},
      {"UTF-16 BE without a mark, up to a Ctrl-Z", Utf16(u"one two\nthree\u001Afour", true),
       "one two\nthree"},
      {"UTF-16 LE without a mark at exactly 90 % zeros", Utf16(u"abcdefghi\u4E00", false), "abcdefghi\u4E00"},
      {"below 90 % zeros is 8-bit text", Utf16(u"abcdefgh\u4E00", false),
       "a\u2400b\u2400c\u2400d\u2400e\u2400f\u2400g\u2400h\u2400\u2400N"},
      {"an unpaired surrogate is 8-bit text", Utf16(u"abcdefghij", false) + "\x00\xD8"s,
       "a\u2400b\u2400c\u2400d\u2400e\u2400f\u2400g\u2400h\u2400i\u2400j\u2400\u2400\u00D8"},
      {"an odd number of bytes is 8-bit text", Utf16(u"abcdefghij", false) + "k",
       "a\u2400b\u2400c\u2400d\u2400e\u2400f\u2400g\u2400h\u2400i\u2400j\u2400k"},
      {"a mark decides before the zeros", "\xEF\xBB\xBF" + Utf16(u"ab", false), "a\u2400b\u2400"},
  };
}

TEST(DecodeTextFile, LoadsTheLinesOfTheBytes) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeTextFile(c.bytes).toStdString(), c.text);
  }
}

// A file read in two parts, cut where NextLineStart says, gives the lines read whole: for
// every byte position asked for, in every encoding.
TEST(DecodeTextPart, PartsCutAtLineStartsDecodeAsTheWhole) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    // The layout is taken once from the whole bytes and used for both parts. A part judged by
    // itself could look like another encoding, for instance when the one stray byte falls into a
    // short second part.
    const TextLayout layout = LayoutOf(c.bytes);
    const std::string_view bytes(c.bytes);
    const std::string_view text = bytes.substr(layout.begin, layout.end - layout.begin);
    EXPECT_EQ(DecodeTextPart(text, layout.encoding).toStdString(), c.text);
    // Runs up to and including the size, so that a position at the very end is asked for too. In
    // UTF-16, odd positions fall inside a code unit.
    for (size_t from = 0; from <= c.bytes.size(); ++from) {
      SCOPED_TRACE(from);
      const size_t cut = NextLineStart(bytes, layout, from);
      // A position at the start of the text or inside the byte-order mark yields 0, not the end of
      // the mark, so the mark stays with the first part.
      if (from <= layout.begin) EXPECT_EQ(cut, 0u);
      if (from >= layout.end) EXPECT_EQ(cut, from);
      // There are no two parts to compare when the cut is at the start or past the text. Going on
      // would also make the unsigned lengths below wrap round, as with a cut of 0 behind a mark of
      // 3 bytes.
      if (from <= layout.begin || cut >= layout.end) continue;
      EXPECT_GE(cut, from);
      // A line start is its own next line start. Otherwise a cut found once would move on when it
      // is asked for again.
      EXPECT_EQ(NextLineStart(bytes, layout, cut), cut);
      const QString first = DecodeTextPart(bytes.substr(layout.begin, cut - layout.begin), layout.encoding);
      const QString second = DecodeTextPart(bytes.substr(cut, layout.end - cut), layout.encoding);
      // The first part ends with its line end, which decoding drops, so it is put back here.
      // "ab\ncd" asked from 1 is cut at 3: "ab\n" gives "ab", the rest gives "cd", and joined they
      // are "ab\ncd".
      EXPECT_EQ((first + u'\n' + second).toStdString(), c.text);
    }
  }
}

// Like DecodeCase, but with the encoding given by the caller instead of found from the bytes.
struct ForcedCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  std::string text;
};

// The encoding asked for decides however the bytes look; only its own mark is dropped.
TEST(LayoutOf, ReadsTheTextInTheEncodingAskedFor) {
  // In the first case 1 byte of 7 is ill-formed, far over the 1 % at which UTF-8 would be given up
  // when the encoding is found from the bytes. In the case of the wrong mark, the bytes FE FF 00
  // 61 00 62 read as little-endian units are U+FFFE, U+6100 and U+6200.
  const std::vector<ForcedCase> cases = {
      {"UTF-8 with more stray bytes than it would take", "f\xC3\xBCr d\xEF", TextEncoding::Utf8,
       "f\u00FCr d\u00EF"},
      {"UTF-8 read as Windows-1252", "f\xC3\xBC", TextEncoding::Windows1252, "f\u00C3\u00BC"},
      {"UTF-16 LE without a mark", Utf16(u"ab\ncd", false), TextEncoding::Utf16LE, "ab\ncd"},
      {"UTF-16 BE drops its own mark", Utf16(u"\uFEFFab", true), TextEncoding::Utf16BE, "ab"},
      {"UTF-16 LE keeps a BE mark as text", Utf16(u"\uFEFFab", true), TextEncoding::Utf16LE,
       "\uFFFE\u6100\u6200"},
      {"UTF-8 drops its mark",
       "\xEF\xBB\xBF"
       "ab",
       TextEncoding::Utf8, "ab"},
      {"Windows-1252 keeps a UTF-8 mark as text",
       "\xEF\xBB\xBF"
       "ab",
       TextEncoding::Windows1252, "\u00EF\u00BB\u00BFab"},
      {"a Ctrl-Z ends UTF-16 without a mark", Utf16(u"ab\u001Acd", false), TextEncoding::Utf16LE, "ab"},
  };
  for (const ForcedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLayout layout = LayoutOf(c.bytes, c.encoding);
    // Beginning at layout.begin is what drops the mark, and stopping at layout.end is what drops
    // the Ctrl-Z and the bytes after it; the decoding itself gets neither.
    const std::string_view text = std::string_view(c.bytes).substr(layout.begin, layout.end - layout.begin);
    EXPECT_EQ(DecodeTextPart(text, layout.encoding).toStdString(), c.text);
  }
}

TEST(HoldsNul, FindsNulCharactersOfTheText) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a\0b"s, true},
      {"ab\n", false},
      {Utf16(u"\uFEFFab", false), false},  // zero bytes, no NUL character
      {Utf16(u"\uFEFFa\0b"s, true), true},
      {"ab\x1A\0"s, false},  // after the Ctrl-Z that ends the text
  };
  for (const auto& [bytes, holds] : cases) {
    // PrintToString escapes the zero bytes, so that the trace shows the case in full.
    SCOPED_TRACE(testing::PrintToString(bytes));
    // The search depends on the layout: it tells the size of a character, so that the zero half of
    // a UTF-16 letter does not count, and where the text ends.
    EXPECT_EQ(HoldsNul(bytes, LayoutOf(bytes)), holds);
  }
}

// An error code with its message. Whether the folder exists tells two meanings of ENOENT apart:
// the file is missing from its folder, or the folder itself is missing.
struct MessageCase {
  int code;
  bool folderExists;
  const char* message;
};

TEST(FileErrorMessage, DependsOnTheCode) {
  // Codes without a wording of their own show their number, here the numbers that Linux gives
  // them.
  const std::vector<MessageCase> cases = {
      {ENOENT, true, "File not found"},
      {ENOENT, false, "Invalid filename"},
      {ENOTDIR, true, "Invalid filename"},
      {EMFILE, true, "Too many open files"},
      {ENFILE, true, "Too many open files"},
      {EACCES, true, "File access denied"},
      {EPERM, true, "File access denied"},
      {EISDIR, true, "I/O error 21"},
      {EIO, true, "I/O error 5"},
      {EOVERFLOW, true, "I/O error 75"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FileErrorMessage(c.code, c.folderExists), c.message);
  }
}

// Replaces a file of the same name, which lets a loop of cases reuse one path. A failed assertion
// leaves only this function, and the calling test runs on.
void WriteFile(const QString& path, const std::string& bytes) {
  // Binary mode keeps line ends and zero bytes as given.
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << bytes;
  // The flush comes first because a write error, such as a full disk, may not show while the bytes
  // are still in the stream's buffer.
  ASSERT_TRUE(out.flush()) << path.toStdString();
}

struct OpenFailureCase {
  const char* name;
  const char* path;  // inside a folder holding only "file.txt" and "dangling", unless absolute
  int code;
  const char* message;
};

// The error names the file by its full path and says why in the system's words.
TEST(ReadTextFile, FailedOpenOrReadThrowsTheCodeAndItsMessage) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.filePath("file.txt"), "text\n");
  // The link's target is relative to the folder of the link, where no "missing.txt" exists. The
  // folder itself does, hence "File not found" for it below.
  ASSERT_EQ(symlink("missing.txt", dir.filePath("dangling").toStdString().c_str()), 0);
  // On Linux a folder can be opened for reading and fails with EISDIR once it is read.
  // /proc/self/mem opens as well, and reading at its address 0, where nothing is mapped, fails
  // with EIO. So these two cases cover errors that come after a successful open.
  const std::vector<OpenFailureCase> cases = {
      {"missing file", "missing.txt", ENOENT, "File not found"},
      {"missing folder", "missing/file.txt", ENOENT, "Invalid filename"},
      {"a file used as a folder", "file.txt/file.txt", ENOTDIR, "Invalid filename"},
      {"a folder chosen", ".", EISDIR, "I/O error 21"},
      {"a dangling symbolic link", "dangling", ENOENT, "File not found"},
      {"a read error", "/proc/self/mem", EIO, "I/O error 5"},
  };
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // QTemporaryDir::filePath takes relative names only, so an absolute path has to go round it.
    const QString path = c.path[0] == '/' ? QString(c.path) : dir.filePath(c.path);
    try {
      ReadTextFile(path);
      // Reached only if nothing was thrown. It does not end the test, so the remaining cases still
      // run.
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Path(), QFileInfo(path).absoluteFilePath());
      // strerror answers in the encoding of the locale, hence the conversion from local 8-bit
      // text.
      EXPECT_EQ(e.Reason(), QString::fromLocal8Bit(std::strerror(c.code)));
    }
  }
}

TEST(ReadTextFile, UnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file; the mapping is tested without files";
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("locked.txt");
  WriteFile(path, "secret\n");
  // The mode is taken away after writing, since WriteFile could not open the file otherwise. The
  // folder can still be removed with the file in it, because deleting depends on the folder's
  // permissions.
  ASSERT_EQ(chmod(path.toStdString().c_str(), 0), 0);
  try {
    ReadTextFile(path);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Code(), EACCES);
    EXPECT_STREQ(e.what(), "File access denied");
  }
}

TEST(ReadTextFile, LoadsAWholeFileLargerThanOneBlock) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string bytes, text;
  for (int i = 0; i < 200000; ++i) {  // about 3 MB
    // Numbered lines differ from each other, so a block that is lost, repeated or out of order
    // changes the text.
    const std::string line = "line " + std::to_string(i);
    bytes += line + "\r\n";
    // The '\n' goes before each line but the first, so the expected text has none at its end,
    // although the file ends with CR LF.
    text += (i ? "\n" : "") + line;
  }
  const QString path = dir.filePath("big.txt");
  WriteFile(path, bytes);
  EXPECT_EQ(ReadTextFile(path).toStdString(), text);
}

// Reads the file on a thread of its own, so that a reader that hangs fails the test
// instead of hanging it.
std::future<QString> ReadInBackground(const std::string& path) {
  // Shared with the thread, which may still be reading after this function and even the test have
  // returned.
  auto result = std::make_shared<std::promise<QString>>();
  std::future<QString> text = result->get_future();
  // The path is copied for the same reason. A future of a promise does not wait when it is
  // destroyed, as one from std::async would, so a test that gives up can really leave.
  std::thread([path, result] {
    try {
      result->set_value(ReadTextFile(QString::fromStdString(path)));
    } catch (...) {
      // Carries a FileError over to the caller, where get() throws it again. Without this the
      // exception would leave the thread's function and end the whole program.
      result->set_exception(std::current_exception());
    }
  }).detach();
  return text;
}

// A pipe whose writer sends more than the pipe holds, then closes: the reader ends with
// everything sent.
TEST(ReadTextFile, PipeClosedByItsWriterEndsTheInput) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.filePath("fifo").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  std::string sent;
  // A pipe on Linux holds 64 KB by default, so the writer has to wait for the reader several times
  // and the text arrives in pieces.
  for (int i = 0; i < 20000; ++i) sent += "word " + std::to_string(i) + "\n";  // about 200 KB
  std::thread([fifo, sent] {
    // Opening a named pipe for writing waits until a reader opens it, which is why this runs on a
    // thread of its own, started before the reader.
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    // write may take fewer bytes than it is given, so the loop goes on from where the last one
    // stopped.
    for (size_t done = 0; done < sent.size();) {
      const ssize_t n = write(fd, sent.data() + done, sent.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // Closing the last write end is what the reader sees as the end of the input.
    close(fd);
  }).detach();

  std::future<QString> text = ReadInBackground(fifo);
  // The future is also ready when the reader threw; the exception then comes out of get() below.
  ASSERT_EQ(text.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "reader hangs";
  sent.pop_back();  // the final line end adds no line
  EXPECT_EQ(text.get().toStdString(), sent);
}

// A pipe that no program writes to, or whose writer stops sending and stays, fails after a
// short wait instead of holding the reader for ever.
TEST(ReadTextFile, PipeThatSendsNothingFailsAfterAShortWait) {
  struct Case {
    const char* name;
    std::optional<std::string> sentBeforeStalling;  // none: no writer at all
  };
  // In the second case some text does arrive, and the reader must still fail rather than return
  // "first line\nsecond" as if it were the whole file.
  const Case cases[] = {{"no writer", std::nullopt}, {"a writer that stalls", "first line\nsecond"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // Tells the writer that the reader has ended or has used up its time. Closing the pipe earlier
    // would look like a normal end of input instead of a stall.
    std::promise<void> readerDone;
    std::thread writer;
    if (c.sentBeforeStalling) {
      // References to the locals are enough here, unlike in the detached threads, because this
      // thread is joined before they go out of scope.
      writer = std::thread([&fifo, &c, done = readerDone.get_future()] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (write(fd, c.sentBeforeStalling->data(), c.sentBeforeStalling->size()) < 0) return;
        done.wait();  // keeps the pipe open without sending more
        close(fd);
      });
    }
    std::future<QString> text = ReadInBackground(fifo);
    // Kept in a variable instead of asserted at once: an assertion that returns while the writer
    // is still joinable would destroy the running thread and end the program. The time limit has
    // to stay longer than PipeWaitSeconds.
    const bool ended = text.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    readerDone.set_value();
    if (writer.joinable()) {
      // If the reader never opened the pipe, the writer still hangs in its open. A non-blocking
      // open for reading succeeds at once and lets it go on. This end is closed only after the
      // join, so that the writer still finds a reader when it writes.
      const int readEnd =
          open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // in case the writer waits to open
      writer.join();
      if (readEnd >= 0) close(readEnd);
    }
    ASSERT_TRUE(ended) << "reader hangs";
    try {
      text.get();
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
      // ETIMEDOUT is 110 on Linux, the number in the message.
      EXPECT_EQ(e.Code(), ETIMEDOUT);
      EXPECT_STREQ(e.what(), "I/O error 110");
      EXPECT_EQ(
          e.Reason(),
          QString("Nothing arrived for %1 seconds: no program seems to write to it.").arg(PipeWaitSeconds));
    }
  }
}

struct CountedCase {
  const char* name;
  std::u16string_view text;  // decoded lines
  std::string utf8;          // what the engine counts
  std::vector<size_t> lineStarts;
};

// The pane's line and paragraph separators end counted lines too; the line starts stay those
// of the decoded lines, in the UTF-8 bytes.
TEST(CountedUtf8, SeparatorsEndLinesAndTheDecodedLinesKeepTheirStarts) {
  const CountedCase cases[] = {
      {"plain lines", u"ab\ncd", "ab\ncd", {0, 3}},
      {"line and paragraph separators", u"a\u2028b\nc\u2029d", "a\nb\nc\nd", {0, 4}},
      {"a two-byte letter", u"\u00E9\nx", "\u00E9\nx", {0, 3}},
      {"a separator before a two-byte letter", u"\u2029\u00E9\nx", "\n\u00E9\nx", {0, 4}},
      {"empty", u"", "", {0}},
      {"two empty lines", u"\n", "\n", {0, 1}},
  };
  for (const CountedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = QString::fromStdU16String(std::u16string(c.text));
    std::vector<size_t> lineStarts;
    EXPECT_EQ(CountedUtf8(text, &lineStarts).toStdString(), c.utf8);
    EXPECT_EQ(lineStarts, c.lineStarts);
    // The line starts are optional, and leaving them out must not change the text.
    EXPECT_EQ(CountedUtf8(text).toStdString(), c.utf8);
  }
}

// A file's counted text, decoded in parts cut at line starts on several threads, is that of
// the file decoded whole, read or mapped, for any part size; and the bytes of each line the
// parts report count as that line of the whole.
TEST(TextSource, PartsCountAsTheWholeText) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<DecodeCase> cases = DecodeCases();
  // Added here and not to the shared table, as these need the counted form, in which a separator
  // becomes '\n' and the text no longer equals the decoded lines.
  cases.push_back({"separators in UTF-8",
                   "ab\xE2\x80\xA8"
                   "cd\r\nef\xE2\x80\xA9gh\n",
                   "ab\u2028cd\nef\u2029gh"});
  cases.push_back(
      {"separators in UTF-16", Utf16(u"\uFEFFab\u2028cd\r\nef\u2029", true), "ab\u2028cd\nef\u2029"});
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("text.txt");
    WriteFile(path, c.bytes);
    const QByteArray whole = CountedUtf8(QString::fromStdString(c.text));
    for (const bool map : {false, true}) {
      SCOPED_TRACE(map ? "mapped" : "read");
      // Lives for one round only, so that no source still maps the file when the next case
      // overwrites it.
      TextSource source(OpenTextFile(path), path, {.map = map});
      EXPECT_EQ(source.Bytes(), c.bytes);
      EXPECT_EQ(source.Text().toStdString(), c.text);
      // A size of 1 asks for a cut as often as possible, 3 and 7 fall inside UTF-16 units and
      // multi-byte characters, and a size past the end leaves the file in one part.
      for (const size_t partBytes : {size_t(1), size_t(2), size_t(3), size_t(7), c.bytes.size() + 1}) {
        SCOPED_TRACE(partBytes);
        EXPECT_EQ(CountedTexts({&source}, partBytes, 3, {}), std::vector<QByteArray>{whole});
      }
      const TextLayout layout = source.Layout();
      std::vector<TextSource::Line> lines;
      EXPECT_EQ(source.CountedPart(layout.begin, layout.end, &lines), whole);
      for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const bool last = i + 1 == lines.size();
        // The bytes of a line reach to the start of the next and so take in its line end, whereas
        // the counted text stops before the '\n', hence the 1 taken off. For "ab\r\ncd" the second
        // line starts at byte 4 and at counted 3: bytes 0 to 4 must count as the 2 characters
        // "ab".
        const size_t byteEnd = last ? layout.end : lines[i + 1].byte;
        const size_t countedEnd = last ? size_t(whole.size()) : lines[i + 1].counted - 1;
        EXPECT_EQ(source.CountedPart(lines[i].byte, byteEnd),
                  whole.mid(qsizetype(lines[i].counted), qsizetype(countedEnd - lines[i].counted)));
      }
    }
  }
}

// Several files decoded at once keep to their own texts, each in its own encoding.
TEST(TextSource, CountedTextsKeepEachFileApart) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const DecodeCase files[] = {
      {"UTF-16", Utf16(u"\uFEFFone two\r\nthree\n", false), "one two\nthree"},
      {"Windows-1252", "caf\xE9\nna\xEFve\n", "caf\u00E9\nna\u00EFve"},
      {"empty", "", ""},
      {"UTF-8", "gr\xC3\xBC\xC3\x9F\ndrei vier\nf\xC3\xBCnf", "gr\u00FC\u00DF\ndrei vier\nf\u00FCnf"},
  };
  // Holding the sources by pointer keeps their addresses, and so those in `pointers`, valid while
  // the vector grows.
  std::vector<std::unique_ptr<TextSource>> sources;
  std::vector<TextSource*> pointers;
  std::vector<QByteArray> expected;
  for (const DecodeCase& file : files) {
    const QString path = dir.filePath(file.name);
    WriteFile(path, file.bytes);
    sources.push_back(std::make_unique<TextSource>(OpenTextFile(path), path, TextReading{.map = true}));
    pointers.push_back(sources.back().get());
    // No case here has a line or paragraph separator, so the counted text is simply the UTF-8 of
    // the lines.
    expected.push_back(QByteArray::fromStdString(file.text));
  }
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // Results come in the order of the sources, whichever thread finishes first. Parts of 3 bytes
    // mix the work of the files among the threads.
    EXPECT_EQ(CountedTexts(pointers, 3, threads, {}), expected);
  }
}

// A text, the steps in which it arrives, and what may be known of it at the end. Decoding can have
// started without the layout being known: a later ill-formed byte may change the encoding, and a
// Ctrl-Z moves the end.
struct AheadCase {
  const char* name;
  std::string bytes;
  std::vector<size_t> arrivals;  // the bytes arrived at each call before the last, which has all
  bool started;                  // decoded ahead at all
  bool layoutKnown;              // all of it well-formed UTF-8 without a Ctrl-Z
};

// The counted text of `parts`, those not decoded ahead decoded by `source`, joined as
// CountedTexts joins parts.
QByteArray Joined(const std::vector<DecodedPart>& parts, TextSource& source) {
  QByteArray joined;
  for (const DecodedPart& part : parts) {
    // Compares addresses to find the first part, as two parts may well have equal contents.
    if (&part != &parts.front()) joined += '\n';
    // A part without counted text still has its byte range, so the source can decode just that
    // range.
    joined += part.counted ? *part.counted : source.CountedPart(part.begin, part.end);
  }
  return joined;
}

// However a text arrives, the parts decoded as it came count as the file of its bytes, and
// the layout they tell is the file's.
TEST(DecodingAhead, PartsDecodedAsTheTextArrivesCountAsItsFile) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string prose = Repeat("one two three\n", 6000);  // past the bytes that tell UTF-16
  // Parts are cut 1000 bytes on, here within a line of 3000 whose CR arrives before its LF.
  const std::string crlf = Repeat("one two three\r\n", 5000) + "\rlone\r" + std::string(3000, 'x') + "\r\n" +
                           Repeat("four five\r\n", 1000);
  // The run of x is the only place where an x stands before CR LF, so this is the index of that
  // CR. The arrival of cr + 1 bytes ends right behind the CR, and cr + 2 brings the LF. Taking the
  // CR for a lone one would add an empty line.
  const size_t cr = crlf.find("x\r\n") + 1;
  const AheadCase cases[] = {
      {"UTF-8 prose", prose, {65536, 70001, 80000}, true, true},
      {"a CR LF split between two arrivals", crlf, {cr + 1, cr + 2, cr + 1500}, true, true},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + prose, {70000}, true, true},
      {"an ill-formed byte in a later part", prose + "caf\xE9\n" + prose, {70000, 90000}, true, false},
      {"a Ctrl-Z",
       prose + "\x1A"
               "after\n",
       {},
       true,
       false},
      {"a NUL among the first bytes", "a"s + '\0' + "b\n" + prose, {70000}, false, false},
      {"shorter than the bytes that tell UTF-16", "one two\n", {}, false, false},
      {"UTF-16 with a mark",
       Utf16(u"\uFEFFone two three\n", false) + Utf16(u"four\n", false),
       {},
       false,
       false},
  };
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("text.txt");
    WriteFile(path, c.bytes);
    TextSource source(OpenTextFile(path), path);
    // The reference is decoded on a single thread from the complete file, without anything decoded
    // ahead.
    const QByteArray whole = CountedTexts({&source}, CountedPartBytes, 1, {})[0];
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      // The part size of 1000 bytes yields many parts from these texts, and the bound is too high
      // to matter here.
      DecodingAhead ahead(threads, 1000, UINT64_MAX, std::nullopt);
      const std::string_view bytes = c.bytes;
      ahead.Expecting(bytes.size());
      // Each call passes the text from its beginning, not just the new bytes, and the views must
      // stay valid, as `bytes` does until Finish.
      for (const size_t arrived : c.arrivals) ahead.Arrived(bytes.substr(0, arrived));
      ahead.Arrived(bytes);
      const DecodingAhead::Decoded decoded = ahead.Finish(bytes);
      EXPECT_EQ(!decoded.parts.empty(), c.started);
      EXPECT_EQ(decoded.layout.has_value(), c.layoutKnown);
      if (decoded.layout) {
        EXPECT_EQ(decoded.layout->encoding, source.Layout().encoding);
        EXPECT_EQ(decoded.layout->begin, source.Layout().begin);
        EXPECT_EQ(decoded.layout->end, source.Layout().end);
      }
      // Without parts there is nothing to join, and front() and back() below need at least one.
      if (decoded.parts.empty()) continue;
      EXPECT_EQ(decoded.parts.front().begin, source.Layout().begin);
      // The parts cover the bytes up to the end of the file, even when a Ctrl-Z ends the text
      // earlier.
      EXPECT_EQ(decoded.parts.back().end, bytes.size());
      if (source.Layout().end == bytes.size()) {  // else TextSource drops what was decoded
        const QByteArray joined = Joined(decoded.parts, source);
        // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of two texts of
        // many kilobytes.
        EXPECT_TRUE(joined == whole) << "decoded ahead " << joined.size() << " bytes, the file "
                                     << whole.size();
      }
    }
  }
}

// A text that grows past the bytes allowed, is abandoned, is expected to be one part or is
// read in Windows-1252 leaves nothing decoded.
TEST(DecodingAhead, NothingIsKeptPastTheBoundOrOnceAbandoned) {
  const std::string text = Repeat("one two three\n", 10000);
  const std::string_view bytes = text;
  {
    // The text has 140000 bytes: the first arrival of 70000 is within the bound of 100000, the
    // second goes past it, so parts may already be decoded when they have to be dropped.
    DecodingAhead ahead(2, 1000, 100000, std::nullopt);
    ahead.Expecting(bytes.size());
    ahead.Arrived(bytes.substr(0, 70000));
    ahead.Arrived(bytes);
    EXPECT_TRUE(ahead.Finish(bytes).parts.empty());
  }
  {
    DecodingAhead ahead(2, 1000, UINT64_MAX, std::nullopt);
    ahead.Expecting(bytes.size());
    ahead.Arrived(bytes.substr(0, 70000));
    ahead.Abandon();
    // More text may still arrive after Abandon, and it must not start the decoding again.
    ahead.Arrived(bytes);
    EXPECT_TRUE(ahead.Finish(bytes).parts.empty());
  }
  {
    DecodingAhead ahead(2, 1000, UINT64_MAX, std::nullopt);
    ahead.Expecting(1999);  // one part
    ahead.Arrived(bytes);
    EXPECT_TRUE(ahead.Finish(bytes).parts.empty());
  }
  {
    // The text is plain ASCII, which would be decoded ahead if the encoding were left open, so it
    // is the encoding asked for that prevents it.
    DecodingAhead ahead(2, 1000, UINT64_MAX, TextEncoding::Windows1252);
    ahead.Expecting(bytes.size());
    ahead.Arrived(bytes);
    EXPECT_TRUE(ahead.Finish(bytes).parts.empty());
  }
}

// Makes `fd` standard input until it goes out of scope.
class StandardInputFrom {
 public:
  // The duplicate keeps the former standard input open, since dup2 closes what the descriptor held
  // before.
  explicit StandardInputFrom(int fd) : saved_(dup(STDIN_FILENO)) {
    dup2(fd, STDIN_FILENO);
    close(fd);
  }
  ~StandardInputFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  // A copy would restore standard input a second time, from a descriptor already closed.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
};

// As an input operand "-" is standard input, a pipe or a file, never a file named "-", and
// reading it leaves standard input open; as a path "-" is that file.
TEST(TextSource, DashIsStandardInput) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString before = QDir::currentPath();
  // Makes the relative names "-" and "sent.txt" refer to files in the temporary folder.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const std::string sent = "from standard input\r\nsecond line\n";
  WriteFile("-", "a file named -\n");
  WriteFile("sent.txt", sent);
  struct Case {
    const char* name;
    bool pipe;
  };
  for (const Case c : {Case{"a pipe", true}, Case{"a file", false}}) {
    SCOPED_TRACE(c.name);
    int input = -1;
    if (c.pipe) {
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      // The few bytes fit into the pipe, so this write does not wait although nothing reads yet.
      ASSERT_EQ(write(ends[1], sent.data(), sent.size()), ssize_t(sent.size()));
      // With this end left open in the process, the reader would not meet the end of the input.
      close(ends[1]);
      input = ends[0];
    } else {
      input = open("sent.txt", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(input, 0);
    }
    const StandardInputFrom redirected(input);
    // Moves the position by 2 bytes, so the source has to go on from there. That matters for the
    // file most, as a mapping is not bound to the read position.
    ASSERT_EQ(read(STDIN_FILENO, std::array<char, 2>().data(), 2), 2);  // read in part already
    const TextSource source(OpenInput("-"), "-", {.map = true, .waitSeconds = -1});
    EXPECT_EQ(source.Bytes(), sent.substr(2));
    // F_GETFD fails on a closed descriptor, which makes it a test of whether standard input is
    // still open.
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";
    // Read to its end, as a second "-" finds it.
    EXPECT_EQ(TextSource(OpenInput("-"), "-", {.map = true, .waitSeconds = -1}).Bytes(), "");
  }
  EXPECT_EQ(TextSource(OpenTextFile("-"), "-").Bytes(), "a file named -\n");
  EXPECT_EQ(TextSource(OpenInput("./-"), "./-").Bytes(), "a file named -\n");
  // Goes back before the temporary folder is removed at the end of the test, as later tests need a
  // current folder that exists.
  ASSERT_TRUE(QDir::setCurrent(before));
}

}  // namespace
