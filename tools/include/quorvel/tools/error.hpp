// The program's error report over the library's chained error.
#pragma once

#include <string>

#include "quorvel/dat/error_chain.hpp"

namespace quorvel {

/// The report on standard error: "Error: ...", then "Caused by:" and the causes; empty for a quiet failure.
std::string format_error_report(const Error& error);

}  // namespace quorvel
