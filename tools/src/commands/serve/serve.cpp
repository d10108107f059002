// The "serve" subcommand: the HTTP server is a program of its own, started in this process's place.
#include "commands/serve/serve.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <unistd.h>

#include "quorvel/tools/arguments.hpp"

namespace quorvel {

namespace {

// The server links the HTTP library, which Debian ships only as a shared library pulling in TLS and
// compression libraries; keeping it out of this program keeps every other command's start fast.
constexpr const char* server_program = "quorvel-serve";

// Beside this program in a build tree; under libexec when installed.
std::vector<std::filesystem::path> server_candidates() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const auto dir = self.parent_path();
    return {dir / server_program, dir.parent_path() / "libexec" / "quorvel-tools" / server_program};
}

}  // namespace

std::vector<std::string> serve_arguments(const ServeCommand& command) {
    std::vector<std::string> args{"serve", "--host", command.host, "--port", std::to_string(command.port)};
    if (command.open) args.emplace_back("--open");
    // Paths after "--", so that one beginning with "-" stays a path.
    args.emplace_back("--");
    for (const auto& path : command.paths) args.push_back(path.native());
    return args;
}

Result<> run_serve(const ServeCommand& command, Output& out) {
    if (auto flushed = out.flush(); !flushed) return flushed;
    std::vector<std::string> args = serve_arguments(command);
    args.insert(args.begin(), "quorvel-tools");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (const auto& candidate : server_candidates()) {
        ::execv(candidate.c_str(), argv.data());
        if (errno != ENOENT) return std::unexpected(Error(fmt::format("Cannot start {}: {}", candidate.native(), std::strerror(errno))));
    }
    return std::unexpected(Error(fmt::format("Cannot find the server program {}", server_program)));
}

namespace {

void declare(CLI::App& sub, ServeCommand& command) {
    add_paths(sub, command.paths);
    check(add_text(sub, "--host", "HOST", "127.0.0.1", "Address to listen on",
                   [&command](const std::string& value) { command.host = value; }),
          utf8_text());
    check(add_number(sub, "--port", "PORT", "8080", "Port to listen on; 0 picks a free one", command.port),
          decimal_between(0, 65535));
    add_flag(sub, "--open", command.open, "Open the page in the desktop's browser");
}

constexpr const char* footer =
    "Serves the inputs, numbered from 0 in the order given, to a web page at http://HOST:PORT/ and an\n"
    "HTTP interface under /api/ (docs/http.md). The first line on standard output is 'Serving N inputs\n"
    "at http://HOST:PORT/'. Only these files are ever read. A host other than a loopback address lets\n"
    "anyone who reaches it read the inputs. SIGINT or SIGTERM stops the server with status 0.\n";

}  // namespace

constinit const CommandDefinition<ServeCommand> ServeCommand::definition{
    "serve", "Browse the inputs in a web page", footer, declare, run_serve};

}  // namespace quorvel
