// One JSON value printed as one line: the shape of every single-result --json output.
#pragma once

#include <string>

#include "quorvel/tools/error.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/output.hpp"

namespace quorvel {

/// Prints the value `write(JsonWriter&)` writes, compact, and a newline. Prints nothing and fails
/// when a text in it is not valid UTF-8.
template <class Write>
Result<> print_json_line(Output& out, Write&& write) {
    std::string json;
    JsonWriter w(json);
    write(w);
    if (auto written = w.finish(); !written) return written;
    json += '\n';
    out.write(json);
    return {};
}

}  // namespace quorvel
