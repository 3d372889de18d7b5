// Loading a text file into a QPlainTextEdit (ReadTextFile, then setPlainText) against
// setPlainText of the same text alone, on the offscreen platform, with the peak memory of
// the load. Each measurement runs in a fresh child process, so that no run inherits the
// heap of another and the peak is that of the one operation.
//
//   load_bench               generates the files and prints the figures
//   load_bench --measure MODE FILE   one measurement, printed as "seconds peak-bytes":
//     read   ReadTextFile alone
//     plain  setPlainText of the text, read beforehand
//     load   ReadTextFile, then setPlainText

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "ProseCorpus.h"
#include "textfile/TextSource.h"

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
  const Clock::time_point start = Clock::now();
  if (mode != "plain") text = ReadTextFile(path);
  if (mode != "read") edit.setPlainText(text);
  const double took = SecondsSince(start);
  const long long peak = ProcStatusBytes("VmHWM:") - before;
  if (mode != "read" && edit.document()->characterCount() < text.size()) {
    throw std::runtime_error("text not set");
  }
  std::printf("%.6f %lld\n", took, peak);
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
    child.start(QCoreApplication::applicationFilePath(), {"--measure", QString::fromStdString(mode), path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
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
  std::printf("%-15s %5s %7s %8s %7s %6s %10s %9s %9s %9s\n", "file", "MB", "read s", "plain s", "load s",
              "ratio", "read peak", "plain pk", "load pk", "load pk");
  std::printf("%-15s %5s %7s %8s %7s %6s %10s %9s %9s %9s\n", "", "", "", "", "", "", "/size", "MB", "MB",
              "/size");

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

    const Figures read = RunChild("read", path, s.runs);
    const Figures plain = RunChild("plain", path, s.runs);
    const Figures load = RunChild("load", path, s.runs);
    std::printf("%-15s %5.0f %7.3f %8.3f %7.3f %6.2f %10.2f %9.1f %9.1f %9.2f\n", s.name, size / 1e6,
                read.seconds, plain.seconds, load.seconds, load.seconds / plain.seconds,
                double(read.peakBytes) / size, double(plain.peakBytes) / 1e6, double(load.peakBytes) / 1e6,
                double(load.peakBytes) / size);
    std::fflush(stdout);
  }
  std::printf(
      "Targets: ratio (load s / plain s) at most 3; load peak/size at most 6.\n"
      "Peaks are above the resident size before the step: read = ReadTextFile alone,\n"
      "plain = setPlainText with the text already in memory, load = both from nothing.\n");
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
