// The program's error report.
#include "quorvel/tools/error.hpp"

#include <fmt/format.h>

namespace quorvel {

namespace {

// Continuation lines of a multi-line message line up with the text of its first line.
void append_indented(std::string& out, std::string_view message, std::string_view indent) {
    // Every line ends with '\n', and each line after the first gets the indent: "a\nb" with four
    // spaces gives "a\n    b\n".
    std::size_t start = 0;
    while (true) {
        const std::size_t end = message.find('\n', start);
        if (start > 0) out += indent;
        out += message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        out += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace

// One cause is indented four spaces; two or more are numbered from 0, right-aligned in five
// columns ("    0: "). The seven-space indent matches that prefix's width.
std::string format_error_report(const Error& error) {
    const auto& messages = error.messages();
    // With no messages there is nothing to report, so the result is empty.
    if (messages.empty()) return {};
    std::string out = "Error: ";
    out += messages.front();
    out += '\n';
    if (messages.size() == 1) return out;
    out += "\nCaused by:\n";
    if (messages.size() == 2) {
        out += "    ";
        append_indented(out, messages[1], "    ");
        return out;
    }
    for (std::size_t i = 1; i < messages.size(); ++i) {
        out += fmt::format("{:>5}: ", i - 1);
        append_indented(out, messages[i], "       ");
    }
    return out;
}

}  // namespace quorvel
