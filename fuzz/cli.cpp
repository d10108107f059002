// Fuzz target: the command line, its arguments split from the input at NUL bytes.
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "quorvel/dat/utils/utf8.hpp"
#include "quorvel/tools/cli.hpp"
#include "quorvel/tools/parse_id.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel::fuzz {

// Each NUL ends an argument, so "a\0b" gives {"a", "b"}, and a trailing NUL leaves an empty last
// argument: "a\0" gives {"a", ""}.
void run_one(std::span<const std::uint8_t> data) {
    std::vector<std::string> args;
    std::string current;
    for (const std::uint8_t byte : data) {
        if (byte == 0) {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    // Empty input gives no arguments at all, rather than one empty argument.
    if (!data.empty()) args.push_back(std::move(current));

    std::ostringstream out;
    std::ostringstream err;
    const auto parsed = parse_command_line(args, out, err);
    // An int means the parser ended the run itself: status 0 must have written to out, status 2 to
    // err.
    if (const auto* status = std::get_if<int>(&parsed)) {
        require(*status == 0 || *status == 2, "the parser returned an exit status other than 0 or 2");
        require(*status == 0 ? !out.str().empty() : !err.str().empty(), "the parser ended without saying why");
        return;
    }
    // A parse that yields commands must stay silent, leaving output to the handlers.
    require(out.str().empty() && err.str().empty(), "a successful parse printed something");

    // What the handlers do first with the parsed values: ids become numbers, paths appear quoted.
    std::visit(
        [](const auto& command) {
            // Each requires-expression is checked at compile time against the command's type, so
            // only members it has are exercised; the results are discarded because only crashes
            // and the require checks count.
            if constexpr (requires { command.id; }) (void)parse_id_auto(command.id);
            if constexpr (requires { command.wcid; }) (void)parse_id_auto(command.wcid);
            if constexpr (requires { command.path; }) require(is_valid_utf8(quote_path(command.path)), "a quoted path is not UTF-8");
        },
        std::get<Commands>(parsed));
}

}  // namespace quorvel::fuzz
