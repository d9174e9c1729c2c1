// Runs a fuzz target's entry over every file of the folders (or files) it is given, in name
// order, as libFuzzer does when it replays a corpus. The regular build links each target with
// this instead of libFuzzer, so every test run replays each committed corpus, the inputs that
// once made a reader fail among them; the sanitizer build runs the same replays under
// AddressSanitizer. Fuzzing for new inputs is scripts/fuzz's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  if (std::filesystem::is_directory(place, error)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(place, error))
      if (entry.is_regular_file(error)) inputs.push_back(entry.path());
  } else if (std::filesystem::is_regular_file(place, error)) {
    inputs.push_back(place);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> found = InputsOf(argv[i]);
    if (found.empty()) {
      std::fprintf(stderr, "replay: no input in %s\n", argv[i]);
      return 2;
    }
    inputs.insert(inputs.end(), found.begin(), found.end());
  }
  std::sort(inputs.begin(), inputs.end());
  for (const std::filesystem::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 2;
    }
    // A failing input ends the process (an abort, a sanitizer's report); the name says which.
    std::fprintf(stderr, "replay: %s\n", input.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replay: %zu inputs, no failure\n", inputs.size());
  return 0;
}
