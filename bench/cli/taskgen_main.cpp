// cqcut_cli_taskgen FOLDER [COUNT [SEED]]: writes COUNT generated tasks
// (task-001.json ...) and largest.json into FOLDER.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "task_generator.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: cqcut_cli_taskgen FOLDER [COUNT [SEED]]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::uint32_t seed = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 20261215u;
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "task-%03d.json", i);
        std::ofstream(folder / name) << cqcut::bench::ToJson(cqcut::bench::BatchTask(seed, i));
    }
    std::ofstream(folder / "largest.json") << cqcut::bench::ToJson(cqcut::bench::LargestTask(seed));
    std::cout << "wrote " << count << " tasks and largest.json to " << folder.string() << "\n";
    return 0;
}
