// Removing half-written output files when the program is interrupted.
#pragma once

namespace quorvel {

/// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every file an `AtomicFile` has in
/// flight (temporaries, and new files not yet committed) and then end the process with exit status
/// 128 + the signal number, without running destructors or flushing buffers. A signal the process
/// ignores when this is called stays ignored (a job started with `nohup`). The library never installs
/// handlers by itself: a program calls this once at start, before any file is written, and gives up
/// its own handlers for those signals. Never fails.
void remove_files_in_flight_on_signals();

}  // namespace quorvel
