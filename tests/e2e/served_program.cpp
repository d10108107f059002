// The server as a child process with a deadline on every wait, and a small blocking HTTP client.
#include "served_program.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::test {

namespace {

// One limit, in milliseconds, for every wait here: the socket timeouts take it as whole seconds
// (10 s), the first-line poll applies it to each byte, and stop counts it down in 10 ms sleeps.
constexpr int deadline_ms = 10'000;

// Appends the text of errno, so it must be called while errno still holds the failing call's code.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::string lower(std::string text) {
    // Each char goes through unsigned char because std::tolower of a negative value other than EOF
    // is undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The reply of a connection read to its end (the request asked to close it).
HttpReply parse_reply(const std::string& raw, bool head) {
    // The status comes from the three characters after "HTTP/1.1 ", so "HTTP/1.1 404 Not Found"
    // gives 404.
    const auto header_end = raw.find("\r\n\r\n");
    if (header_end == std::string::npos || !raw.starts_with("HTTP/1.1 ")) throw std::runtime_error("malformed reply: " + raw);
    HttpReply reply;
    reply.status = std::stoi(raw.substr(9, 3));
    std::size_t at = raw.find("\r\n") + 2;
    while (at < header_end) {
        const auto end = raw.find("\r\n", at);
        const auto line = raw.substr(at, end - at);
        const auto colon = line.find(':');
        // Each header line is split at its first colon: the name is lower-cased and leading spaces
        // are dropped from the value. A repeated name keeps its last value.
        reply.headers[lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = end + 2;
    }
    // The server closed the connection, so everything after the blank line is the body. A HEAD
    // reply carries no body, so its Content-Length is not checked against one.
    reply.body = raw.substr(header_end + 4);
    if (!head && reply.headers.contains("content-length") &&
        std::stoull(reply.headers["content-length"]) != reply.body.size())
        throw std::runtime_error("body shorter than its Content-Length");
    return reply;
}

}  // namespace

// Each call uses a fresh connection. The receive and send timeouts turn a stalled server into a
// failed recv instead of a hang, and "Connection: close" makes the server end the stream, so recv
// returning 0 marks the end of the reply.
HttpReply http_request(int port, const std::string& target, const std::vector<std::string>& headers,
                       const std::string& method) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    const timeval timeout{deadline_ms / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fail("connect");
    }
    // The caller's headers are appended as given, after Host and Connection, and the empty line
    // ends the request.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& header : headers) request += header + "\r\n";
    request += "\r\n";
    std::string raw;
    // MSG_NOSIGNAL keeps a closed server from raising SIGPIPE in the test process. On a short send
    // nothing is read, and parse_reply then throws on the empty text. A timed-out recv also ends
    // the loop, keeping whatever arrived.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::array<char, 1 << 16> buffer;
        ssize_t n;
        while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) raw.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_reply(raw, method == "HEAD");
}

std::string http_body(int port, const std::string& target) {
    HttpReply reply = http_request(port, target);
    // The body goes into the message, so a failing test shows what the server answered.
    if (reply.status != 200) throw std::runtime_error(target + " answered " + std::to_string(reply.status) + ": " + reply.body);
    return std::move(reply.body);
}

ServedProgram::ServedProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd)
    : err_path_(cwd / "serve-stderr.txt") {
    // Port 0 leaves the choice of a free port to the server, which reports it on its first line.
    // The argv pointers point into the strings of all, which stay alive through execv.
    std::vector<std::string> all{QUORVEL_TOOLS_EXE, "serve", "--host", "127.0.0.1", "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    // Both descriptors are close-on-exec. dup2 gives the copies on 1 and 2 no such flag, so only
    // standard output and standard error reach the server. Standard error goes to a file that is
    // truncated on each start and read back by error_text.
    if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe2");
    const int err_fd = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err_fd < 0) fail("open");
    pid_ = ::fork();
    if (pid_ == 0) {
        // In the child only dup2, chdir, execv and _exit run, and any failure ends it with status
        // 127.
        if (::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err_fd);
    out_fd_ = out[0];
    if (pid_ < 0) fail("fork");
    // The first line, read with a deadline: a server that never prints fails the test, not hangs it.
    char c;
    pollfd p{out_fd_, POLLIN, 0};
    while (::poll(&p, 1, deadline_ms) == 1 && ::read(out_fd_, &c, 1) == 1 && c != '\n') first_line_ += c;
    const auto colon = first_line_.rfind(':');
    // The port is the number after the last colon, read by atoi, which stops at the first
    // non-digit. A first line "Serving x:41234/" gives 41234, and a line without the "Serving "
    // prefix leaves 0.
    if (first_line_.starts_with("Serving ") && colon != std::string::npos) port_ = std::atoi(first_line_.c_str() + colon + 1);
}

ServedProgram::~ServedProgram() {
    if (pid_ > 0) stop(SIGKILL);
    if (out_fd_ >= 0) ::close(out_fd_);
}

int ServedProgram::stop(int signal) {
    // Returns -1 when no process is running, which includes after an earlier stop.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    // Time is counted in sleeps rather than read from a clock, so the real wait can run past 10 s.
    for (int waited = 0; waited < deadline_ms; waited += 10) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A signal death maps to 128 + N, as a shell reports it, so SIGTERM (15) gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // Clearing pid_ keeps the destructor from signalling a pid that may since belong to another
    // process.
    pid_ = -1;
    return -1;
}

std::string ServedProgram::error_text() const {
    std::ifstream in(err_path_, std::ios::binary);
    // A missing file reads as empty text.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorvel::test
