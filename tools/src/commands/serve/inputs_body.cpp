// GET /api/inputs: each input's number, file name and "meta --json" object.
#include <fmt/format.h>

#include "commands/meta/meta.hpp"
#include "commands/serve/bodies.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/dat/utils/utf8.hpp"
#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

ApiResponse inputs_response(std::span<const ServedInput> inputs) {
    std::string body = "[";
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        Output meta;
        if (auto printed = print_meta_json(inputs[n].provider, meta); !printed)
            return ApiResponse::error(422, std::move(printed.error()).context(fmt::format("Cannot describe input {}", n)));
        // The meta object as the command prints it, without its line feed.
        std::string_view meta_json = meta.buffered();
        meta_json.remove_suffix(1);
        // A name that is not UTF-8 appears as the program quotes such names.
        const std::string name = inputs[n].path.filename().native();
        std::string object;
        JsonWriter w(object);
        w.begin_object();
        w.key("input");
        w.number(n);
        w.key("name");
        w.text(is_valid_utf8(name) ? name : quote_text(name));
        w.key("meta");
        w.null();
        w.end_object();
        if (auto finished = w.finish(); !finished) return ApiResponse::error(422, finished.error());
        object.replace(object.size() - 5, 4, meta_json);
        if (n > 0) body += ',';
        body += object;
    }
    body += "]\n";
    return ApiResponse::json(std::move(body));
}

}  // namespace quorvel
