#include "documents/DocumentText.h"

#include <unistd.h>

#include <algorithm>

#include "documents/internal/Archive.h"
#include "documents/internal/EpubText.h"
#include "documents/internal/HtmlText.h"
#include "documents/internal/OfficeText.h"
#include "documents/internal/PdfText.h"
#include "documents/internal/TextLines.h"

using namespace documents;

namespace {

// The length is given because the magic ends in a NUL, which a view made from the bare literal
// would leave out.
constexpr std::string_view XzMagic("\xFD\x37\x7A\x58\x5A\x00", 6);  // "\xFD" "7zXZ" and a NUL

bool HasSuffix(const QString& name, std::initializer_list<QStringView> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [&](QStringView suffix) { return name.endsWith(suffix, Qt::CaseInsensitive); });
}

// The name of what a compressed file holds: its own without the compression's suffix. A
// compression inside a compression is undone at once with it.
QString InnerName(const QString& name) {
  // "page.html.gz" becomes "page.html", so the inner content can still be judged by its suffix. At
  // most one suffix is removed.
  for (const QStringView suffix : {u".gz", u".bz2", u".xz", u".zst"}) {
    if (name.endsWith(suffix, Qt::CaseInsensitive)) return name.chopped(suffix.size());
  }
  return name;
}

// A zip is a document by what it holds: word/document.xml, or a mimetype entry naming the
// kind. One too damaged to be listed is the document its name says, so that reading it
// reports the damage.
DocumentKind ZipKind(std::string_view bytes, const QString& name) {
  try {
    const ZipArchive zip(bytes);
    const std::vector<QString> names = zip.Names();
    const auto holds = [&](const QString& entry) {
      return std::find(names.begin(), names.end(), entry) != names.end();
    };
    if (holds(QStringLiteral("mimetype"))) {
      // Telling the kind needs only a short string, so this read has a small bound of its own,
      // apart from the caller's limit and control. A DocumentError from it lands in the catch
      // below, where the name decides.
      ExpansionBound bound(nullptr, 4096, bytes.size());
      const QString type =
          QString::fromUtf8(zip.Read({QStringLiteral("mimetype")}, bound)["mimetype"]).trimmed();
      if (type == u"application/vnd.oasis.opendocument.text") return DocumentKind::Odt;
      if (type == u"application/epub+zip") return DocumentKind::Epub;
    }
    // Reached also when a mimetype entry names some other type.
    if (holds(QStringLiteral("word/document.xml"))) return DocumentKind::Docx;
  } catch (const DocumentError&) {
    if (HasSuffix(name, {u".docx"})) return DocumentKind::Docx;
    if (HasSuffix(name, {u".odt"})) return DocumentKind::Odt;
    if (HasSuffix(name, {u".epub"})) return DocumentKind::Epub;
  }
  return DocumentKind::Plain;
}

bool IsWebPage(std::string_view bytes, const QString& name) {
  // The beginning is enough to tell. It is decoded first so that the comparisons work on
  // characters rather than on the bytes of some encoding.
  QString start = DecodeTextFile(bytes.substr(0, 1024)).trimmed();
  // When "?>" is not within the decoded start, indexOf gives -1 and mid(1) drops only the "<". The
  // rest begins with "?xml", so the tests below fail and the file is not a web page.
  if (start.startsWith(u"<?xml")) start = start.mid(start.indexOf(u"?>") + 2).trimmed();  // XHTML
  if (start.startsWith(u"<!doctype html", Qt::CaseInsensitive) ||
      start.startsWith(u"<html", Qt::CaseInsensitive))
    return true;
  // A fragment such as "<p>Hello" counts as a web page in part.htm but not in notes.txt.
  return start.startsWith(u'<') && HasSuffix(name, {u".html", u".htm", u".xhtml"});
}

