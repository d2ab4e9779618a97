// Runs a harness on random inputs for a while, for builds without libFuzzer:
//   <program> SECONDS [SEED]
// Each input is up to 1 KiB of random bytes; the harness aborts on what it finds. With
// RANDOM_RUNS_LAST set, each input is first written to that file, so that the one that aborted
// can be run again: <program> --replay FILE.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECONDS [SEED] | --replay FILE\n", argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "--replay" && argc > 2) {
        std::ifstream file(argv[2], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        return 0;
    }
    const char* last = std::getenv("RANDOM_RUNS_LAST");
    const auto seconds = std::chrono::seconds(std::strtoll(argv[1], nullptr, 10));
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device()();
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + seconds;
    uint64_t runs = 0;
    std::vector<uint8_t> bytes;
    while (std::chrono::steady_clock::now() < end) {
        bytes.resize(random() % 1025);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        if (last != nullptr) {
            std::ofstream(last, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++runs;
    }
    std::printf("%llu runs from seed %llu\n", static_cast<unsigned long long>(runs),
                static_cast<unsigned long long>(seed));
    return 0;
}
