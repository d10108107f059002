// Runs validate_json.py, which parses with Python's JSON parser and validates with python3-jsonschema.
#include "json_schema.hpp"

#include <fstream>

#include "program_runner.hpp"
#include "quorvel/test_support/temp_dir.hpp"

namespace quorvel::test {

// Exit status 0 from the script means success; any other status becomes a failure naming the
// schema, followed by the script's stdout and stderr.
testing::AssertionResult matches_schema(std::string_view schema, std::string_view json) {
    TempDir dir;
    const auto file = dir.path() / "output.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script reads it, and binary mode writes the bytes unchanged.
    std::ofstream(file, std::ios::binary).write(json.data(), static_cast<std::streamsize>(json.size()));
    const std::filesystem::path source_dir = QUORVEL_SOURCE_DIR;
    const auto result = run_program("/usr/bin/python3", {(source_dir / "tests/e2e/validate_json.py").string(),
                                                          (source_dir / "docs/json" / schema).string(), file.string()});
    if (result.status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "does not match " << schema << ":\n" << result.out << result.err;
}

}  // namespace quorvel::test