// Hands on the text of a compressed file as it arrives once its first bytes show plain text,
// since the text of any other kind is not the bytes themselves.
class PlainArriving final : public ArrivingText {
 public:
  PlainArriving(ArrivingText* arriving, const QString& name) : arriving_(arriving), name_(name) {}
  void Expecting(uint64_t bytes) override { arriving_->Expecting(bytes); }
  void Arrived(std::string_view soFar) override {
    constexpr size_t Telling = 4096;  // the bytes that tell a kind, a web page's start among them
    if (!plain_ && soFar.size() >= Telling) {
      const std::string_view start = soFar.substr(0, Telling);
      plain_ = !start.starts_with("PK\x03\x04") && KindOf(start, name_) == DocumentKind::Plain;
      if (!*plain_) Abandon();
    }
    if (plain_.value_or(false) && arriving_ != nullptr) arriving_->Arrived(soFar);
  }
  void Abandon() override {
    if (arriving_ != nullptr) std::exchange(arriving_, nullptr)->Abandon();
  }

 private:
  ArrivingText* arriving_;
  const QString& name_;
  std::optional<bool> plain_;
};

std::optional<QByteArray> TextOf(std::string_view bytes, DocumentKind kind, const QString& name,
                                 ExpansionBound& bound, ArrivingText* arriving = nullptr) {
  switch (kind) {
    case DocumentKind::Plain:
      return std::nullopt;
    case DocumentKind::Html: {
      TextLines lines(bound);
      AddHtmlText(bytes, lines, bound);
      return lines.Take();
    }
    case DocumentKind::Docx:
      return DocxText(ZipArchive(bytes), bound);
    case DocumentKind::Odt:
      return OdtText(ZipArchive(bytes), bound);
    case DocumentKind::Epub:
      return EpubText(ZipArchive(bytes), bound);
    case DocumentKind::Pdf:
      return PdfText(bytes, bound);
    case DocumentKind::Gzip:
    case DocumentKind::Bzip2:
    case DocumentKind::Xz:
    case DocumentKind::Zstd:
      break;
  }
  const QString innerName = InnerName(name);
  std::optional<PlainArriving> plainArriving;
  if (arriving != nullptr) plainArriving.emplace(arriving, innerName);
  QByteArray inner = Decompress(bytes, bound, plainArriving ? &*plainArriving : nullptr);
  const std::string_view innerBytes(inner.constData(), size_t(inner.size()));
  std::optional<QByteArray> text = TextOf(innerBytes, KindOf(innerBytes, innerName), innerName, bound);
  if (!text) return inner;
  if (plainArriving) plainArriving->Abandon();
  return text;
}

}  // namespace

DocumentKind KindOf(std::string_view bytes, const QString& name) {
  if (bytes.starts_with("\x1F\x8B")) return DocumentKind::Gzip;
  // "BZh", the block size, then the magic of a block or of the end of the stream.
  if (bytes.size() >= 10 && bytes.starts_with("BZh") && bytes[3] >= '1' && bytes[3] <= '9' &&
      (bytes.substr(4, 6) == "\x31\x41\x59\x26\x53\x59" || bytes.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"))
    return DocumentKind::Bzip2;
  if (bytes.starts_with(XzMagic)) return DocumentKind::Xz;
  if (bytes.starts_with("\x28\xB5\x2F\xFD")) return DocumentKind::Zstd;
  if (bytes.starts_with("%PDF-")) return DocumentKind::Pdf;
  // This is the header of a zip's first entry. An empty zip starts differently and falls through
  // to Plain.
  if (bytes.starts_with("PK\x03\x04")) return ZipKind(bytes, name);
  // Web pages have no fixed magic, so this looser test comes after the exact ones.
  if (IsWebPage(bytes, name)) return DocumentKind::Html;
  return DocumentKind::Plain;
}

bool IsCompressed(DocumentKind kind) {
  return kind == DocumentKind::Gzip || kind == DocumentKind::Bzip2 || kind == DocumentKind::Xz ||
         kind == DocumentKind::Zstd;
}

// All physical memory, not what is free now: 4194304 pages of 4096 bytes give 17179869184.
uint64_t MachineMemory() { return uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGE_SIZE)); }

std::optional<QByteArray> DocumentText(std::string_view bytes, const QString& name, ReadControl* control,
                                       uint64_t maxBytes, ArrivingText* arriving) {
  const DocumentKind kind = KindOf(bytes, name);
  if (kind == DocumentKind::Plain) return std::nullopt;
  ExpansionBound bound(control, maxBytes, bytes.size());
  return TextOf(bytes, kind, name, bound, arriving);
}
