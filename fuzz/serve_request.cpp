// Fuzz target: a request to the HTTP interface, its method, target, Range and If-None-Match split
// from the input at NUL bytes, answered over one small DAT file with a texture and a sound.
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/serve/api.hpp"
#include "harness.hpp"
#include "quorvel/dat/utils/utf8.hpp"
#include "quorvel/test_support/dat_writer.hpp"

namespace quorvel::fuzz {

namespace {

// Opened once: the inputs a server holds for its whole life.
const std::vector<ServedInput>& inputs() {
    static const std::vector<ServedInput> opened = [] {
        test::DatWriter w;
        w.add(0x06000001, std::vector<std::uint8_t>(64, 7));
        w.add(0x0A000001, std::vector<std::uint8_t>(48, 1), {.compress = true});
        const auto path = std::filesystem::temp_directory_path() / ("fuzz-serve-" + std::to_string(::getpid()) + ".dat");
        require(std::move(w).finish().write(path), "the input cannot be written");
        auto served = open_served_inputs({path});
        std::filesystem::remove(path);
        require(served.has_value(), "the input cannot be opened");
        return std::move(*served);
    }();
    return opened;
}

}  // namespace

void run_one(std::span<const std::uint8_t> data) {
    std::vector<std::string> parts(1);
    for (const std::uint8_t byte : data) {
        if (byte == 0 && parts.size() < 4) parts.emplace_back();
        else parts.back().push_back(static_cast<char>(byte));
    }
    parts.resize(4);
    // The server library hands over a request line it has split at spaces.
    const std::string method = parts[1].empty() ? "GET" : parts[1];
    const ApiResponse response = respond(inputs(), {method, parts[0], parts[2], parts[3]});
    require(response.status >= 200 && response.status < 600, "a status outside HTTP's range");
    if (response.status >= 400)
        require(response.content_type == "application/json" && response.body.starts_with("{\"error\":") &&
                    is_valid_utf8(response.body),
                "an error that is not a JSON error object");
}

}  // namespace quorvel::fuzz
