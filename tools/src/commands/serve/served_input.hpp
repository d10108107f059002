// The inputs a server reads: each opened once, at start, and shared by every request.
#pragma once

#include <filesystem>
#include <vector>

#include "quorvel/tools/error.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

struct ServedInput {
    std::filesystem::path path;
    Provider provider;
};

/// Opens every path in order. Fails with the first error, naming the path that failed.
Result<std::vector<ServedInput>> open_served_inputs(const std::vector<std::filesystem::path>& paths);

}  // namespace quorvel
