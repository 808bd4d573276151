// Times the command-line program on a generated batch with one and with two
// jobs, and on the largest task against the bare library call (in this
// process, and in a process of its own, which loads the same libraries).
//
//   cqcut_cli_bench CQCUT_BINARY [--tasks N] [--repeat R] [--work FOLDER]
//
// Wall-clock times are medians of R runs; CPU times come from the kernel
// (the child's user + system time, the calling thread's CPU clock for the
// bare call). On a busy machine the CPU figures are the steadier ones.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cqcut.h"
#include "format.h"
#include "library_call.h"
#include "settings.h"
#include "task.h"
#include "task_generator.h"

namespace fs = std::filesystem;
using cqcut::program::Setting;

namespace {

struct Timing {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs the program with standard output into `out`; returns its times.
Timing RunProgram(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "cqcut exited with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "\n";
        std::exit(1);
    }
    return {wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The grouped call with the task's arrays and settings, as the program makes it.
Timing BareCall(const cqcut::program::Task& task) {
    int32_t stockLth[12] = {}, stockCst[12] = {}, partLth[22] = {}, partMrk[22] = {};
    int16_t stockQty[12] = {}, partQty[22] = {};
    const int nS = static_cast<int>(task.stocks.size()), nP = static_cast<int>(task.parts.size());
    for (int i = 0; i < nS; ++i) {
        stockLth[i + 1] = task.stocks[i].length;
        stockCst[i + 1] = task.stocks[i].cost;
        stockQty[i + 1] = static_cast<int16_t>(task.stocks[i].quantity);
    }
    for (int i = 0; i < nP; ++i) {
        partLth[i + 1] = task.parts[i].length;
        partMrk[i + 1] = task.parts[i].mark;
        partQty[i + 1] = static_cast<int16_t>(task.parts[i].quantity);
    }
    stockLth[0] = stockCst[0] = nS;
    stockQty[0] = static_cast<int16_t>(nS);
    stockLth[nS + 1] = 11;
    partLth[0] = partMrk[0] = nP;
    partQty[0] = static_cast<int16_t>(nP);
    partLth[nP + 1] = 22;
    int32_t err = 0, msgs = 0, r[18] = {};
    int16_t sg[102], pg[102], ps[102], sl[102], sp[102], sn[102];
    int32_t sw[102];
    const auto& s = task.settings;
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpu();
    CqDPackG5(&err, &msgs, s[Setting::CostOptim], s[Setting::IgnoreLast], s[Setting::Intensity], s[Setting::ReduceLays],
              s[Setting::PrefShort], s[Setting::DiffStocks], s[Setting::DiffPieces], s[Setting::MaxPieces],
              s[Setting::StockBundle], s[Setting::ReusLength], s[Setting::ReusAbility], s[Setting::GapItIt],
              s[Setting::GapItEnd], s[Setting::GapGripEnd], s[Setting::OptimTime], s[Setting::IterMult],
              s[Setting::LayByMark], s[Setting::RunMsgMode], 0, 0, 0, 0, stockLth, stockCst, stockQty, partLth, partMrk,
              partQty, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12],
              &r[13], &r[14], &r[15], &r[16], &r[17], sg, pg, ps, sl, sp, sn, sw);
    const double cpu = ThreadCpu() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (err != 0) {
        std::cerr << "the library refused the largest task: " << err << "\n";
        std::exit(1);
    }
    return {wall, cpu};
}

Timing Median(std::vector<Timing> t) {
    const auto mid = t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2);
    std::nth_element(t.begin(), mid, t.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    const double wall = mid->wall;
    std::nth_element(t.begin(), mid, t.end(), [](const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
    return {wall, mid->cpu};
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode: one bare call of the task in a process of its own, to time
    // against a whole cqcut process (both load the library and what it links).
    if (argc == 3 && std::strcmp(argv[1], "--bare-call") == 0) {
        const cqcut::program::Task task =
            cqcut::program::ParseJsonTask(argv[2], Slurp(argv[2]), cqcut::program::StockNeed::Required);
        BareCall(task);
        return 0;
    }
    if (argc < 2) {
        std::cerr << "usage: cqcut_cli_bench CQCUT_BINARY [--tasks N] [--repeat R] [--work FOLDER]\n";
        return 2;
    }
    const std::string cqcut = fs::absolute(argv[1]).string();
    int tasks = 100, repeat = 5;
    bool keep = false;  // a folder given with --work is kept
    fs::path work = fs::temp_directory_path() / ("cqcut_cli_bench." + std::to_string(getpid()));
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--tasks")
            tasks = std::atoi(argv[i + 1]);
        else if (opt == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (opt == "--work") {
            work = argv[i + 1];
            keep = true;
        }
    }
    const std::uint32_t seed = 20261215u;
    fs::create_directories(work);
    std::vector<std::string> files;
    for (int i = 1; i <= tasks; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "task-%03d.json", i);
        std::ofstream(work / name) << cqcut::bench::ToJson(cqcut::bench::BatchTask(seed, i));
        files.push_back((work / name).string());
    }
    const fs::path largest = work / "largest.json";
    std::ofstream(largest) << cqcut::bench::ToJson(cqcut::bench::LargestTask(seed));

    std::cout << "cqcut_cli_bench: " << tasks << " tasks, " << repeat << " runs each, "
              << std::thread::hardware_concurrency() << " cores\n";
    // Batch throughput.
    Timing batch[3];
    for (int jobs : {1, 2}) {
        std::vector<std::string> args = {cqcut, "solve", "--format", "json", "--jobs", std::to_string(jobs)};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<Timing> runs;
        for (int r = 0; r < repeat; ++r)
            runs.push_back(RunProgram(args, work / ("batch-jobs" + std::to_string(jobs) + ".jsonl")));
        batch[jobs] = Median(runs);
        std::printf("batch --jobs %d: %.3f s wall (%.1f tasks/s), %.3f s CPU\n", jobs, batch[jobs].wall,
                    tasks / batch[jobs].wall, batch[jobs].cpu);
    }
    const bool same = Slurp(work / "batch-jobs1.jsonl") == Slurp(work / "batch-jobs2.jsonl");
    std::printf("throughput --jobs 2 / --jobs 1: %.2fx (goal >= 1.8x); outputs %s\n", batch[1].wall / batch[2].wall,
                same ? "byte-identical" : "DIFFER");

    // The largest task: the program against the bare call. In process: the
    // program's own work (reading the task, the call with its checks and
    // mapping, the JSON output) without the process around it. The start of
    // a process that loads the library and everything it links is timed on
    // `cqcut version`.
    const std::string largestText = Slurp(largest);
    const cqcut::program::Task task =
        cqcut::program::ParseJsonTask(largest.string(), largestText, cqcut::program::StockNeed::Required);
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<Timing> bare, bareProcess, program, inProcess, startup;
    for (int r = 0; r < repeat; ++r) {
        bare.push_back(BareCall(task));
        bareProcess.push_back(RunProgram({self, "--bare-call", largest.string()}, work / "bare.txt"));
        program.push_back(
            RunProgram({cqcut, "solve", "--jobs", "1", "--format", "json", largest.string()}, work / "largest.jsonl"));
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = ThreadCpu();
        const std::string out = cqcut::program::FormatJson(cqcut::program::SolveTask(
            cqcut::program::ParseJsonTask(largest.string(), largestText, cqcut::program::StockNeed::Required)));
        inProcess.push_back(
            {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ThreadCpu() - cpu0});
        if (out.find("\"status\":\"ok\"") == std::string::npos) {
            std::cerr << "the program's code did not solve the largest task\n";
            return 1;
        }
        startup.push_back(RunProgram({cqcut, "version"}, work / "version.txt"));
    }
    const Timing b = Median(bare), bp = Median(bareProcess), p = Median(program), in = Median(inProcess),
                 st = Median(startup);
    const auto pct = [](double x, double base) { return 100 * (x - base) / base; };
    std::printf("largest task, bare library call:    %.4f s wall, %.4f s CPU\n", b.wall, b.cpu);
    std::printf("largest task, program code in-process: %.4f s wall, %.4f s CPU: %+.1f %% wall, %+.1f %% CPU\n",
                in.wall, in.cpu, pct(in.wall, b.wall), pct(in.cpu, b.cpu));
    std::printf("largest task, cqcut solve process:  %.4f s wall, %.4f s CPU: %+.1f %% wall, %+.1f %% CPU\n", p.wall,
                p.cpu, pct(p.wall, b.wall), pct(p.cpu, b.cpu));
    std::printf("largest task, bare call in a process: %.4f s wall, %.4f s CPU\n", bp.wall, bp.cpu);
    std::printf("cqcut solve process against the bare-call process: %+.1f %% wall, %+.1f %% CPU\n",
                pct(p.wall, bp.wall), pct(p.cpu, bp.cpu));
    std::printf("process start alone (cqcut version): %.4f s wall, %.4f s CPU\n", st.wall, st.cpu);
    std::printf("(goal: overhead <= 5 %%)\n");
    if (!keep) fs::remove_all(work);
    return same ? 0 : 1;
}
