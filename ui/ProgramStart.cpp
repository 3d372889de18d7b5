#include "ui/ProgramStart.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "ui/ErrorBox.h"
#include "ui/TForm1.h"

using namespace quorvane;

namespace {

// The window program's options and its one argument.
void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Counts the phrases of two, three and four words in a text and lists them."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A text file to load at start."),
                               QStringLiteral("[FILE]"));
}

// The message for an unusable command line: what is wrong, the usage, where to read more.
QString ShortUsage(const QString& problem) {
  const QString name = QCoreApplication::applicationName();
  return QStringLiteral("%1: %2\nUsage: %1 [OPTION]... [FILE]\nTry '%1 --help' for more information.\n")
      .arg(name, problem);
}

// The --help, --help-all and --version among `arguments`, up to a "--".
QStringList InformationOptions(const QStringList& arguments) {
  QStringList found;
  for (const QString& argument : arguments.mid(1)) {
    if (argument == u"--") break;
    for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"}) {
      if (argument == QLatin1String(option)) found << argument;
    }
  }
  return found;
}

// The error box's detail for the files of the command line that were not opened.
QString NotOpened(const QStringList& files) {
  QStringList paths;
  for (const QString& file : files) paths << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
  return QStringLiteral("Not opened:\n") + paths.join(u'\n');
}

}  // namespace

bool AsksForInformation(const QStringList& arguments) {
  const QStringList options = InformationOptions(arguments);
  return std::any_of(options.begin(), options.end(),
                     [](const QString& option) { return option != u"--help-all"; });
}

// Only the information options go to the parser: the window application's own options,
// such as -platform, would be unknown to it here.
void PrintInformation(const QStringList& arguments) {
  QCommandLineParser parser;
  AddOptions(parser);
  parser.process(QStringList{arguments.front()} + InformationOptions(arguments));
}

StartRequest ReadCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  AddOptions(parser);
  if (!parser.parse(arguments)) return {{}, ShortUsage(parser.errorText())};
  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) return {};
  return {files.front(), {}, files.mid(1)};
}

std::unique_ptr<TForm1> StartForm1(const QStringList& arguments) {
  if (!InformationOptions(arguments).isEmpty()) PrintInformation(arguments);
  const StartRequest request = ReadCommandLine(arguments);
  if (!request.usageError.isEmpty()) std::fputs(qPrintable(request.usageError), stderr);
  std::unique_ptr<TForm1> form;
  RunHandler([&] { form = std::make_unique<TForm1>(); });
  if (!form) return nullptr;
  form->show();
  if (request.file) {
    // Queued, so that the window is on screen before a failing file opens the error box.
    QTimer::singleShot(0, form.get(), [window = form.get(), file = *request.file, left = request.filesLeft] {
      RunHandler([&] { window->OpenFile(file); });
      if (!left.isEmpty())
        ShowErrorBox(QStringLiteral("Only one file can be opened at a time"), NotOpened(left));
    });
  }
  return form;
}
