// A running "quorvel-tools serve" and plain HTTP/1.1 requests to it, for end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvel::test {

/// One answer: the status, the headers by lower-case name, the body.
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

/// Sends `method target` with `headers` ("Name: value" lines) to 127.0.0.1:`port` on a connection of
/// its own and reads the whole answer, giving up after 10 s. Throws std::runtime_error on a
/// connection or protocol failure.
HttpReply http_request(int port, const std::string& target, const std::vector<std::string>& headers = {},
                       const std::string& method = "GET");

/// The server, started in `cwd` with `args` after "serve", on 127.0.0.1 and a free port. The
/// destructor stops it with SIGKILL if it still runs, so a failed test never leaves it behind.
class ServedProgram {
public:
    ServedProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd);
    ServedProgram(const ServedProgram&) = delete;
    ServedProgram& operator=(const ServedProgram&) = delete;
    ~ServedProgram();

    /// The first line the server printed, without its line feed; empty when it ended first.
    const std::string& first_line() const { return first_line_; }
    /// The port from the first line; 0 when there is none.
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

    /// Sends `signal` and waits up to 10 s for the end; the exit status (128 + N for a signal), or -1
    /// when it did not end in time (it is then killed).
    int stop(int signal);
    /// Everything the server wrote to standard error so far.
    std::string error_text() const;

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::filesystem::path err_path_;
    std::string first_line_;
    int port_ = 0;
};

/// HTTP GET of `target`, checked for status 200.
std::string http_body(int port, const std::string& target);

}  // namespace quorvel::test
