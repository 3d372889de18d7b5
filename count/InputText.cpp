#include "count/InputText.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include "documents/DocumentText.h"
#include "textfile/PaneText.h"

using namespace quorvane;

namespace {

// Parts of this size are decoded and counted at a time, so the decoded text of only one is
// in memory, and progress can be shown between them.
constexpr uint64_t PartBytes = uint64_t(4) << 20;

}  // namespace

InputFile::InputFile(const QString& name) : name_(name) {
  const int fd = name == u"-" ? ::dup(STDIN_FILENO) : OpenTextFile(name);
  if (fd < 0) throw FileError(errno, FileErrorMessage(errno, true), name);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      mapped_ = mapped;
      bytes_ = std::string_view(static_cast<const char*>(mapped), size_t(info.st_size));
      ::madvise(mapped, bytes_.size(), MADV_SEQUENTIAL);
      ::close(fd);
      TakeDocumentText();
      return;
    }
  }
  // A pipe is read as its data comes, however long the writer takes.
  try {
    read_ = ReadAllBytes(fd, name, -1);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw FileError(errno, FileErrorMessage(errno, true), name);
  bytes_ = std::string_view(read_.constData(), size_t(read_.size()));
  TakeDocumentText();
}

// A document, whole, gives way to its text, whose bytes are then read and cut into shards
// as a text file's are.
void InputFile::TakeDocumentText() {
  std::optional<QByteArray> text = DocumentText(bytes_, name_);
  if (!text) return;
  if (mapped_ != nullptr) ::munmap(std::exchange(mapped_, nullptr), bytes_.size());
  read_ = std::move(*text);
  bytes_ = std::string_view(read_.constData(), size_t(read_.size()));
}

InputFile::~InputFile() {
  if (mapped_ != nullptr) ::munmap(mapped_, bytes_.size());
}

const TextLayout& InputFile::Layout() {
  if (!layout_) layout_ = LayoutOf(bytes_);
  return *layout_;
}

void LineTable::AddLine(uint32_t file, uint64_t countedStart, uint64_t fileOffset) {
  if (fileStarts_.empty() || fileStarts_.back().second != file)
    fileStarts_.emplace_back(countedStarts_.size(), file);
  countedStarts_.push_back(countedStart);
  fileOffsets_.push_back(fileOffset);
}

TextPosition LineTable::Find(uint64_t at, size_t& hint) const {
  // Positions mostly come in ascending order: walk on from the hint, else search.
  if (hint >= countedStarts_.size() || countedStarts_[hint] > at) hint = 0;
  if (hint + 64 < countedStarts_.size() && countedStarts_[hint + 64] <= at) {
    hint =
        size_t(std::upper_bound(countedStarts_.begin(), countedStarts_.end(), at) - countedStarts_.begin()) -
        1;
  }
  while (hint + 1 < countedStarts_.size() && countedStarts_[hint + 1] <= at) ++hint;
  const auto file = std::upper_bound(fileStarts_.begin(), fileStarts_.end(), std::pair{hint, UINT32_MAX}) - 1;
  return {file->second, fileOffsets_[hint], at - countedStarts_[hint]};
}

QByteArray CountedText(const QString& decoded, std::vector<size_t>* lineStarts) {
  if (!decoded.contains(QChar::LineSeparator) && !decoded.contains(QChar::ParagraphSeparator)) {
    // PaneLines would change nothing.
    QByteArray text = decoded.toUtf8();
    if (lineStarts != nullptr) {
      lineStarts->assign(1, 0);
      for (qsizetype at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
        lineStarts->push_back(size_t(at + 1));
      }
    }
    return text;
  }
  // PaneLines makes more lines out of some: convert line by line to keep their starts.
  QByteArray text;
  if (lineStarts != nullptr) lineStarts->clear();
  for (qsizetype from = 0;;) {
    const qsizetype end = decoded.indexOf(u'\n', from);
    if (lineStarts != nullptr) lineStarts->push_back(size_t(text.size()));
    text += PaneLines(decoded.mid(from, end < 0 ? -1 : end - from)).toUtf8();
    if (end < 0) return text;
    text += '\n';
    from = end + 1;
  }
}

void Input::Add(const QString& name) {
  files_.push_back(std::make_unique<InputFile>(name));
  starts_.push_back(starts_.back() + files_.back()->Bytes().size());
}

uint64_t Input::Cut(uint64_t at) {
  if (at >= Size()) return Size();
  const size_t file = size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  InputFile& input = *files_[file];
  return starts_[file] + NextLineStart(input.Bytes(), input.Layout(), at - starts_[file]);
}

ByteRange Input::Shard(int index, int count) {
  const auto cut = [&](int i) {
    if (i == 0) return uint64_t(0);
    if (i == count) return Size();
    return Cut(uint64_t((unsigned __int128)Size() * unsigned(i) / unsigned(count)));
  };
  return {cut(index - 1), cut(index)};
}

