// GET /api/inputs: each input's number, file name and "meta --json" object.
#include <fmt/format.h>

#include "commands/serve/bodies.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/dat/utils/utf8.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

ApiResponse inputs_response(std::span<const ServedInput> inputs) {
    std::string body;
    JsonWriter w(body);
    w.begin_array();
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        const auto& meta = inputs[n].meta;
        if (!meta) return ApiResponse::error(422, Error(meta.error()).context(fmt::format("Cannot describe input {}", n)));
        // A name that is not UTF-8 appears as the program quotes such names.
        const std::string name = inputs[n].path.filename().native();
        w.begin_object();
        w.key("input");
        w.number(n);
        w.key("name");
        w.text(is_valid_utf8(name) ? name : quote_text(name));
        w.key("meta");
        w.value(*meta);
        w.end_object();
    }
    w.end_array();
    if (auto finished = w.finish(); !finished) return ApiResponse::error(422, finished.error());
    body += '\n';
    return ApiResponse::json(std::move(body));
}

}  // namespace quorvel
