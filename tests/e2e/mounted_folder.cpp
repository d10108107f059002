// The mount tests' helpers: the mount table, a watchdog that unmounts, and a foreground mount run.
#include "mounted_folder.hpp"

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::test {

bool fuse_available() {
    // O_CLOEXEC keeps the descriptor from being inherited by a program started while it is open.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool is_mounted(const std::filesystem::path& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string target;
        // The second field of each line is the mount point; the match is exact text, so a relative
        // or symlinked path never matches.
        fields >> device >> target;
        if (target == folder.native()) return true;
    }
    return false;
}

void force_unmount(const std::filesystem::path& folder) {
    std::error_code ec;
    // Numbers-only names under /proc are processes; the error_code keeps an unreadable /proc from
    // throwing.
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(process.path() / "cmdline", std::ios::binary);
        std::string argument;
        // cmdline holds the arguments separated by NUL bytes; SIGKILL ends a mount process that
        // will not exit on its own.
        while (std::getline(in, argument, '\0'))
            if (argument == folder.native()) ::kill(std::stoi(name), SIGKILL);
    }
    // MNT_DETACH removes the mount at once, even while something still has it open.
    if (is_mounted(folder)) ::umount2(folder.c_str(), MNT_DETACH);
}

// Shared by the guard and its thread; `disarmed` is read and written only under `mutex`.
struct UnmountGuard::Watchdog {
    std::mutex mutex;
    std::condition_variable disarmed_signal;
    bool disarmed = false;
    std::thread thread;
};

UnmountGuard::UnmountGuard(std::filesystem::path folder, std::chrono::seconds limit)
    : folder_(std::move(folder)), watchdog_(std::make_unique<Watchdog>()) {
    watchdog_->thread = std::thread([this, limit] {
        std::unique_lock lock(watchdog_->mutex);
        // wait_for returns false only when the limit passes with `disarmed` still false; a disarm
        // first wakes the thread, which then does nothing.
        if (!watchdog_->disarmed_signal.wait_for(lock, limit, [this] { return watchdog_->disarmed; }))
            force_unmount(folder_);
    });
}

UnmountGuard::~UnmountGuard() {
    {
        // Set under the lock so the thread cannot check the flag and then miss the notify.
        const std::lock_guard lock(watchdog_->mutex);
        watchdog_->disarmed = true;
    }
    watchdog_->disarmed_signal.notify_one();
    watchdog_->thread.join();
    // Runs in every case, so each guarded folder ends unmounted with its processes ended.
    force_unmount(folder_);
}

namespace {

// Whether the child has ended, leaving it to be reaped by the runner.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable so run_program can still reap it and read its status; with
    // WNOHANG and no exit yet, si_pid stays 0.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

ProgramResult run_mounted(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          const std::filesystem::path& folder, const std::function<void()>& body,
                          std::chrono::seconds limit) {
    // Made before the program starts and destroyed after run_program returns, so the limit covers
    // the whole run.
    const UnmountGuard guard(folder, limit);
    return run_program(QUORVEL_TOOLS_EXE, args, cwd, [&](pid_t pid) {
        while (!is_mounted(folder)) {
            // A program that exits without mounting skips the body, and its status and errors
            // reach the test.
            if (has_ended(pid)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        body();
        ::kill(pid, SIGTERM);
    });
}

}  // namespace quorvel::test
