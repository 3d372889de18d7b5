// Files no user should load, loaded all the same: binaries, every byte value, files that
// shrink or lie about their size, pipes whose writer gives up. Each load runs on a thread
// of its own with a bounded wait, so a reader that hangs fails the test instead of the suite.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textfile/TextSource.h"

// Shows a QString in failure messages as its UTF-8 text.
void PrintTo(const QString& text, std::ostream* out) { *out << testing::PrintToString(text.toStdString()); }

namespace {

constexpr auto LoadTimeLimit = std::chrono::seconds(20);

std::future<QString> LoadInBackground(const QString& path) {
  auto result = std::make_shared<std::promise<QString>>();
  std::future<QString> text = result->get_future();
  std::thread([path, result] {
    try {
      result->set_value(ReadTextFile(path));
    } catch (...) {
      result->set_exception(std::current_exception());
    }
  }).detach();
  return text;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void ExpectLinesOnly(const QString& text) {
  EXPECT_FALSE(text.contains(u'\r')) << "a carriage return was loaded";
  EXPECT_FALSE(text.contains(QChar(0x1A))) << "a Ctrl-Z was loaded";
}

TEST(HostileFile, BinaryFilesLoadAsTheirBytesDecode) {
  for (const char* path : {"/bin/ls", "/proc/self/exe"}) {
    SCOPED_TRACE(path);
    std::future<QString> loaded = LoadInBackground(QString::fromUtf8(path));
    ASSERT_EQ(loaded.wait_for(LoadTimeLimit), std::future_status::ready) << "the load hangs";
    const QString text = loaded.get();
    ExpectLinesOnly(text);
    EXPECT_EQ(text, DecodeTextFile(FileBytes(path)));
  }
}

TEST(HostileFile, EveryByteValue) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string ascending, descending;
  for (int value = 0; value < 256; ++value) {
    ascending += static_cast<char>(value);
    descending += static_cast<char>(255 - value);
  }
  struct Case {
    const char* name;
    std::string bytes;
    qsizetype minLength, maxLength;  // of the text loaded
  };
  const Case cases[] = {
      // Bytes 0 to 25, then the Ctrl-Z; how many line ends CR and LF make is not fixed here.
      {"ascending", ascending, 24, 26},
      // Bytes 255 and 254 are the mark of UTF-16, little-endian: 127 characters, none a line
      // end or a Ctrl-Z.
      {"descending", descending, 127, 127},
      // Bytes 253 down to 27, one line, then the Ctrl-Z.
      {"descending from 253", descending.substr(2) + "\xff\xfe", 227, 227},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.filePath(c.name).toStdString();
    WriteFile(path, c.bytes);
    std::future<QString> loaded = LoadInBackground(QString::fromStdString(path));
    ASSERT_EQ(loaded.wait_for(LoadTimeLimit), std::future_status::ready) << "the load hangs";
    const QString text = loaded.get();
    ExpectLinesOnly(text);
    EXPECT_GE(text.size(), c.minLength);
    EXPECT_LE(text.size(), c.maxLength);
    EXPECT_EQ(text, DecodeTextFile(c.bytes));
  }
}

// While the file is loaded again and again, another thread keeps cutting it to half its
// length and writing the second half back. A read that meets a cut may see anything in the
// page where the cut falls, but the part in front of it never changes.
TEST(HostileFile, FileThatShrinksWhileItIsRead) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("shrinking.txt").toStdString();
  std::string whole;
  for (int i = 0; whole.size() < (4u << 20); ++i) whole += "line " + std::to_string(i) + "\r\n";
  const size_t half = whole.size() / 2;
  WriteFile(path, whole);

  std::atomic<bool> done = false;
  std::thread shrinker([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (!done) {
      if (ftruncate(fd, off_t(half)) != 0) break;
      if (pwrite(fd, whole.data() + half, whole.size() - half, off_t(half)) < 0) break;
    }
    close(fd);
  });

  const QString untouched = DecodeTextFile(std::string_view(whole).substr(0, half - (64u << 10)));
  for (int load = 0; load < 50; ++load) {
    SCOPED_TRACE(load);
    std::future<QString> loaded = LoadInBackground(QString::fromStdString(path));
    if (loaded.wait_for(LoadTimeLimit) != std::future_status::ready) {
      ADD_FAILURE() << "the load hangs";
      break;
    }
    const QString text = loaded.get();
    ExpectLinesOnly(text);
    EXPECT_TRUE(text.startsWith(untouched)) << "the load lost text the file always held";
    EXPECT_LE(size_t(text.size()), whole.size()) << "the load holds more than the file ever did";
  }
  done = true;
  shrinker.join();
}

// Files of the kernel report a size that has nothing to do with what a read gives.
TEST(HostileFile, FileWhoseSizeIsWrong) {
  struct Case {
    const char* path;
    const char* holds;
  };
  const Case cases[] = {
      {"/proc/self/status", "\nPid:\t"},        // reports 0 bytes
      {"/sys/devices/system/cpu/online", "0"},  // reports a full page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (access(c.path, R_OK) != 0) continue;
    std::future<QString> loaded = LoadInBackground(QString::fromUtf8(c.path));
    ASSERT_EQ(loaded.wait_for(LoadTimeLimit), std::future_status::ready) << "the load hangs";
    const QString text = loaded.get();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.holds))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x2400))) << "read past the end of what the file holds";
  }
}

// The writer sends part of a text and closes: the load ends with what was sent.
TEST(HostileFile, PipeClosedEarlyByItsWriter) {
  struct Case {
    const char* name;
    std::string sent;
  };
  const Case cases[] = {
      {"closed before sending anything", ""},
      {"closed in the middle of a line", "first line\r\nsecond li"},
      {"closed in the middle of a character", "caf\xc3"},
      {"closed in the middle of a UTF-16 character", std::string("\xff\xfe"
                                                                 "a\0\r\0\n\0b",
                                                                 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      for (size_t done = 0; done < c.sent.size();) {
        const ssize_t n = write(fd, c.sent.data() + done, c.sent.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      close(fd);
    });
    std::future<QString> loaded = LoadInBackground(QString::fromStdString(fifo));
    const bool ended = loaded.wait_for(LoadTimeLimit) == std::future_status::ready;
    // A writer still waiting for a reader to open the pipe gets one, so it can end.
    const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (readEnd >= 0) close(readEnd);
    ASSERT_TRUE(ended) << "the load hangs";
    EXPECT_EQ(loaded.get(), DecodeTextFile(c.sent));
  }
}

}  // namespace
