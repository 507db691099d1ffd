// Runs one piece of benchmark work in a child process of its own, so that its peak resident
// size (getrusage ru_maxrss) is its alone, and measures its wall time and the bytes it wrote.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

struct Result {
    double seconds = 0;
    long peakKiB = 0;
    long long bytes = 0;
    bool ok = false; // the work returned 0
};

// work(path) writes its file at path and returns 0 on success; the file is removed afterwards.
inline Result measure(const std::function<int(const std::string&)>& work, const std::string& path) {
    Result r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(work(path));
    int status = 0;
    rusage usage{};
    if (child > 0)
        wait4(child, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKiB = usage.ru_maxrss;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        r.bytes = st.st_size;
    r.ok = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    unlink(path.c_str());
    return r;
}

} // namespace bench
