// The HTTP library's server around the interface: every request goes to `respond`, whatever its path
// or method, so that routing and checking stay in one place that tests and fuzzing reach without a
// socket.
#include "commands/serve/http/http_server.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "commands/serve/api.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/count_text.hpp"

extern char** environ;

namespace quorvel {

namespace {

// Each keep-alive connection holds a worker while it is open, so there are enough for a browser's
// six connections and a benchmark's sixteen with room to spare.
constexpr std::size_t worker_threads = 64;
// Requests are GETs: a body is never read, and a large one is refused.
constexpr std::size_t max_payload = 64 * 1024;

bool is_loopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string page_url(const std::string& host, int port) {
    return host.find(':') == std::string::npos ? fmt::format("http://{}:{}/", host, port)
                                               : fmt::format("http://[{}]:{}/", host, port);
}

// The desktop's browser, where there is one; its absence is no error.
void open_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", &actions, nullptr, argv, environ) == 0)
        std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
}

void answer(std::span<const ServedInput> inputs, const httplib::Request& request, httplib::Response& response) {
    const std::string range = request.get_header_value("Range");
    const std::string if_none_match = request.get_header_value("If-None-Match");
    // The library would cut the body to the requested ranges once more; ranges are ours to apply.
    const_cast<httplib::Request&>(request).ranges.clear();
    ApiResponse answered = respond(inputs, {request.method, request.target, range, if_none_match});
    response.status = answered.status;
    for (auto& [name, value] : answered.headers) response.set_header(name, value);
    if (answered.status == 304) return;
    response.set_header("Content-Type", answered.content_type);
    response.body = std::move(answered.body);
}

// The library's own refusals (a malformed request line, a header too long) get the interface's form.
httplib::Server::HandlerResponse library_error(const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const ApiResponse answered = ApiResponse::error(response.status, Error(fmt::format("Request refused with status {}", response.status)));
    response.set_content(answered.body, answered.content_type);
    return httplib::Server::HandlerResponse::Handled;
}

Result<int> bind(httplib::Server& server, const ServeCommand& command) {
    errno = 0;
    const int port = command.port == 0 ? server.bind_to_any_port(command.host)
                                       : (server.bind_to_port(command.host, static_cast<int>(command.port)) ? static_cast<int>(command.port) : -1);
    if (port >= 0) return port;
    const int error = errno;
    std::string message = fmt::format("Cannot listen on {} port {}", quote_text(command.host), command.port);
    if (error != 0) message += fmt::format(": {}", std::strerror(error));
    return std::unexpected(Error(std::move(message)));
}

}  // namespace

Result<> serve_inputs(const ServeCommand& command) {
    auto inputs = open_served_inputs(command.paths);
    if (!inputs) return std::unexpected(std::move(inputs.error()));

    // Every thread made from here on inherits the mask, so the signals reach only the waiting thread.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
    // Headers and body go out in separate writes: without this, the body would wait for the
    // client's delayed acknowledgement of the headers on every request of a kept-alive connection.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1'000'000);
    server.set_keep_alive_timeout(2);
    server.set_payload_max_length(max_payload);
    // SO_REUSEADDR alone, so that a restart binds at once past connections in TIME_WAIT; the library's
    // default SO_REUSEPORT would let a second server share a port that is in use.
    server.set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(library_error));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        const ApiResponse answered = ApiResponse::error(500, Error("The request could not be answered"));
        response.status = 500;
        response.set_content(answered.body, answered.content_type);
    });
    const auto handler = [&inputs](const httplib::Request& request, httplib::Response& response) {
        answer(*inputs, request, response);
    };
    // GET and HEAD are answered before the library's routing, which would match a pattern on every
    // request; other methods go through it, which reads their bodies, before the interface refuses them.
    server.set_pre_routing_handler([&handler](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
        handler(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    auto port = bind(server, command);
    if (!port) return std::unexpected(std::move(port.error()));

    if (!is_loopback(command.host))
        std::fprintf(stderr, "Warning: %s is not a loopback address: anyone who can reach it can read the inputs\n",
                     command.host.c_str());
    const std::string url = page_url(command.host, *port);
    std::printf("Serving %s at %s\n", count_of(inputs->size(), "input", "inputs").c_str(), url.c_str());
    std::fflush(stdout);
    if (command.open) open_browser(url);

    std::atomic<bool> done{false};
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        // A signal that comes before the server runs would find nothing to stop.
        while (!done && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    const bool listened = server.listen_after_bind();
    done = true;
    // Ended otherwise than by a signal, the waiter still waits for one.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (!listened) return std::unexpected(Error(fmt::format("The server at {} stopped", url)));
    return {};
}

}  // namespace quorvel
