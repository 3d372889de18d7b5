// Loading a text file into a QPlainTextEdit (ReadTextFile, then setPlainText) against
// setPlainText of the same text alone, on the offscreen platform, with the peak memory of
// the load. Each measurement runs in a fresh child process, so that no run inherits the
// heap of another and the peak is that of the one operation.
//
//   load_bench               generates the files and prints the figures
//   load_bench --measure load|plain FILE   one measurement: prints "seconds peak-bytes"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProseCorpus.h"
#include "TextFileReader.h"

namespace {

// A "VmHWM:" or "VmRSS:" figure of /proc/self/status, in bytes.
long long ProcStatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoll(line.substr(field.size())) * 1024;
  }
  throw std::runtime_error("no " + field + " in /proc/self/status");
}

// Makes the peak resident size start again from the current one.
void ResetPeakMemory() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  if (!(clearRefs << "5" << std::flush)) throw std::runtime_error("cannot reset VmHWM");
}

int Measure(int argc, char** argv, const std::string& mode, const QString& path) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QPlainTextEdit edit;
  edit.resize(800, 600);
  edit.show();
  QApplication::processEvents();

  QString text;
  if (mode == "plain") text = ReadTextFile(path);
  ResetPeakMemory();
  const long long before = ProcStatusBytes("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  if (mode == "load") text = ReadTextFile(path);
  edit.setPlainText(text);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const long long peak = ProcStatusBytes("VmHWM:") - before;
  if (edit.document()->characterCount() < text.size()) throw std::runtime_error("text not set");
  std::printf("%.6f %lld\n", took.count(), peak);
  return 0;
}

struct Figures {
  double seconds;
  long long peakBytes;
};

// The fastest of `runs` child measurements, with the largest peak seen.
Figures RunChild(const std::string& mode, const QString& path, int runs) {
  Figures best{1e300, 0};
  for (int i = 0; i < runs; ++i) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--measure", QString::fromStdString(mode), path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
      throw std::runtime_error("measurement failed: " + mode + " " + path.toStdString());
    }
    Figures f{};
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lld", &f.seconds, &f.peakBytes) != 2) {
      throw std::runtime_error("unreadable measurement");
    }
    best.seconds = std::min(best.seconds, f.seconds);
    best.peakBytes = std::max(best.peakBytes, f.peakBytes);
  }
  return best;
}

void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  if (!(out << bytes << std::flush)) throw std::runtime_error("cannot write " + path.toStdString());
}

struct Sample {
  const char* name;
  size_t bytes;
  bool oneLine;
  int runs;
};

int Compare() {
  const QTemporaryDir dir;
  if (!dir.isValid()) throw std::runtime_error("no temporary folder");
  const ZipfWords words;
  std::printf("Words from %s; offscreen platform; fastest of several runs, each in its own process.\n",
              words.Source().c_str());
  std::printf("%-16s %6s %9s %9s %6s %14s %13s %15s\n", "file", "MB", "plain s", "load s",
              "ratio", "plain peak MB", "load peak MB", "load peak/size");

  const std::vector<Sample> samples = {
      {"prose 10 MB", 10'000'000, false, 5},
      {"prose 100 MB", 100'000'000, false, 3},
      {"one 10 MB line", 10'000'000, true, 3},
  };
  for (const Sample& s : samples) {
    std::string bytes = MakeProse(words, s.bytes, 4);
    if (s.oneLine) std::replace(bytes.begin(), bytes.end(), '\n', ' ');
    const QString path = dir.filePath(QString::fromLatin1(s.name).replace(' ', '_') + ".txt");
    WriteFile(path, bytes);
    const double size = double(bytes.size());
    bytes = std::string();

    const Figures plain = RunChild("plain", path, s.runs);
    const Figures load = RunChild("load", path, s.runs);
    std::printf("%-16s %6.1f %9.3f %9.3f %6.2f %14.1f %13.1f %15.2f\n", s.name, size / 1e6,
                plain.seconds, load.seconds, load.seconds / plain.seconds,
                double(plain.peakBytes) / 1e6, double(load.peakBytes) / 1e6,
                double(load.peakBytes) / size);
    std::fflush(stdout);
  }
  std::printf("Targets: ratio (load / setPlainText alone) at most 3; load peak/size at most 6.\n"
              "plain peak: what setPlainText adds with the text already in memory; load peak: read,\n"
              "decode and setPlainText from nothing, above the resident size before the load.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 4 && std::string(argv[1]) == "--measure") {
    return Measure(argc, argv, argv[2], QString::fromLocal8Bit(argv[3]));
  }
  QCoreApplication app(argc, argv);
  return Compare();
} catch (const std::exception& e) {
  std::fprintf(stderr, "load_bench: %s\n", e.what());
  return 1;
}
