// A fixed table of paths that a signal handler can walk: no allocation, no locks, only atomics.
#include "quorvel/dat/utils/files_in_flight.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "in_flight.hpp"

namespace quorvel {

namespace {

constexpr std::array handled_signals{SIGINT, SIGTERM, SIGHUP};

enum SlotState : int { free_slot, being_filled, in_use };

struct Slot {
    std::atomic<int> state{free_slot};
    char path[PATH_MAX]{};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads slot states");

// The program has at most one file in flight per worker (32 at most); the rest is headroom for library users.
// Constant-initialized, so that the table is zero pages the process touches only when it writes a file:
// an initializer run at start would touch all 64 of its pages in every run.
constinit std::array<Slot, 64> slots{};

// Set by the handler; no file is created or forgotten after it was seen.
std::atomic<bool> ending{false};
// Threads inside a HoldSignals section. Another thread may be creating a file while the handler
// runs, so the handler waits until every such section has ended before it removes the files.
std::atomic<int> holding{0};
thread_local int depth = 0;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void remove_and_exit(int signal) {
    ending.store(true);
    while (holding.load() != 0) {
    }
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == in_use) ::unlink(slot.path);
    ::_exit(128 + signal);
}

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : handled_signals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void remove_files_in_flight_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_and_exit;
    // A second signal must not cut the first one's clean-up short.
    action.sa_mask = handled_set();
    for (int signal : handled_signals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

namespace in_flight {

HoldSignals::HoldSignals() {
    const sigset_t set = handled_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    if (depth++ > 0) return;
    holding.fetch_add(1);
    if (!ending.load()) return;
    // Another thread is removing the files and ending the process: this one must not start a file
    // the handler would miss, so it waits for the end with its signals held.
    holding.fetch_sub(1);
    while (true) ::pause();
}

HoldSignals::~HoldSignals() {
    if (--depth == 0) holding.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

std::expected<int, IoError> add(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return std::unexpected(IoError::from_errno(ENAMETOOLONG));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = free_slot;
        if (!slots[i].state.compare_exchange_strong(expected, being_filled, std::memory_order_acquire)) continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].state.store(in_use, std::memory_order_release);
        return static_cast<int>(i);
    }
    return std::unexpected(IoError::from_errno(EMFILE));
}

void remove(int slot) noexcept { slots[static_cast<std::size_t>(slot)].state.store(free_slot, std::memory_order_release); }

}  // namespace in_flight

}  // namespace quorvel
