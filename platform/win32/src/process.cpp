// Starting programs: WinExec, and the launcher that ShellExecute shares.
//
// A Windows command line is one string; the program is its first word, the arguments are split
// as the C runtime splits them for main(). The program starts detached: an intermediate child
// spawns it and exits at once, so that no zombie stays behind and the caller never waits for
// the program itself. The intermediate reports posix_spawn's result as its exit status.
#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "kv_internal.h"

extern char** environ;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program: the text up to the closing quote when the line begins with one, else up to the
// first blank. No escapes apply to it (a program name cannot hold a quote).
size_t SplitProgram(const std::string& line, size_t at, std::string* program) {
    if (at < line.size() && line[at] == '"') {
        size_t end = line.find('"', at + 1);
        if (end == std::string::npos)
            end = line.size();
        *program = line.substr(at + 1, end - at - 1);
        return end < line.size() ? end + 1 : end;
    }
    size_t end = at;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    *program = line.substr(at, end - at);
    return end;
}

// The arguments after the program: blanks separate them outside quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes, 2n+1 give n and a literal quote; two
// quotes inside a quoted part give one literal quote; other backslashes are literal.
std::vector<std::string> SplitArguments(const std::string& line, size_t at) {
    std::vector<std::string> args;
    for (;;) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        std::string arg;
        bool quoted = false;
        while (at < line.size() && (quoted || !IsBlank(line[at]))) {
            if (line[at] == '\\') {
                size_t n = 0;
                while (at < line.size() && line[at] == '\\') {
                    ++n;
                    ++at;
                }
                if (at < line.size() && line[at] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++at;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[at] == '"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    arg += '"';
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                arg += line[at++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

DWORD ErrorOfSpawn(int err, const std::string& program) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT: {
        // A missing folder on the way is a bad path; a missing file in an existing one is not.
        size_t slash = program.rfind('/');
        if (slash == std::string::npos)
            return ERROR_FILE_NOT_FOUND;
        struct stat st {};
        std::string folder = slash == 0 ? std::string("/") : program.substr(0, slash);
        return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                     : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case ENOEXEC:
    case EISDIR:
    case EPERM:
        return ERROR_BAD_FORMAT;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

namespace kvwin {

DWORD StartCommandLine(const std::string& commandLine, const std::string& directory) {
    size_t at = 0;
    while (at < commandLine.size() && IsBlank(commandLine[at]))
        ++at;
    std::string program;
    at = SplitProgram(commandLine, at, &program);
    if (program.empty())
        return ERROR_FILE_NOT_FOUND;
    program = PathFromA(program.c_str());
    std::vector<std::string> args = SplitArguments(commandLine, at);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string folder = directory.empty() ? std::string() : PathFromA(directory.c_str());
    if (!folder.empty()) {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
    }
    const bool search = program.find('/') == std::string::npos;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const pid_t middle = fork();
    if (middle == 0) {
        pid_t child = 0;
        int r = search ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                       : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        _exit(r & 0xFF);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (middle < 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR)
            return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!WIFEXITED(status))
        return ERROR_NOT_ENOUGH_MEMORY;
    return ErrorOfSpawn(WEXITSTATUS(status), program);
}

} // namespace kvwin

extern "C" UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT) {
    return kvwin::Shielded<UINT>(UINT(0), [&]() -> UINT {
        if (!lpCmdLine) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR_FILE_NOT_FOUND;
        }
        DWORD error = kvwin::StartCommandLine(lpCmdLine, std::string());
        if (error == ERROR_NOT_ENOUGH_MEMORY) {
            SetLastError(error);
            return 0;
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return UINT(error);
        }
        return 33; // above 31: the program started
    });
}
