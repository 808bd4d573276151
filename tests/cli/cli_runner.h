// Runs the built cqcut binary: arguments, standard input, and what comes
// back (exit status, standard output, standard error), plus a temporary
// folder for task files.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cqcut_cli_test {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status, -1 when killed by a signal
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cqcut_cli_test.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::string Write(const std::string& name, const std::string& text) const {
        WriteFile(path_ / name, text);
        return (path_ / name).string();
    }

private:
    fs::path path_;
};

// Runs cqcut with `args` in `dir`, feeding `input` on standard input.
inline RunResult RunCqcut(const std::vector<std::string>& args, const fs::path& dir, const std::string& input = "") {
    const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    WriteFile(in, input);
    std::vector<std::string> all = {CQCUT_CLI_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return r;
}

}  // namespace cqcut_cli_test
