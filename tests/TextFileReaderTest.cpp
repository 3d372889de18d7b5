/*
 * Checks the loading of a text file into lines joined by '\n': finding the encoding, ending lines,
 * stopping at Ctrl-Z, and reporting errors by code and message. One table of byte strings serves
 * two tests, which decode each entry whole and then in two parts, cut for every offset asked for.
 * Other tests go through real files, a folder and a pipe, where ReadTextFile either returns the
 * text or throws a FileError.
 */
#include "TextFileReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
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
  for (const char16_t unit : text) {
    // U+041A splits into 04 and 1A. Its low byte equals Ctrl-Z, so the table's UTF-16 cases with
    // that letter fail if the end of input is looked for byte by byte instead of by unit.
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct DecodeCase {
  const char* name;
  // A std::string, as the bytes may include 0, where a plain C string would end; such entries need
  // the s suffix on the literal.
  std::string bytes;
  std::string text;  // UTF-8; the loaded lines joined by '\n'
};

// Some literals are split after an escape because \x takes every hex digit that follows: "\x1Aef"
// would be one oversized escape. Without a byte-order mark, one invalid byte turns the whole text
// to Windows-1252, so even the valid pair C3 BC at the end of that case becomes two characters; a
// UTF-8 mark settles the encoding first.
std::vector<DecodeCase> DecodeCases() {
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
      {"UTF-16 LE with an odd last byte", Utf16(u"\uFEFFab\ncd", false) + "e", "ab\ncd\uFFFD"},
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
    const TextLayout layout = LayoutOf(c.bytes);
    const std::string_view bytes(c.bytes);
    // The text without its byte-order mark. DecodeTextPart does not drop one, so that a U+FEFF at
    // the start of a later line stays in the text.
    const std::string_view text = bytes.substr(layout.begin, layout.end - layout.begin);
    EXPECT_EQ(DecodeTextPart(text, layout.encoding).toStdString(), c.text);
    for (size_t from = 0; from <= c.bytes.size(); ++from) {
      SCOPED_TRACE(from);
      // Offsets are into the whole file, not into `text`. In "ab\ncd\n" asking from 1 gives 3,
      // where "cd" starts.
      const size_t cut = NextLineStart(bytes, layout, from);
      if (from <= layout.begin) EXPECT_EQ(cut, 0u);
      if (from >= layout.end) EXPECT_EQ(cut, from);
      // With the cut at either end there is one part, and nothing to join.
      if (from <= layout.begin || cut >= layout.end) continue;
      EXPECT_GE(cut, from);
      EXPECT_EQ(NextLineStart(bytes, layout, cut), cut);
      const QString first = DecodeTextPart(bytes.substr(layout.begin, cut - layout.begin), layout.encoding);
      const QString second = DecodeTextPart(bytes.substr(cut, layout.end - cut), layout.encoding);
      // The first part ends with the line end before the cut, which decoding drops like any final
      // line end; the join puts it back. From 1 in "ab\ncd\n", "ab" and "cd" give "ab\ncd".
      EXPECT_EQ((first + u'\n' + second).toStdString(), c.text);
    }
  }
}

struct MessageCase {
  int code;
  bool folderExists;
  const char* message;
};

TEST(FileErrorMessage, DependsOnTheCode) {
  // A missing file in an existing folder and a missing folder share ENOENT, and the flag tells
  // them apart. Codes without a text of their own show their Linux number, such as 21 for EISDIR.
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

void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << bytes;
  // flush() brings write errors out before the file is read back. A failed ASSERT leaves this
  // helper, not the test that called it.
  ASSERT_TRUE(out.flush()) << path.toStdString();
}

struct OpenFailureCase {
  const char* name;
  const char* path;  // inside a folder holding only "file.txt"
  int code;
  const char* message;
};

TEST(ReadTextFile, FailedOpenOrReadThrowsTheCodeAndItsMessage) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.filePath("file.txt"), "text\n");
  const std::vector<OpenFailureCase> cases = {
      {"missing file", "missing.txt", ENOENT, "File not found"},
      {"missing folder", "missing/file.txt", ENOENT, "Invalid filename"},
      {"a file used as a folder", "file.txt/file.txt", ENOTDIR, "Invalid filename"},
      {"a folder chosen", ".", EISDIR, "I/O error 21"},
  };
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadTextFile(dir.filePath(c.path));
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.TextRead(), QString());
    }
  }
}

TEST(ReadTextFile, UnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file; the mapping is tested without files";
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("locked.txt");
  WriteFile(path, "secret\n");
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
    const std::string line = "line " + std::to_string(i);
    bytes += line + "\r\n";
    text += (i ? "\n" : "") + line;
  }
  const QString path = dir.filePath("big.txt");
  WriteFile(path, bytes);
  EXPECT_EQ(ReadTextFile(path).toStdString(), text);
}

// A pipe whose writer sends more than the pipe holds, then closes: the reader ends with
// everything sent. Both sides run on their own threads so that a reader that never sees the
// end fails the test instead of hanging it.
TEST(ReadTextFile, PipeClosedByItsWriterEndsTheInput) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.filePath("fifo").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  std::string sent;
  for (int i = 0; i < 20000; ++i) sent += "word " + std::to_string(i) + "\n";  // about 200 KB
  // Opening a pipe for writing waits for a reader, so this cannot run on the test's own thread.
  // The captures are copies, as a detached thread may outlive the test.
  std::thread([fifo, sent] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (size_t done = 0; done < sent.size();) {
      const ssize_t n = write(fd, sent.data() + done, sent.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
  }).detach();

  // Shared, so the promise is still there for a reader that finishes after the test has given up
  // on it.
  auto result = std::make_shared<std::promise<QString>>();
  std::future<QString> text = result->get_future();
  std::thread([fifo, result] {
    try {
      result->set_value(ReadTextFile(QString::fromStdString(fifo)));
    } catch (...) {
      // An exception leaving a thread ends the program; stored here, it comes out of text.get() in
      // the test.
      result->set_exception(std::current_exception());
    }
  }).detach();

  // An ASSERT, since get() below would block for as long as the reader does.
  ASSERT_EQ(text.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "reader hangs";
  sent.pop_back();  // the final line end adds no line
  EXPECT_EQ(text.get().toStdString(), sent);
}

}  // namespace
