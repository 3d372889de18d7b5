/*
 * Follows an EPUB's chain of references to its text: container.xml gives the package document, its
 * spine gives ids, and the manifest turns those ids into the pages' entries. The pages are then
 * fetched with one call and go one after another into a single TextLines. The same ExpansionBound
 * is handed through each step, so all of them count against one limit. A broken link in the chain
 * throws Damaged rather than yielding a shorter text.
 */
#include "documents/internal/EpubText.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <map>
#include <vector>

#include "documents/internal/HtmlText.h"
#include "documents/internal/XmlParts.h"

namespace documents {

namespace {

constexpr QStringView Container = u"urn:oasis:names:tc:opendocument:xmlns:container";
constexpr QStringView Package = u"http://www.idpf.org/2007/opf";
constexpr QStringView PackageType = u"application/oebps-package+xml";

// The entry read whole; DocumentError when the book lacks it.
QByteArray ReadEntry(const ZipArchive& zip, const QString& name, ExpansionBound& bound) {
  std::map<QString, QByteArray> entries = zip.Read({name}, bound);
  if (!entries.contains(name)) throw Damaged(QStringLiteral("it holds no %1").arg(name));
  return std::move(entries[name]);
}

// The package document that META-INF/container.xml names.
QString PackagePath(const ZipArchive& zip, ExpansionBound& bound) {
  const QString containerPath = QStringLiteral("META-INF/container.xml");
  QString path;
  // The progress range is empty (0.0 to 0.0) because progress is counted in pages, by EpubText.
  ReadXml(containerPath, ReadEntry(zip, containerPath, bound), bound, 0.0, 0.0,
          [&](QXmlStreamReader& reader) {
            // The first usable rootfile wins; later ones are passed over.
            if (!path.isEmpty() || !reader.isStartElement() || !IsElement(reader, Container, u"rootfile"))
              return;
            const QXmlStreamAttributes attributes = reader.attributes();
            const QStringView type = attributes.value(QLatin1StringView("media-type"));
            // A rootfile without a media-type is taken for a package; one that states another type
            // is not.
            if (type.isEmpty() || type == PackageType)
              path = attributes.value(QLatin1StringView("full-path")).toString();
          });
  if (path.isEmpty()) throw Damaged(QStringLiteral("%1 names no package document").arg(containerPath));
  return path;
}

// The entry that `href`, as the package at `packagePath` writes it, refers to.
QString EntryOf(const QString& packagePath, QStringView href) {
  const QUrl package(QStringLiteral("file:///") + packagePath);
  return package.resolved(QUrl(href.toString())).path(QUrl::FullyDecoded).mid(1);
}

// The entries of the spine's XHTML files, in the spine's order.
std::vector<QString> SpineEntries(const QString& packagePath, const QByteArray& package,
                                  ExpansionBound& bound) {
  struct Item {
    QString entry;
    bool page;
  };
  std::map<QString, Item> manifest;
  std::vector<QString> spine;  // the items' ids
  ReadXml(packagePath, package, bound, 0.0, 0.0, [&](QXmlStreamReader& reader) {
    if (!reader.isStartElement() || reader.namespaceUri() != Package) return;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (reader.name() == u"item") {
      const QStringView type = attributes.value(QLatin1StringView("media-type"));
      manifest[attributes.value(QLatin1StringView("id")).toString()] = {
          EntryOf(packagePath, attributes.value(QLatin1StringView("href"))),
          type == u"application/xhtml+xml" || type == u"text/html"};
    } else if (reader.name() == u"itemref") {
      spine.push_back(attributes.value(QLatin1StringView("idref")).toString());
    }
  });
  std::vector<QString> entries;
  // Ids are looked up only after the whole parse, so manifest and spine may come in either order.
  for (const QString& id : spine) {
    const auto item = manifest.find(id);
    if (item == manifest.end())
      throw Damaged(QStringLiteral("its spine names %1, which its manifest lacks").arg(id));
    // Items of other types, such as an SVG image, are dropped without an error.
    if (item->second.page) entries.push_back(item->second.entry);
  }
  return entries;
}

}  // namespace

QByteArray EpubText(const ZipArchive& zip, ExpansionBound& bound) {
  const QString packagePath = PackagePath(zip, bound);
  const std::vector<QString> spine = SpineEntries(packagePath, ReadEntry(zip, packagePath, bound), bound);
  // The set asks for a page once even if the spine names it twice; the loop below still adds it at
  // each place.
  std::map<QString, QByteArray> pages = zip.Read(std::set<QString>(spine.begin(), spine.end()), bound);
  TextLines lines(bound);
  for (size_t i = 0; i < spine.size(); ++i) {
    const auto page = pages.find(spine[i]);
    if (page == pages.end())
      throw Damaged(QStringLiteral("it holds no %1, which its spine names").arg(spine[i]));
    bound.Progress(double(i) / double(spine.size()));
    AddHtmlText(std::string_view(page->second.constData(), size_t(page->second.size())), lines, bound);
  }
  return lines.Take();
}

}  // namespace documents
