// Entry point of the server program that "quorvel-tools serve" hands its command line to.
#include <cstdio>
#include <variant>

#include "commands/serve/http/http_server.hpp"
#include "quorvel/tools/cli.hpp"

int main(int argc, char** argv) {
    auto parsed = quorvel::parse_command_line(argc, argv);
    // A bare int is a status the parser settled on by itself, and it is returned as the exit
    // status without running anything.
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const auto* command = std::get_if<quorvel::ServeCommand>(&std::get<quorvel::Commands>(parsed));
    if (command == nullptr) {
        std::fputs("Error: this program runs only the serve command\n", stderr);
        return 2;
    }
    // Standard output is flushed first, so anything already printed there comes out before the
    // error report on standard error.
    if (auto served = quorvel::serve_inputs(*command); !served) {
        std::fflush(stdout);
        const std::string report = quorvel::format_error_report(served.error());
        std::fwrite(report.data(), 1, report.size(), stderr);
        return 1;
    }
    return 0;
}