std::vector<QByteArray> Input::CountedTexts(int threads, const std::function<void(uint64_t done)>& progress) {
  struct Part {
    size_t file;
    std::string_view bytes;
    QByteArray text;
  };
  std::vector<Part> parts;
  for (size_t f = 0; f < files_.size(); ++f) {
    const std::string_view bytes = files_[f]->Bytes();
    const TextLayout& layout = files_[f]->Layout();
    for (uint64_t at = layout.begin; at < layout.end;) {
      const uint64_t partEnd =
          layout.end - at > PartBytes
              ? std::min<uint64_t>(NextLineStart(bytes, layout, at + PartBytes), layout.end)
              : layout.end;
      parts.push_back({f, bytes.substr(at, partEnd - at), {}});
      at = partEnd;
    }
  }
  std::atomic<size_t> next = 0;
  std::atomic<uint64_t> done = 0;
  const auto decode = [&] {
    for (size_t i; (i = next++) < parts.size();) {
      Part& part = parts[i];
      part.text = CountedText(DecodeTextPart(part.bytes, files_[part.file]->Layout().encoding), nullptr);
      done += part.bytes.size();
    }
  };
  {
    std::vector<std::future<void>> decoding;
    for (int i = 0; i < std::min<int>(threads, int(parts.size())); ++i)
      decoding.push_back(std::async(std::launch::async, decode));
    for (std::future<void>& thread : decoding) {
      while (thread.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (progress) progress(done);
      }
    }
    for (std::future<void>& thread : decoding) thread.get();  // rethrows a failure
  }
  // Parts are joined as Count's parts follow one another: a line end between two.
  std::vector<QByteArray> texts(files_.size());
  std::vector<qsizetype> sizes(files_.size());
  for (const Part& part : parts) sizes[part.file] += part.text.size() + 1;
  for (size_t f = 0; f < files_.size(); ++f) texts[f].reserve(sizes[f]);
  for (size_t i = 0; i < parts.size(); ++i) {
    QByteArray& text = texts[parts[i].file];
    if (i > 0 && parts[i - 1].file == parts[i].file) text += '\n';
    text += parts[i].text;
    parts[i].text = {};
  }
  return texts;
}

void Input::Count(PhraseCounter& counter, const ByteRange& range, LineTable* lines,
                  const std::function<void(uint64_t done)>& progress) {
  uint64_t counted = 0;  // offsets in the text as counted, over all parts
  std::vector<size_t> lineStarts;
  for (size_t f = 0; f < files_.size(); ++f) {
    const uint64_t fileStart = starts_[f];
    const uint64_t fileEnd = starts_[f + 1];
    if (fileEnd <= range.begin || fileStart >= range.end) continue;
    InputFile& file = *files_[f];
    const std::string_view bytes = file.Bytes();
    const TextLayout& layout = file.Layout();
    const uint64_t rangeEnd = std::min(range.end, fileEnd) - fileStart;
    uint64_t at = std::max<uint64_t>(std::max(range.begin, fileStart) - fileStart, layout.begin);
    const uint64_t end = std::min<uint64_t>(rangeEnd, layout.end);
    counter.ResetPhraseWindow();  // no phrase spans two files
    while (at < end) {
      const uint64_t partEnd =
          end - at > PartBytes ? std::min<uint64_t>(NextLineStart(bytes, layout, at + PartBytes), end) : end;
      const std::string_view part = bytes.substr(at, partEnd - at);
      const QByteArray text =
          CountedText(DecodeTextPart(part, layout.encoding), lines ? &lineStarts : nullptr);
      if (lines != nullptr) {
        // The same lines in the file's bytes: each decoded line is one line of the part.
        uint64_t lineStart = at;
        for (size_t i = 0; i < lineStarts.size(); ++i) {
          if (i > 0 && lineStart >= partEnd) throw std::logic_error("The lines of a part are out of step");
          lines->AddLine(uint32_t(f), counted + lineStarts[i], lineStart);
          lineStart = NextLineStart(bytes, layout, lineStart + 1);
        }
      }
      counter.CountLines(std::string_view(text.constData(), size_t(text.size())), counted);
      counted += uint64_t(text.size()) + 1;
      at = partEnd;
      if (progress) progress(fileStart + at - range.begin);
    }
    if (rangeEnd >= layout.end || range.end >= fileEnd) continue;
    // Read on past the range only to finish the phrases it started, in growing parts.
    for (uint64_t readOn = 4096; at < layout.end; readOn *= 4) {
      const uint64_t partEnd = std::min<uint64_t>(NextLineStart(bytes, layout, at + readOn), layout.end);
      const QByteArray text =
          CountedText(DecodeTextPart(bytes.substr(at, partEnd - at), layout.encoding), nullptr);
      if (counter.FinishPhrases(std::string_view(text.constData(), size_t(text.size())), counted)) break;
      counted += uint64_t(text.size()) + 1;
      at = partEnd;
    }
  }
}
