// Running the real program in a folder of its own and looking at what it did.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace support {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder that is removed again with the object.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "lorefix-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        chmod(path_.c_str(), 0755);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// Root may read and write any file, so a case that needs what an ordinary
// user meets runs its command as nobody, behind this prefix.
inline constexpr uid_t Nobody = 65534;
inline std::vector<std::string> AsNobody() {
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// A copy that any user can read and run, whatever the umask and the
// permissions of the folder it came from.
inline void CopyForAnyone(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms(0755));
}

enum class Output { File, Null, Full, Closed, BrokenPipe, Terminal, Path };

struct RunOptions {
    fs::path cwd = ".";
    Output output = Output::File;
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    std::vector<std::string> prefix;   // a command that runs the program, such as strace
    bool closeInputAndErrors = false;  // start with standard input and error closed
    fs::path outputPath;               // Output::Path: standard output opened on this,
    int outputFlags = O_WRONLY;        // with these flags
};

struct RunResult {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string output;  // standard output, where it could be kept
    std::string errors;  // standard error
};

inline void DieInChild(const char* what) {
    (void)!write(2, what, strlen(what));
    _exit(127);
}

inline RunResult RunProgram(const std::vector<std::string>& words, const RunOptions& options = {}) {
    std::vector<std::string> all = options.prefix;
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& w : all) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : options.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    char outName[] = "/tmp/lorefix-out-XXXXXX";
    char errName[] = "/tmp/lorefix-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    int pipeFds[2] = {-1, -1};
    if (options.output == Output::BrokenPipe) {
        if (pipe(pipeFds) != 0) abort();
        close(pipeFds[0]);
    }
    int master = -1;
    std::string slaveName;
    if (options.output == Output::Terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slaveName = ptsname(master);
    }

    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (chdir(options.cwd.c_str()) != 0) DieInChild("chdir\n");
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        int out = -1;
        switch (options.output) {
            case Output::File:
                out = outFd;
                break;
            case Output::Null:
                out = open("/dev/null", O_WRONLY);
                break;
            case Output::Full:
                out = open("/dev/full", O_WRONLY);
                break;
            case Output::Closed:
                break;
            case Output::Path:
                out = open(options.outputPath.c_str(), options.outputFlags);
                break;
            case Output::BrokenPipe:
                out = pipeFds[1];
                break;
            case Output::Terminal: {
                setsid();
                out = open(slaveName.c_str(), O_RDWR);
                termios mode;
                tcgetattr(out, &mode);
                cfmakeraw(&mode);
                tcsetattr(out, TCSANOW, &mode);
                break;
            }
        }
        if (out >= 0)
            dup2(out, 1);
        else
            close(1);
        dup2(errFd, 2);
        for (int fd = 3; fd < 64; ++fd) close(fd);
        if (options.closeInputAndErrors) {
            close(0);
            close(2);
        }
        execve(argv[0], argv.data(), envp.data());
        DieInChild("execve\n");
    }
    if (pipeFds[1] >= 0) close(pipeFds[1]);

    RunResult result;
    if (master >= 0) {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // EIO once the program has let go of the terminal
            result.output.append(buffer, static_cast<size_t>(n));
        }
        close(master);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (options.output == Output::File) result.output = ReadFile(outName);
    result.errors = ReadFile(errName);
    close(outFd);
    close(errFd);
    unlink(outName);
    unlink(errName);
    return result;
}

// A run whose standard output is a pipe that holds 4096 bytes, `prefill` of
// them taken already, read by nobody until the caller reads it: `out`;
// standard error the caller's, or appended to the file `errorsTo`.
struct PipedRun {
    pid_t pid = -1;
    int out = -1;
};

inline PipedRun StartIntoPipe(const std::vector<std::string>& words, const fs::path& cwd,
                              size_t prefill, bool nonBlocking, const fs::path& errorsTo = {}) {
    int fds[2];
    if (pipe(fds) != 0) abort();
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const std::string filler(prefill, 'x');
    if (prefill != 0 && write(fds[1], filler.data(), prefill) != static_cast<ssize_t>(prefill))
        abort();
    if (nonBlocking) fcntl(fds[1], F_SETFL, O_WRONLY | O_NONBLOCK);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        if (chdir(cwd.c_str()) != 0) DieInChild("chdir\n");
        if (!errorsTo.empty()) {
            const int errors = open(errorsTo.c_str(), O_WRONLY | O_APPEND);
            if (errors < 0 || dup2(errors, 2) != 2) DieInChild("open\n");
            close(errors);
        }
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        DieInChild("execv\n");
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// The lines of a block of commands in a Markdown file (indented by four
// blanks), the one whose first line begins with `first`, without the
// indent; empty where there is none.
inline std::vector<std::string> CommandBlock(const fs::path& markdown, const std::string& first) {
    std::vector<std::string> block;
    std::istringstream lines(ReadFile(markdown));
    for (std::string line; std::getline(lines, line);) {
        const bool command = line.rfind("    ", 0) == 0 && line.size() > 4;
        if (block.empty() && command && line.rfind("    " + first, 0) == 0) {
            block.push_back(line.substr(4));
        } else if (!block.empty()) {
            if (!command) break;
            block.push_back(line.substr(4));
        }
    }
    return block;
}

// The processor time a running process has used, all its threads together.
inline double CpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);  // utime and stime
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Everything left in the pipe, to its end.
inline std::string ReadToEnd(int fd) {
    std::string got;
    char buffer[1024];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    close(fd);
    return got;
}

// The exit code, once the process has ended; -1 when it was ended by a
// signal, or had to be, not having ended within `seconds`.
inline int WaitFor(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

}  // namespace support
