// Batches, diagrams and output files through the built program: --jobs 2
// prints what --jobs 1 prints, byte for byte; the SVG is XML with one bar per
// distinct layout; diagram files appear whole or not at all; the progress line
// shows on a terminal only.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <tuple>

#ifdef CQCUT_CLI_TEST_XML
#include <QFile>
#include <QXmlStreamReader>
#endif

#include "cli_runner.h"

namespace {

using namespace cqcut_cli_test;
using nlohmann::json;

// Small tasks that differ in gaps, stock kinds and size.
std::vector<std::pair<std::string, std::string>> BatchTasks() {
    std::vector<std::pair<std::string, std::string>> tasks;
    for (int i = 0; i < 6; ++i) {
        json t;
        t["stocks"] = {{{"length", 5000 + 250 * i}, {"quantity", 8}, {"name", "stock"}},
                       {{"length", 3000}, {"quantity", 4}, {"cost", 3}}};
        t["parts"] = json::array();
        for (int p = 0; p < 5 + i; ++p)
            t["parts"].push_back({{"length", 400 + 173 * ((p * 7 + i) % 11)},
                                  {"quantity", 1 + (p + i) % 4},
                                  {"name", "part " + std::to_string(p)}});
        t["settings"] = {{"GapItIt", i}, {"GapItEnd", 2 * i}, {"GapGripEnd", i % 2 ? 500 : 0}};
        tasks.push_back({"task" + std::to_string(i) + ".json", t.dump()});
    }
    return tasks;
}

std::vector<std::string> SolveArgs(const std::vector<std::pair<std::string, std::string>>& tasks,
                                   std::vector<std::string> options) {
    std::vector<std::string> args = {"solve"};
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& t : tasks) args.push_back(t.first);
    return args;
}

std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadFile(e.path());
    return files;
}

TEST(Batch, TwoJobsPrintWhatOneJobPrints) {
    TempDir dir;
    auto tasks = BatchTasks();
    tasks.insert(tasks.begin() + 3, {"broken.json", "{\"stocks\": []"});  // a failure in the middle
    for (const auto& [name, text] : tasks) dir.Write(name, text);
    for (const char* format : {"text", "json", "csv"}) {
        SCOPED_TRACE(format);
        const RunResult one =
            RunCqcut(SolveArgs(tasks, {"--format", format, "--jobs", "1", "--svg", "svg1"}), dir.Path());
        const RunResult two =
            RunCqcut(SolveArgs(tasks, {"--format", format, "--jobs", "2", "--svg", "svg2"}), dir.Path());
        EXPECT_EQ(one.status, 2);
        EXPECT_EQ(two.status, one.status);
        EXPECT_EQ(two.out, one.out);
        EXPECT_EQ(two.err, one.err);
        EXPECT_EQ(FolderContents(dir / "svg2"), FolderContents(dir / "svg1"));
        EXPECT_EQ(FolderContents(dir / "svg1").size(), tasks.size() - 1);
        fs::remove_all(dir / "svg1");
        fs::remove_all(dir / "svg2");
    }
}

TEST(Batch, JsonLinesFollowTheArguments) {
    TempDir dir;
    const auto tasks = BatchTasks();
    for (const auto& [name, text] : tasks) dir.Write(name, text);
    std::vector<std::pair<std::string, std::string>> reversed(tasks.rbegin(), tasks.rend());
    const RunResult r = RunCqcut(SolveArgs(reversed, {"--format", "json", "--jobs", "2"}), dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    for (const auto& t : reversed) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(json::parse(line).at("task"), t.first);
    }
    EXPECT_FALSE(std::getline(lines, line));
}

