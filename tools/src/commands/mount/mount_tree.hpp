// The folder tree a mount shows: a node per folder and per entry file, with names and exact sizes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/dat/native_form.hpp"
#include "quorvel/dat/source.hpp"
#include "quorvel/tools/error.hpp"

namespace quorvel {

/// An entry shown as a file: its raw bytes, or its native file.
struct MountFile {
    SourceEntry entry{};
    std::optional<NativeFormat> native{};
    /// The exact length of the file's bytes.
    std::uint64_t size = 0;
    /// Why the file cannot be read, found while its name and size were worked out; empty when none was.
    std::string problem{};
};

struct MountNode {
    std::string name{};
    /// The folder holding the node; the root holds itself.
    std::uint64_t parent = 0;
    /// A folder's nodes, ordered by name.
    std::vector<std::uint64_t> children{};
    /// None for a folder.
    std::optional<MountFile> file{};
    std::uint32_t subfolders = 0;
};

/// Where the entries of one walk go: the namespace walked (none for a DAT file, which ignores it) and
/// whether they go into the folder its label names rather than the top.
struct MountedNamespace {
    std::optional<ResourceNamespace> namespace_;
    bool own_folder = false;
};

/// Nodes are numbered from 1, the root, as FUSE numbers inodes.
class MountTree {
public:
    static constexpr std::uint64_t root = 1;

    /// The tree of the entries of `namespaces`, each file named as unpack names it (with `convert`, by
    /// the first bytes of a texture or sound) and sized without reading whole entries. A file whose first
    /// bytes or size cannot be read gets its raw name and its problem. Fails when a walk fails, when a
    /// label cannot be a folder path ("." or ".." parts, or nothing but "/"), or when two nodes of one
    /// folder would have one name (an archive index can hold an id twice).
    static Result<MountTree> build(const Source& source, std::span<const MountedNamespace> namespaces, bool convert);

    /// The node numbered `inode`; none when there is no such node.
    const MountNode* node(std::uint64_t inode) const {
        return inode >= 1 && inode <= nodes_.size() ? &nodes_[inode - 1] : nullptr;
    }
    /// The node named `name` in folder `parent`; 0 for none.
    std::uint64_t lookup(std::uint64_t parent, std::string_view name) const;
    /// The path of a node below the root, "eor/portal/06000001.6".
    std::string path_of(std::uint64_t inode) const;

private:
    MountTree() = default;
    /// The folder `name` in `parent`, made when missing.
    std::uint64_t folder(std::uint64_t parent, std::string_view name);
    std::uint64_t add(MountNode node);

    std::vector<MountNode> nodes_;
};

/// The bytes of `file`: the entry's decompressed bytes or its native file. Fails with the problem
/// text when the entry cannot be read or converted, or gives other than `file.size` bytes (a damaged
/// entry whose recorded size is not what its stored bytes hold).
std::expected<std::vector<std::uint8_t>, std::string> read_mount_file(const Source& source, const MountFile& file);

}  // namespace quorvel
