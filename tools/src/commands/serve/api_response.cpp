// Responses of the HTTP interface, and the status that a failed lookup gives.
#include "commands/serve/api_response.hpp"

#include "quorvel/tools/json_writer.hpp"

namespace quorvel {

ApiResponse ApiResponse::json(std::string body, std::string content_type) {
    return ApiResponse{.status = 200, .content_type = std::move(content_type), .body = std::move(body), .headers = {}};
}

ApiResponse ApiResponse::error(int status, const Error& error) {
    std::string text = format_error_report(error);
    if (text.starts_with("Error: ")) text.erase(0, 7);
    while (text.ends_with('\n')) text.pop_back();
    std::string body;
    JsonWriter w(body);
    w.begin_object();
    w.key("error");
    w.text(text);
    w.end_object();
    // Every text in a report is UTF-8 already (paths and labels are quoted); should one not be, the
    // status still tells what happened.
    if (!w.finish()) body = R"({"error":null})";
    body += '\n';
    return ApiResponse{.status = status, .content_type = "application/json", .body = std::move(body), .headers = {}};
}

int lookup_status(const DatError& error) {
    switch (error.kind()) {
        case DatErrorKind::NotFound: return 404;
        case DatErrorKind::InvalidNamespace:
        case DatErrorKind::Other: return 400;
        default: return 422;
    }
}

}  // namespace quorvel
