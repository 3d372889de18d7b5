// Writes the benchmarks' generated prose to a file, for tests and scripts that need a large
// text: write_prose MEGABYTES SEED FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ProseCorpus.h"

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_prose MEGABYTES SEED FILE\n");
    return 2;
  }
  const size_t bytes = size_t(std::strtoull(argv[1], nullptr, 10)) << 20;
  const std::string prose = MakeProse(ZipfWords(), bytes, std::strtoull(argv[2], nullptr, 10));
  std::ofstream out(argv[3], std::ios::binary);
  out.write(prose.data(), std::streamsize(prose.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_prose: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
