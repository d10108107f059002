// An entry's JSON members: the index data, with the id also as the hex text users search by.
#include "quorvel/tools/entry_json.hpp"

#include <charconv>

#include <fmt/format.h>

#include "quorvel/dat/file_type.hpp"
#include "quorvel/dat/records/structured.hpp"

namespace quorvel {

namespace {

std::string_view type_label(std::uint32_t type) { return label(static_cast<DatFileType>(type)); }

void append_hex8(std::string& line, std::uint32_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    char text[8];
    for (int i = 7; i >= 0; --i, value >>= 4) text[i] = digits[value & 0xF];
    line.append(text, sizeof text);
}

void append_decimal(std::string& line, std::uint64_t value) {
    char text[20];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The quoted, escaped text, made once by the one JSON writer.
std::string json_text(std::string_view text) {
    std::string json;
    JsonWriter(json).text(text);
    return json;
}

}  // namespace

std::string entry_label(const SourceEntry& entry) {
    if (entry.namespace_) return fmt::format("{}:{}", entry.namespace_->as_str(), hex_id(entry.id));
    return hex_id(entry.id);
}

void write_entry_id_members(JsonWriter& w, const SourceEntry& entry) {
    w.key("id");
    w.number(entry.id);
    w.key("hex");
    w.text(hex_id(entry.id));
    if (entry.namespace_) {
        w.key("namespace");
        w.text(entry.namespace_->as_str());
    }
}

void write_entry_members(JsonWriter& w, const SourceEntry& entry) {
    write_entry_id_members(w, entry);
    w.key("type");
    w.number(entry.type);
    w.key("typeLabel");
    w.text(type_label(entry.type));
    w.key("size");
    w.number(entry.size);
    w.key("offset");
    w.number(entry.offset);
    w.key("flags");
    w.number(entry.flags);
    if (entry.namespace_) {
        w.key("compressed");
        w.boolean(entry.compressed);
    }
}

std::string_view EntryJsonLines::format(const SourceEntry& entry) {
    line_.clear();
    line_ += R"({"id":)";
    append_decimal(line_, entry.id);
    line_ += R"(,"hex":")";
    append_hex8(line_, entry.id);
    line_ += '"';
    if (entry.namespace_) {
        line_ += R"(,"namespace":)";
        line_ += namespace_text(*entry.namespace_);
    }
    line_ += R"(,"type":)";
    append_decimal(line_, entry.type);
    line_ += R"(,"typeLabel":)";
    line_ += type_label_text(entry.type);
    line_ += R"(,"size":)";
    append_decimal(line_, entry.size);
    line_ += R"(,"offset":)";
    append_decimal(line_, entry.offset);
    line_ += R"(,"flags":)";
    append_decimal(line_, entry.flags);
    if (entry.namespace_) line_ += entry.compressed ? R"(,"compressed":true)" : R"(,"compressed":false)";
    line_ += "}\n";
    return line_;
}

// Entries come grouped by namespace and, ids being grouped by type, mostly by type too, so
// remembering the last of each saves nearly every escape.
std::string_view EntryJsonLines::namespace_text(const ResourceNamespace& ns) {
    if (namespace_ != ns) {
        namespace_ = ns;
        namespace_json_ = json_text(ns.as_str());
    }
    return namespace_json_;
}

std::string_view EntryJsonLines::type_label_text(std::uint32_t type) {
    if (type_ != type) {
        type_ = type;
        type_label_json_ = json_text(type_label(type));
    }
    return type_label_json_;
}

}  // namespace quorvel
