// Writes the benchmark inputs into a folder: the SMF import input at 1/4,
// 1/2 and 1 of the full size (smf_1q.mid, smf_2q.mid, smf_4q.mid).
//   gen_inputs FOLDER [FULL_BYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "smf_input.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_inputs FOLDER [FULL_BYTES]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const size_t full = argc > 2 ? static_cast<size_t>(std::strtoull(argv[2], nullptr, 10)) : suite::kSmfFullBytes;
  for (int quarters : {1, 2, 4}) {
    const std::string path = folder + "/" + suite::SmfInputName(quarters);
    if (!suite::WriteBytes(path, suite::MakeSmf(full / 4 * quarters))) {
      std::fprintf(stderr, "gen_inputs: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
