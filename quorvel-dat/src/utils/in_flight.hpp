// The registry of files in flight, which the signal handlers of files_in_flight.hpp remove.
#pragma once

#include <expected>
#include <signal.h>

#include "quorvel/dat/error.hpp"

namespace quorvel::in_flight {

/// Holds SIGINT, SIGTERM and SIGHUP back from this thread while it lives, so that creating or
/// removing a file and recording that in the registry happen together as far as a handler can see;
/// a handler running on another thread waits until the section ends. Once a handler has begun, a
/// new section never begins: the thread waits for the process to end.
class HoldSignals {
public:
    HoldSignals();
    ~HoldSignals();
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t saved_;
};

/// Records `path` (relative paths are taken from the current directory) as in flight and returns its
/// slot. Fails with ENAMETOOLONG for a path of PATH_MAX bytes or more, or with EMFILE when as many
/// files as the registry holds are already in flight.
std::expected<int, IoError> add(const char* path);

/// Forgets the file of `slot`, once it is committed or removed.
void remove(int slot) noexcept;

}  // namespace quorvel::in_flight
