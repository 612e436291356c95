// Runs this benchmark program again in a child process, so that each measurement
// starts from a fresh process (its time and peak memory its own).
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the program again with the given arguments; its exit status. With output, the
// child's standard output is collected there instead of shown.
inline int RunChild(const char* self, const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::fflush(stdout);
    int pipeEnds[2] = {-1, -1};
    if (output && pipe(pipeEnds) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        if (output) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    if (output) {
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, size_t(got));
        close(pipeEnds[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
