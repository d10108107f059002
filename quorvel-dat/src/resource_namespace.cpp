// Validation, ordering and hashing of namespace labels.
#include "quorvel/dat/resource_namespace.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <string>

#include "quorvel/dat/utils/utf8.hpp"

namespace quorvel {

namespace {

// Shared by create and from_bytes, so both reject an empty label with the same message.
constexpr std::string_view empty_label_text = "namespace label cannot be empty";

/// Describes the first malformed UTF-8 sequence in `text`, or nothing when it is well formed. An
/// invalid sequence is reported with the length of its longest valid-looking prefix (1 to 3 bytes);
/// a sequence cut off by the end of the text is reported as incomplete.
std::optional<std::string> describe_utf8_error(std::span<const std::uint8_t> text) {
    // Walks one sequence at a time, advancing by the length utf8_step reports, so i is always the
    // start of a sequence and the reported index points at the first bad one.
    for (std::size_t i = 0; i < text.size();) {
        const auto step = utf8_step(text.subspan(i));
        if (step.incomplete) return fmt::format("incomplete utf-8 byte sequence from index {0}", i);
        if (!step.valid) return fmt::format("invalid utf-8 sequence of {0} bytes from index {1}", step.length, i);
        i += step.length;
    }
    return std::nullopt;
}

}  // namespace

// The checks run in order: empty, longer than max_len, embedded NUL, then UTF-8, and the first
// rule broken gives the error. The NUL check is needed because as_str and from_bytes take the
// first zero byte as the end of the label.
DatResult<ResourceNamespace> ResourceNamespace::create(std::string_view label) {
    if (label.empty()) return std::unexpected(DatError::invalid_namespace(std::string(empty_label_text)));
    if (label.size() > max_len)
        return std::unexpected(
            DatError::invalid_namespace(fmt::format("namespace label '{0}' exceeds {1} bytes", label, max_len)));
    if (label.find('\0') != std::string_view::npos)
        return std::unexpected(DatError::invalid_namespace(fmt::format("namespace label '{0}' contains a NUL byte", label)));
    const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    // Labels arrive as arbitrary bytes in C++; keeping the UTF-8 invariant needs this check too.
    if (auto problem = describe_utf8_error(text))
        return std::unexpected(DatError::invalid_namespace(fmt::format("namespace label is not valid UTF-8: {0}", *problem)));
    // The label is copied into a zero-filled array of max_len bytes, and the trailing zeros are
    // the padding that from_bytes expects and as_str stops at.
    Bytes bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    return ResourceNamespace(bytes);
}

// Takes exactly max_len bytes: a label followed only by zero bytes. Any nonzero byte after the
// first zero is rejected, and an array whose first byte is zero is rejected as empty.
DatResult<ResourceNamespace> ResourceNamespace::from_bytes(std::span<const std::uint8_t, max_len> bytes) {
    const auto first_zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto len = static_cast<std::size_t>(first_zero - bytes.begin());
    if (std::any_of(first_zero, bytes.end(), [](std::uint8_t b) { return b != 0; }))
        return std::unexpected(
            DatError::invalid_namespace("namespace bytes must be zero-padded without embedded trailing data"));
    if (len == 0) return std::unexpected(DatError::invalid_namespace(std::string(empty_label_text)));
    if (auto problem = describe_utf8_error(bytes.first(len)))
        return std::unexpected(DatError::invalid_namespace(fmt::format("namespace bytes are not valid UTF-8: {0}", *problem)));
    // The whole array, padding included, is kept, so equal labels hold identical bytes for
    // comparison and hashing.
    Bytes copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return ResourceNamespace(copy);
}

std::string_view ResourceNamespace::as_str() const {
    const auto first_zero = std::find(bytes_.begin(), bytes_.end(), std::uint8_t{0});
    const auto len = static_cast<std::size_t>(first_zero - bytes_.begin());
    // assert is compiled out under NDEBUG, so release builds return the prefix without this check.
    assert(!describe_utf8_error(std::span(bytes_).first(len)) && "validated resource namespace should remain valid UTF-8");
    return {reinterpret_cast<const char*>(bytes_.data()), len};
}

// Compares all max_len bytes, padding included. Since labels hold no NUL, a label sorts before any
// longer label it prefixes; for example "abc" pads with 0 where "abcd" has 'd', so "abc" is less.
std::strong_ordering ResourceNamespace::operator<=>(const ResourceNamespace& other) const {
    const int c = std::memcmp(bytes_.data(), other.bytes_.data(), max_len);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace quorvel

// Hashes the full padded array, matching the full-array comparison in operator<=>, so namespaces
// that compare equal hash equally.
std::size_t std::hash<quorvel::ResourceNamespace>::operator()(const quorvel::ResourceNamespace& ns) const noexcept {
    const auto& b = ns.bytes();
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
