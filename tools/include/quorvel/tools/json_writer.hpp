// The program's one JSON writer: compact for JSON Lines, indented for whole documents.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/dat/value.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// Writes JSON text in one pass into a string the caller owns. Floats are written as the shortest
/// text that reads back to the same value (with ".0" on integral ones; null for NaN and infinities).
/// Texts must be valid UTF-8: the first one that is not leaves a sticky error and the rest of the
/// text is undefined, so check `finish` before using it.
class JsonWriter {
public:
    /// Compact: no white space, for one object per line. Indented: members and elements on lines of
    /// their own, two spaces per level, ": " after keys.
    enum class Layout { Compact, Indented };

    explicit JsonWriter(std::string& out, Layout layout = Layout::Compact) : out_(out), layout_(layout) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    /// A member name, escaped as any text.
    void key(std::string_view name);

    void null();
    void boolean(bool flag);
    template <std::integral T>
    void number(T value) {
        element();
        if constexpr (std::same_as<T, bool>) append_literal(value ? "true" : "false");
        else if constexpr (std::signed_integral<T>) append_signed(value);
        else append_unsigned(value);
    }
    void number(float value);
    void number(double value);
    /// A double that may be absent, written null when it is.
    void number(std::optional<double> value);
    void text(std::string_view value);
    void value(const Value& value);

    /// Whether every text was valid UTF-8; the message names the first bad byte.
    Result<> finish() const;

private:
    void open(char bracket);
    void close(char bracket);
    // Starts an array element, or does nothing right after a key.
    void element();
    void newline();
    void append_literal(std::string_view literal);
    void append_signed(std::int64_t value);
    void append_unsigned(std::uint64_t value);

    std::string& out_;
    Layout layout_;
    std::size_t depth_ = 0;
    bool first_ = true;
    bool after_key_ = false;
    std::optional<std::string> error_;
};

/// `text` as a JSON string. Fails as JsonWriter::finish when it is not valid UTF-8; a result that
/// names a path it wrote checks the path this way before writing anything.
Result<std::string> json_string(std::string_view text);

/// Shortest text reading back to `value`: plain notation with ".0" on integral values between 1e-5
/// and 1e16, exponent notation outside. Not for NaN or infinities.
std::string format_json_double(double value);

}  // namespace quorvel
