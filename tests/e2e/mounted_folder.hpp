// Running the mount command in tests: waiting for its folder, a time limit, and unmounting afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace quorvel::test {

/// Whether FUSE folders can be mounted here: /dev/fuse opens for reading and writing.
bool fuse_available();

/// Whether `folder` (an absolute path without symbolic links) is a mount point, by /proc/self/mounts.
bool is_mounted(const std::filesystem::path& folder);

/// Ends every process whose command line holds `folder` as one of its arguments, then detaches the
/// folder if it is mounted; what a test's time limit and cleanup do.
void force_unmount(const std::filesystem::path& folder);

/// Calls force_unmount on its folder when destroyed, or from a watchdog thread when `limit` passes
/// first, so that a read that hangs on the folder fails instead of hanging the test.
class UnmountGuard {
public:
    UnmountGuard(std::filesystem::path folder, std::chrono::seconds limit);
    ~UnmountGuard();
    UnmountGuard(const UnmountGuard&) = delete;
    UnmountGuard& operator=(const UnmountGuard&) = delete;

private:
    struct Watchdog;
    std::filesystem::path folder_;
    std::unique_ptr<Watchdog> watchdog_;
};

/// Runs `quorvel-tools` with `args` (a mount in the foreground at `folder`) in `cwd`, calls `body` once
/// the folder is mounted, then sends SIGTERM and returns what the program left behind. The folder is
/// unmounted by force when `limit` passes first and in any case at the end. When the program ends
/// before mounting, `body` is not called.
ProgramResult run_mounted(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                          const std::filesystem::path& folder, const std::function<void()>& body,
                          std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace quorvel::test
