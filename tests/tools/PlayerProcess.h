// The player program run as a user runs it: a process of its own, with its standard output and
// standard error read apart, signals sent to it, and every wait bounded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testcommon {

struct PlayerResult {
    // The exit status; 128 + the signal's number when a signal ended the process; -1 when it did
    // not end in time (it was then killed).
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

class PlayerProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kTimeout{120};

    // Starts `program` with `args`; `env` holds NAME=VALUE settings added to the environment.
    PlayerProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {})
        : deadline_(Clock::now() + kTimeout) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envp = env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool overridden = std::any_of(env.begin(), env.end(), [&](const std::string& s) {
                return s.compare(0, name.size() + 1, name + "=") == 0;
            });
            if (!overridden) envp.push_back(entry);
        }
        std::vector<char*> cargv, cenvp;
        for (std::string& a : argv)
            cargv.push_back(a.data());
        for (std::string& e : envp)
            cenvp.push_back(e.data());
        cargv.push_back(nullptr);
        cenvp.push_back(nullptr);

        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(cargv[0], cargv.data(), cenvp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    ~PlayerProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // Reads until standard output or standard error holds `text` (true), or until both have ended
    // or the time is up (false).
    bool WaitFor(const std::string& text) {
        while (result_.out.find(text) == std::string::npos && result_.err.find(text) == std::string::npos)
            if (!ReadSome()) return false;
        return true;
    }

    void Signal(int sig) {
        if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
    }

    // Reads both streams to their end and waits for the process to end; past the time it is
    // killed and the status is -1.
    PlayerResult Finish() {
        while (ReadSome()) {
        }
        if (pid_ <= 0 || reaped_) return result_;
        bool late = Clock::now() >= deadline_;
        if (late) ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        if (late)
            result_.status = -1;
        else if (WIFEXITED(status))
            result_.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result_.status = 128 + WTERMSIG(status);
        return result_;
    }

    pid_t Pid() const { return pid_; }

private:
    // One wait for output: false once both streams have ended or the time is up.
    bool ReadSome() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        std::string* into[2] = {&result_.out, &result_.err};
        if (out_ < 0 && err_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return false;
        int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;
        int* fd[2] = {&out_, &err_};
        for (int i = 0; i < 2; ++i) {
            if (*fd[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t got = ::read(*fd[i], buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(*fd[i]);
                *fd[i] = -1;
            }
        }
        return out_ >= 0 || err_ >= 0;
    }

    Clock::time_point deadline_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_ = -1, err_ = -1;
    PlayerResult result_;
};

// Runs the player to its end.
inline PlayerResult RunPlayer(const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {}) {
    return PlayerProcess(TOLVIK_PLAYER, args, env).Finish();
}

} // namespace testcommon
