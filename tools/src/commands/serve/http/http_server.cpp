// The HTTP side of the interface, on an event loop: every request goes to `respond`, whatever its path
// or method, so that routing and checking stay in one place that tests and fuzzing reach without a
// socket.
#include "commands/serve/http/http_server.hpp"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "commands/serve/api.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/tools/count_text.hpp"

extern char** environ;

namespace quorvel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A request line and headers beyond this are refused; requests are GETs, and a body is never wanted.
constexpr std::uint32_t max_header_bytes = 16 * 1024;
constexpr std::uint64_t max_body_bytes = 64 * 1024;
// An idle kept-alive connection is closed after this; a client that stops reading, after the second.
constexpr auto idle_timeout = std::chrono::seconds(2);
constexpr auto write_timeout = std::chrono::seconds(30);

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

std::string_view header(const http::request<http::string_body>& request, http::field field) {
    const auto found = request.find(field);
    return found == request.end() ? std::string_view() : std::string_view(found->value());
}

using Response = http::response<http::string_body>;

Response to_http(ApiResponse&& answered, unsigned version, bool keep_alive) {
    Response response{static_cast<http::status>(answered.status), version};
    for (auto& [name, value] : answered.headers) response.set(name, value);
    if (answered.status != 304) {
        response.set(http::field::content_type, answered.content_type);
        response.body() = std::move(answered.body);
    }
    response.keep_alive(keep_alive);
    response.prepare_payload();
    return response;
}

// One connection: requests read and answered in turn until the client closes it, a request cannot
// be read, or it stays idle past the timeout.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::span<const ServedInput> inputs)
        : stream_(std::move(socket)), inputs_(inputs) {}

    void read() {
        parser_.emplace();
        parser_->header_limit(max_header_bytes);
        parser_->body_limit(max_body_bytes);
        stream_.expires_after(idle_timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->answer(error); });
    }

private:
    void answer(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::error::operation_aborted)
            return close();
        if (error) return refuse(error);
        const auto& request = parser_->get();
        const std::string_view method(request.method_string());
        ApiResponse answered;
        try {
            answered = respond(inputs_, {method, std::string_view(request.target()), header(request, http::field::range),
                                         header(request, http::field::if_none_match)});
        } catch (const std::exception&) {
            answered = ApiResponse::error(500, Error("The request could not be answered"));
        }
        send(to_http(std::move(answered), request.version(), request.keep_alive()), method == "HEAD");
    }

    // A request the parser cannot take (a malformed line, headers or a body too large) ends the
    // connection after its error in the interface's form.
    void refuse(beast::error_code error) {
        const int status = error == http::error::header_limit ? 431 : error == http::error::body_limit ? 413 : 400;
        ApiResponse answered = ApiResponse::error(status, Error(fmt::format("Request refused with status {}", status)));
        send(to_http(std::move(answered), 11, false), false);
    }

    void send(Response&& response, bool head_only) {
        response_ = std::move(response);
        serializer_.emplace(response_);
        stream_.expires_after(write_timeout);
        const auto sent = [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error || !self->response_.keep_alive()) return self->close();
            self->read();
        };
        if (head_only) http::async_write_header(stream_, *serializer_, sent);
        else http::async_write(stream_, *serializer_, sent);
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    std::span<const ServedInput> inputs_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
};

// One event loop per thread, each with the connections it accepted into: a request is read, answered
// and written on one thread, with no hand-over between threads on the way.
class Loops {
public:
    explicit Loops(unsigned count) {
        for (unsigned i = 0; i < count; ++i) loops_.push_back(std::make_unique<asio::io_context>(1));
    }

    asio::io_context& first() { return *loops_.front(); }
    asio::io_context& next() { return *loops_[next_++ % loops_.size()]; }

    void run() {
        std::vector<std::thread> threads;
        std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
        for (std::size_t i = 1; i < loops_.size(); ++i) {
            busy.push_back(asio::make_work_guard(*loops_[i]));
            threads.emplace_back([loop = loops_[i].get()] { loop->run(); });
        }
        first().run();
        for (auto& loop : loops_) loop->stop();
        for (auto& thread : threads) thread.join();
    }

private:
    std::vector<std::unique_ptr<asio::io_context>> loops_;
    std::size_t next_ = 0;  // touched by the accepting loop only
};

void accept(tcp::acceptor& acceptor, Loops& loops, std::span<const ServedInput> inputs) {
    acceptor.async_accept(loops.next(), [&acceptor, &loops, inputs](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            // Headers and body go out together; without this a small answer would wait for the
            // client's delayed acknowledgement of the one before.
            socket.set_option(tcp::no_delay(true), error);
            std::make_shared<Connection>(std::move(socket), inputs)->read();
        }
        accept(acceptor, loops, inputs);
    });
}

Result<int> bind(tcp::acceptor& acceptor, asio::io_context& io, const ServeCommand& command) {
    const auto fail = [&](const beast::error_code& error) {
        return std::unexpected(Error(fmt::format("Cannot listen on {} port {}: {}", quote_text(command.host),
                                                 command.port, error.message())));
    };
    beast::error_code error;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(command.host, std::to_string(command.port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error) return fail(error);
    for (const auto& entry : endpoints) {
        beast::error_code ignored;
        acceptor.close(ignored);
        acceptor.open(entry.endpoint().protocol(), error);
        // SO_REUSEADDR, so that a restart binds at once past connections in TIME_WAIT; never
        // SO_REUSEPORT, which would let a second server share a port that is in use.
        if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(entry.endpoint(), error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (!error) return acceptor.local_endpoint().port();
    }
    return fail(error);
}

}  // namespace

Result<> serve_inputs(const ServeCommand& command) {
    auto inputs = open_served_inputs(command.paths);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    std::signal(SIGPIPE, SIG_IGN);

    Loops loops(std::max(1u, std::thread::hardware_concurrency()));
    asio::io_context& io = loops.first();
    tcp::acceptor acceptor(io);
    auto port = bind(acceptor, io, command);
    if (!port) return std::unexpected(std::move(port.error()));

    asio::signal_set stop_signals(io, SIGINT, SIGTERM);
    stop_signals.async_wait([&io](beast::error_code, int) { io.stop(); });
    accept(acceptor, loops, *inputs);

    if (!is_loopback(command.host))
        std::fprintf(stderr, "Warning: %s is not a loopback address: anyone who can reach it can read the inputs\n",
                     command.host.c_str());
    const std::string url = page_url(command.host, *port);
    std::printf("Serving %s at %s\n", count_of(inputs->size(), "input", "inputs").c_str(), url.c_str());
    std::fflush(stdout);
    if (command.open) open_browser(url);

    loops.run();
    return {};
}

}  // namespace quorvel
