// Tests of splitting a path's final component and replacing its extension.
#include "quorvel/dat/utils/path_parts.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Only the last component counts, after trailing separators and "." components are dropped. A
// leading dot belongs to the stem, so ".gitkeep" has no extension while ".cell.qva" does. "name."
// yields an empty extension, which differs from nullopt. Inputs with no file name ("", "/", ".",
// "..", "a/..") yield empty parts.
TEST(SplitFileName, StemAndExtensionOfTheFinalComponent) {
    const struct {
        const char* path;
        FileNameParts parts;
    } cases[] = {
        {"portal.dat", {"portal", "dat"}},
        {"dir.v2/portal.DAT", {"portal", "DAT"}},
        {"archive.cell.qva", {"archive.cell", "qva"}},
        {"out", {"out", std::nullopt}},
        {"dir.qva/out", {"out", std::nullopt}},
        {".gitkeep", {".gitkeep", std::nullopt}},
        {".cell.qva", {".cell", "qva"}},
        {"name.", {"name", ""}},
        {"..qva", {".", "qva"}},
        {"cell.qva/", {"cell", "qva"}},
        {"a/cell.qva//./", {"cell", "qva"}},
        {"/abs/x.bak", {"x", "bak"}},
        {"", {}},
        {"/", {}},
        {".", {}},
        {"./", {}},
        {"..", {}},
        {"a/..", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_file_name(c.path), c.parts) << c.path;
}

// Only the text after the last dot of the final component is replaced, so "/abs/x.y.z" keeps
// "x.y". A trailing separator or "." is dropped first ("dir/" becomes "dir.qva"). Paths without a
// file name give nullopt.
TEST(WithExtension, ReplacesOrAppendsOnTheFinalComponent) {
    const struct {
        const char* path;
        std::optional<std::filesystem::path> result;
    } cases[] = {
        {"portal.bak", "portal.qva"},
        {"portal", "portal.qva"},
        {"portal.", "portal.qva"},
        {"dir.v2/portal", "dir.v2/portal.qva"},
        {"/abs/x.y.z", "/abs/x.y.qva"},
        {".hidden", ".hidden.qva"},
        {"dir/", "dir.qva"},
        {"dir/x.txt/.", "dir/x.qva"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(with_extension(c.path, "qva"), c.result) << c.path;
}

}  // namespace
}  // namespace quorvel
