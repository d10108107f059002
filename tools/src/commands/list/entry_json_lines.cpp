// The fast lines of "list --json": fixed texts copied, digits from tables, escapes made once.
#include "commands/list/entry_json_lines.hpp"

#include <string>
#include <string_view>

#include "commands/list/digits.hpp"
#include "quorvel/dat/file_type.hpp"
#include "quorvel/tools/json_writer.hpp"
#include "quorvel/tools/type_label.hpp"

namespace quorvel {

namespace {

// The quoted, escaped text, made once by the one JSON writer.
std::string json_text(std::string_view text) {
    std::string json;
    JsonWriter(json).text(text);
    return json;
}

}  // namespace

char* EntryJsonLines::write(char* at, const SourceEntry& entry) {
    at = put_text(at, R"({"id":)");
    at = digits::put_decimal(at, entry.id);
    at = put_text(at, R"(,"hex":")");
    at = digits::put_hex8(at, entry.id);
    *at++ = '"';
    if (entry.namespace_) {
        at = put_text(at, R"(,"namespace":)");
        at = namespace_text(*entry.namespace_).put(at);
    }
    at = put_text(at, R"(,"type":)");
    at = digits::put_decimal(at, entry.type);
    at = put_text(at, R"(,"typeLabel":)");
    at = type_label_text(entry.type).put(at);
    at = put_text(at, R"(,"size":)");
    at = digits::put_decimal(at, entry.size);
    at = put_text(at, R"(,"offset":)");
    at = digits::put_decimal(at, entry.offset);
    at = put_text(at, R"(,"flags":)");
    at = digits::put_decimal(at, entry.flags);
    // Each text on its own, so that each is a copy of known length.
    if (entry.namespace_) at = entry.compressed ? put_text(at, R"(,"compressed":true)") : put_text(at, R"(,"compressed":false)");
    return put_text(at, "}\n");
}

// Entries come grouped by namespace and, ids being grouped by type, mostly by type too, so
// remembering the last of each saves nearly every escape.
void EntryJsonLines::remember_namespace(const ResourceNamespace& ns) {
    namespace_ = ns;
    namespace_json_.emplace(json_text(ns.as_str()), 0);
}

void EntryJsonLines::remember_type(std::uint32_t type) {
    type_ = type;
    type_label_json_.emplace(json_text(type_label(type)), 0);
}

}  // namespace quorvel
