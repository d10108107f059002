// The inputs a server reads: each opened once, at start, and shared by every request.
#pragma once

#include <filesystem>
#include <vector>

#include "quorvel/dat/input_facts.hpp"
#include "quorvel/tools/error.hpp"
#include "quorvel/tools/provider.hpp"

namespace quorvel {

struct ServedInput {
    std::filesystem::path path;
    Provider provider;
    /// Its "meta --json" object, made once at opening: the inputs do not change while served, and a
    /// large archive's takes tens of milliseconds, which the page's first request would wait for.
    DatResult<Value> meta;
};

/// Opens every path in order and describes each. Fails with the first path that cannot be opened,
/// naming it; an input that cannot be described keeps that error in `meta`.
Result<std::vector<ServedInput>> open_served_inputs(const std::vector<std::filesystem::path>& paths);

}  // namespace quorvel
