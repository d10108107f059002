// Messages, causes and diagnostic forms of DatError.
#include "quorvel/dat/error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace quorvel {

// Os text comes from strerror of the stored code. UnexpectedEof reuses the record reader's
// end-of-data text, so a short read reads the same from either layer. The trailing empty return
// covers a kind outside the enumerators.
std::string IoError::message() const {
    switch (kind) {
        case Kind::Os: return std::strerror(code);
        case Kind::UnexpectedEof: return std::string(RecordError::end_of_data_text);
    }
    return {};
}

// io and path_error fill io_ themselves rather than going through a constructor, because they
// carry an IoError instead of a number or a text.
DatError DatError::io(IoError error) {
    DatError e(DatErrorKind::Io);
    e.io_ = error;
    return e;
}

// Keeps the whole RecordError, so both message and cause can give its text.
DatError DatError::bin_read(RecordError error) {
    DatError e(DatErrorKind::BinRead);
    e.record_ = std::move(error);
    return e;
}

// Kinds built from a file id keep it in number_. message prints it as eight hex digits while debug
// prints it in decimal: id 31 shows as "0000001F" in one and "NotFound(31)" in the other.
DatError DatError::not_found(std::uint32_t file_id) {
    return DatError(DatErrorKind::NotFound, file_id);
}

DatError DatError::duplicate_id(std::uint32_t file_id) {
    return DatError(DatErrorKind::DuplicateId, file_id);
}

// The one kind that keeps both text_ and number_, giving messages such as "Duplicate namespaced
// file <label>:0000001F detected".
DatError DatError::duplicate_namespaced_id(std::string namespace_label, std::uint32_t file_id) {
    return DatError(DatErrorKind::DuplicateNamespacedId, std::move(namespace_label), file_id);
}

DatError DatError::invalid_magic(std::string format) {
    return DatError(DatErrorKind::InvalidMagic, std::move(format));
}

// Unlike the file-id kinds, the version is printed in decimal in message as well as in debug.
DatError DatError::unsupported_version(std::uint32_t version) {
    return DatError(DatErrorKind::UnsupportedVersion, version);
}

DatError DatError::invalid_namespace(std::string reason) {
    return DatError(DatErrorKind::InvalidNamespace, std::move(reason));
}

DatError DatError::corruption(std::string detail) {
    return DatError(DatErrorKind::Corruption, std::move(detail));
}

DatError DatError::decompression_failed(std::uint32_t file_id) {
    return DatError(DatErrorKind::DecompressionFailed, file_id);
}

// Keeps both the path and the IoError. message joins them into one line, while cause returns only
// the IoError text.
DatError DatError::path_error(std::filesystem::path path, IoError source) {
    DatError e(DatErrorKind::PathError);
    e.path_ = std::move(path);
    e.io_ = source;
    return e;
}

DatError DatError::other(std::string detail) {
    return DatError(DatErrorKind::Other, std::move(detail));
}

// Reads io_ only for Io and PathError and record_ only for BinRead, which are the kinds whose
// factories fill those members. Every other kind uses text_ or number_.
std::string DatError::message() const {
    switch (kind_) {
        case DatErrorKind::Io: return fmt::format("IO error: {}", io_->message());
        case DatErrorKind::BinRead: return fmt::format("Binary read error: {}", record_->text());
        case DatErrorKind::NotFound: return fmt::format("File ID {:08X} not found in provider", number_);
        case DatErrorKind::DuplicateId: return fmt::format("Duplicate File ID {:08X} detected", number_);
        case DatErrorKind::DuplicateNamespacedId:
            return fmt::format("Duplicate namespaced file {}:{:08X} detected", text_, number_);
        case DatErrorKind::InvalidMagic: return fmt::format("Invalid magic for format: {}", text_);
        case DatErrorKind::UnsupportedVersion: return fmt::format("Unsupported version: {}", number_);
        case DatErrorKind::InvalidNamespace: return fmt::format("Invalid namespace: {}", text_);
        case DatErrorKind::Corruption: return fmt::format("Corruption detected: {}", text_);
        case DatErrorKind::DecompressionFailed: return fmt::format("Failed to recover compressed file {:08X}", number_);
        case DatErrorKind::PathError:
            return fmt::format("Failed to open file at {}: {}", path_.string(), io_->message());
        case DatErrorKind::Other: return fmt::format("Other error: {}", text_);
    }
    return {};
}

// Only the three kinds that wrap another error have a cause. Error's constructor pushes it as a
// second message, so an Io error yields "IO error: <text>" followed by "<text>".
std::optional<std::string> DatError::cause() const {
    switch (kind_) {
        case DatErrorKind::Io:
        case DatErrorKind::PathError: return io_->message();
        case DatErrorKind::BinRead: return record_->text();
        case DatErrorKind::NotFound:
        case DatErrorKind::DuplicateId:
        case DatErrorKind::DuplicateNamespacedId:
        case DatErrorKind::InvalidMagic:
        case DatErrorKind::UnsupportedVersion:
        case DatErrorKind::InvalidNamespace:
        case DatErrorKind::Corruption:
        case DatErrorKind::DecompressionFailed:
        case DatErrorKind::Other: return std::nullopt;
    }
    return std::nullopt;
}

// Uses fmt's {:?} so texts come out quoted and escaped, and prints numbers in decimal. The doubled
// braces emit literal braces around the named fields.
std::string DatError::debug() const {
    switch (kind_) {
        case DatErrorKind::Io: return fmt::format("Io({:?})", io_->message());
        case DatErrorKind::BinRead: return fmt::format("BinRead({:?})", record_->text());
        case DatErrorKind::NotFound: return fmt::format("NotFound({})", number_);
        case DatErrorKind::DuplicateId: return fmt::format("DuplicateId({})", number_);
        case DatErrorKind::DuplicateNamespacedId:
            return fmt::format("DuplicateNamespacedId {{ namespace: {:?}, file_id: {} }}", text_, number_);
        case DatErrorKind::InvalidMagic: return fmt::format("InvalidMagic({:?})", text_);
        case DatErrorKind::UnsupportedVersion: return fmt::format("UnsupportedVersion({})", number_);
        case DatErrorKind::InvalidNamespace: return fmt::format("InvalidNamespace({:?})", text_);
        case DatErrorKind::Corruption: return fmt::format("Corruption({:?})", text_);
        case DatErrorKind::DecompressionFailed: return fmt::format("DecompressionFailed({})", number_);
        case DatErrorKind::PathError:
            return fmt::format("PathError {{ path: {:?}, source: {:?} }}", path_.string(), io_->message());
        case DatErrorKind::Other: return fmt::format("Other({:?})", text_);
    }
    return {};
}

}  // namespace quorvel
