// Checking the program's JSON output against the schemas under docs/json, for end-to-end tests.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

namespace quorvel::test {

/// Whether `json` (one document, or JSON Lines) is valid JSON that matches docs/json/`schema`
/// (for instance "list.schema.json"); the failure explains itself with the validator's messages.
testing::AssertionResult matches_schema(std::string_view schema, std::string_view json);

}  // namespace quorvel::test