#ifdef CQCUT_CLI_TEST_XML
// Attributes of every <g class="bar"> of an SVG file; fails on any XML error.
std::vector<std::map<std::string, std::string>> Bars(const fs::path& svg) {
    QFile file(QString::fromStdString(svg.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<std::map<std::string, std::string>> bars;
    bool root = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (root) {
            EXPECT_EQ(xml.name().toString().toStdString(), "svg");
        }
        root = false;
        if (xml.name() == QLatin1String("g") && xml.attributes().value("class") == QLatin1String("bar")) {
            std::map<std::string, std::string> a;
            for (const auto& attr : xml.attributes())
                a[attr.name().toString().toStdString()] = attr.value().toString().toStdString();
            bars.push_back(a);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return bars;
}

TEST(Svg, ParsesAsXmlWithOneBarPerDistinctLayout) {
    TempDir dir;
    const auto tasks = BatchTasks();
    for (const auto& [name, text] : tasks) dir.Write(name, text);
    // Names with XML's special characters must come out escaped.
    dir.Write("odd.json", R"({"stocks": [{"length": 2000, "quantity": 5, "name": "<tube> & \"co\""}],
                             "parts": [{"length": 450, "quantity": 7, "name": "a < b"},
                                       {"length": 30, "quantity": 9, "name": "tiny 'x'"}]})");
    // A CSV file in Latin-1: its names are not UTF-8.
    dir.Write("s.csv", "length,quantity,name\n2000,3,caf\xE9\n");
    dir.Write("p.csv", "length,quantity,name\n700,4,pi\xE8\x63\x65\n");
    std::vector<std::vector<std::string>> runs;
    for (const auto& t : tasks) runs.push_back({t.first});
    runs.push_back({"odd.json"});
    runs.push_back({"--stocks", "s.csv", "--parts", "p.csv"});
    for (const std::vector<std::string>& task : runs) {
        SCOPED_TRACE(task.back());
        std::vector<std::string> args = {"solve", "--format", "json", "--svg", "plan.svg"};
        args.insert(args.end(), task.begin(), task.end());
        const RunResult r = RunCqcut(args, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        const json plan = json::parse(r.out);
        // Distinct layouts: the library's layout number, the stock and the parts in cutting order.
        std::set<std::tuple<int, int, std::string, std::vector<std::pair<int, std::string>>>> layouts;
        for (const json& s : plan.at("stocks")) {
            std::vector<std::pair<int, std::string>> parts;
            for (const json& p : s.at("parts")) parts.emplace_back(p.at("length"), p.at("name"));
            layouts.insert({s.at("layout"), s.at("length"), s.at("name"), parts});
        }
        const auto bars = Bars(dir / "plan.svg");
        EXPECT_EQ(bars.size(), layouts.size());
        std::size_t stocks = 0;
        for (const auto& bar : bars) stocks += std::stoul(bar.at("data-count"));
        EXPECT_EQ(stocks, plan.at("stocks").size());
    }
}
#endif

TEST(OutputFiles, SeveralTasksGetOneDiagramEachAndFailuresLeaveNone) {
    TempDir dir;
    const auto tasks = BatchTasks();
    dir.Write("a.json", tasks[0].second);
    dir.Write("b.json", tasks[1].second);
    dir.Write("c.json", R"({"stocks": [{"length": 100, "quantity": 1}], "parts": [{"length": 200, "quantity": 1}]})");
    fs::create_directory(dir / "out");
    WriteFile(dir / "out" / "c.svg", "a diagram of an earlier run");
    const RunResult r = RunCqcut({"solve", "a.json", "b.json", "c.json", "--svg", "out"}, dir.Path());
    EXPECT_EQ(r.status, 3);
    std::set<std::string> files;
    for (const auto& [name, text] : FolderContents(dir / "out")) files.insert(name);
    EXPECT_EQ(files, (std::set<std::string>{"a.svg", "b.svg"})) << "no stale c.svg and no temporary file";
}

TEST(OutputFiles, UnwritableDiagramFailsWithStatus1AndLeavesNothing) {
    TempDir dir;
    dir.Write("a.json", BatchTasks()[0].second);
    const RunResult r = RunCqcut({"solve", "a.json", "--svg", "missing/plan.svg"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing/plan.svg: cannot write"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // The plan itself is still printed.
    EXPECT_NE(r.out.find("totals"), std::string::npos);
}

TEST(Progress, ShowsOnATerminalOnly) {
    TempDir dir;
    const auto tasks = BatchTasks();
    for (const auto& [name, text] : tasks) dir.Write(name, text);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        setenv("CQCUT_PROGRESS_AFTER_MS", "0", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);  // the plan elsewhere, standard error on the terminal
        std::vector<std::string> args = SolveArgs(tasks, {"--jobs", "1"});
        args.insert(args.begin(), CQCUT_CLI_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string terminal;
    char buf[512];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) terminal.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(terminal.find(" of 6 tasks done, "), std::string::npos) << terminal;

    // Not a terminal: standard error stays empty.
    const RunResult r = [&] {
        setenv("CQCUT_PROGRESS_AFTER_MS", "0", 1);
        RunResult res = RunCqcut(SolveArgs(tasks, {"--jobs", "2"}), dir.Path());
        unsetenv("CQCUT_PROGRESS_AFTER_MS");
        return res;
    }();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Examples, SampleTasksSolve) {
    TempDir dir;
    const fs::path examples = CQCUT_EXAMPLE_TASKS;
    std::vector<std::string> args = {"solve", "--format", "json"};
    for (const auto& e : fs::directory_iterator(examples))
        if (e.path().extension() == ".json") args.push_back(e.path().string());
    ASSERT_GE(args.size(), 4u);
    const RunResult r = RunCqcut(args, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    std::size_t ok = 0;
    while (std::getline(lines, line)) ok += json::parse(line).at("status") == "ok" ? 1 : 0;
    EXPECT_EQ(ok, args.size() - 3);
    const RunResult csv = RunCqcut(
        {"solve", "--stocks", (examples / "stocks.csv").string(), "--parts", (examples / "parts.csv").string()},
        dir.Path());
    EXPECT_EQ(csv.status, 0) << csv.err;
}

struct HelpCase {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
};

TEST(Help, DescribesEveryOptionAndVersionShowsCapacities) {
    const HelpCase cases[] = {
        {{"--help"}, {"solve", "scan", "version", "Exit status", "GapGripEnd"}},
        {{"solve", "--help"}, {"--format", "--svg", "--jobs", "--set", "--strict", "--stocks", "--parts", "TASK"}},
        {{"scan", "--help"}, {"--sizes", "MAX:STEP:MIN", "--costs", "--format", "--svg", "--set", "--strict"}},
        {{"version"}, {"cqcut ", "10 stock groups", "20 part groups", "100 stocks", "0..CntGrMax+1 =   0..11"}},
    };
    TempDir dir;
    for (const HelpCase& c : cases) {
        const RunResult r = RunCqcut(c.args, dir.Path());
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        for (const std::string& m : c.mentions) EXPECT_NE(r.out.find(m), std::string::npos) << c.args[0] << ": " << m;
    }
}

}  // namespace
