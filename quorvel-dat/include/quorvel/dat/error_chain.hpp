// An error as a chain of messages, outermost first: what failed, then why, wrapped with context on the
// way up. Library errors convert to it; the program reports it and the Python module raises it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/dat/error.hpp"

namespace quorvel {

class Error {
public:
    explicit Error(std::string message) { messages_.push_back(std::move(message)); }
    /// A library error: its message, then its cause if it has one.
    Error(const DatError& error);  // NOLINT: library errors convert implicitly
    Error(const RecordError& error);  // NOLINT

    /// A failure that has been reported already, or needs no report: the exit status alone tells it
    /// (diff --exit-code when the inputs differ). Its report is empty.
    static Error quiet() { return Error(); }

    /// Wraps the error: `message` becomes the first line, the old messages its causes.
    Error context(std::string message) &&;
    /// The same error with "`name`: " before its message, as a line of problems names what failed.
    Error named(std::string_view name) &&;

    /// Outermost first; [0] is the message, the rest its causes; none for a quiet failure.
    const std::vector<std::string>& messages() const { return messages_; }

private:
    Error() = default;

    std::vector<std::string> messages_;
};

template <class T = void>
using Result = std::expected<T, Error>;

}  // namespace quorvel
