// Building the mounted folder tree from an input's entries, and reading one file of it.
#include "commands/mount/mount_tree.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quorvel/dat/entry_file_name.hpp"
#include "quorvel/dat/utils/quote_path.hpp"

namespace quorvel {

namespace {

// Only the first message of the Error is kept. That text is what a failing read reports, and what
// foreground names on standard error.
std::string problem_of(const DatError& error) { return Error(error).messages().front(); }

// The name unpack gives the entry and the exact length of what it writes, from the entry's first bytes
// and its decoded length; an entry whose first bytes cannot be read keeps its raw name.
MountFile describe(const Source& source, const SourceEntry& entry, bool convert) {
    // Every early return leaves size at 0 with problem set, so read_mount_file fails the file
    // without reading it, while the file still appears in the folder.
    MountFile file{.entry = entry};
    if (convert) {
        // First bytes are read only with convert. A failure here leaves native empty, so
        // entry_file_name gives the raw name.
        auto format = read_native_format(source, entry);
        if (!format) {
            file.problem = problem_of(format.error());
            return file;
        }
        file.native = *format;
    }
    auto decoded = source.decoded_size(entry);
    if (!decoded) {
        file.problem = problem_of(decoded.error());
        return file;
    }
    // Without a native form, the file is exactly the decoded entry: one that decodes to 4096 bytes
    // shows as 4096 bytes.
    if (!file.native) {
        file.size = *decoded;
        return file;
    }
    // The native length comes from the format, the id and the decoded length alone, so the entry
    // is not read whole. A failure keeps the native name but records the problem.
    auto size = native_size(*file.native, entry.id, *decoded);
    if (size)
        file.size = *size;
    else
        file.problem = std::move(size.error().message);
    return file;
}

// The folder names of a label: "eor/portal" gives "eor" and "portal"; empty parts are skipped.
Result<std::vector<std::string_view>> folder_path(std::string_view label) {
    std::vector<std::string_view> parts;
    // The <= makes the text after the last slash, or a label with no slash at all, count as a
    // part.
    for (std::size_t begin = 0; begin <= label.size();) {
        const std::size_t end = std::min(label.find('/', begin), label.size());
        const std::string_view part = label.substr(begin, end - begin);
        // These would name the current folder or its parent rather than a new folder, so the label
        // is refused rather than silently mapped.
        if (part == "." || part == "..")
            return std::unexpected(Error(fmt::format("Namespace {} cannot be a folder: it has a \"{}\" part",
                                                     quote_text(label), part)));
        if (!part.empty()) parts.push_back(part);
        begin = end + 1;
    }
    // Labels such as "" or "/" leave no parts, and the entries would have no folder of their own.
    if (parts.empty())
        return std::unexpected(
            Error(fmt::format("Namespace {} cannot be a folder: it names none", quote_text(label))));
    return parts;
}

}  // namespace

// Nodes are appended while walking, so children stay unsorted until the final pass. Lookup's
// binary search relies on that pass. The duplicate check runs over every folder after all
// namespaces are walked, so clashes across namespaces that share a folder are caught too.
Result<MountTree> MountTree::build(const Source& source, std::span<const MountedNamespace> namespaces, bool convert) {
    MountTree tree;
    // The root is added first so it becomes inode 1. Its parent is itself, which add uses to skip
    // linking it under anything.
    tree.add(MountNode{.parent = root});
    for (const auto& mounted : namespaces) {
        // Entries go to the top folder unless this namespace gets a folder of its own.
        std::uint64_t folder = root;
        if (mounted.own_folder && mounted.namespace_) {
            auto parts = folder_path(mounted.namespace_->as_str());
            if (!parts) return std::unexpected(std::move(parts.error()));
            // folder() reuses a folder already made, so "eor/portal" and "eor/cell" share one
            // "eor".
            for (const auto part : *parts) folder = tree.folder(folder, part);
        }
        // Offset order keeps the reads of first bytes and size prefixes moving front to back.
        auto walked = source.for_each_entry(
            [&](const SourceEntry& entry) -> DatResult<void> {
                // A file whose name or size could not be worked out is still added with its
                // problem. Only a failing walk stops the build.
                MountFile file = describe(source, entry, convert);
                std::string name = entry_file_name(entry, file.native);
                tree.add(MountNode{.name = std::move(name), .parent = folder, .file = std::move(file)});
                return {};
            },
            {.namespace_ = mounted.namespace_, .order = EntryOrder::Offset});
        if (!walked) return std::unexpected(Error(walked.error()));
    }
    // After sorting by name, equal names sit next to each other, so adjacent_find finds the first
    // pair. File nodes have no children and pass straight through.
    for (auto& node : tree.nodes_) {
        std::ranges::sort(node.children, {}, [&](std::uint64_t child) -> const std::string& { return tree.nodes_[child - 1].name; });
        const auto twice = std::ranges::adjacent_find(node.children, {}, [&](std::uint64_t child) -> const std::string& {
            return tree.nodes_[child - 1].name;
        });
        if (twice == node.children.end()) continue;
        // The clash is the first of the two nodes with equal names; it names the error.
        const MountNode& clash = tree.nodes_[*twice - 1];
        // Two entries of one namespace with one name are reported by namespace and id. Any other
        // clash is reported by the path both would take.
        if (clash.file && clash.file->entry.namespace_)
            return std::unexpected(Error(
                DatError::duplicate_namespaced_id(std::string(clash.file->entry.namespace_->as_str()), clash.file->entry.id)));
        return std::unexpected(Error(fmt::format("Two files would be named {}", quote_path(tree.path_of(*twice)))));
    }
    return tree;
}

// Inodes are 1-based positions in nodes_, so the new node's number is the new size. Its parent
// must already be added, since its position is indexed directly.
std::uint64_t MountTree::add(MountNode node) {
    nodes_.push_back(std::move(node));
    const std::uint64_t inode = nodes_.size();
    if (inode != root) nodes_[nodes_.back().parent - 1].children.push_back(inode);
    return inode;
}

// During build the children are not yet sorted, so this is a linear scan. It matches only folders,
// so a file with the same name never stands in for a folder.
std::uint64_t MountTree::folder(std::uint64_t parent, std::string_view name) {
    for (const auto child : nodes_[parent - 1].children)
        if (!nodes_[child - 1].file && nodes_[child - 1].name == name) return child;
    // subfolders counts only the folders made here, under this parent.
    ++nodes_[parent - 1].subfolders;
    return add(MountNode{.name = std::string(name), .parent = parent});
}

// Returns 0 both for an unknown parent and for a missing name, so callers need only one check.
std::uint64_t MountTree::lookup(std::uint64_t parent, std::string_view name) const {
    const MountNode* folder = node(parent);
    if (!folder) return 0;
    const auto found = std::ranges::lower_bound(folder->children, name, {},
                                                [&](std::uint64_t child) -> std::string_view { return nodes_[child - 1].name; });
    // lower_bound gives the first name not less than the one sought, so equality must still be
    // checked.
    return found != folder->children.end() && nodes_[*found - 1].name == name ? *found : 0;
}

// The path is built by climbing parents and putting each name in front. For a file 06000001.6 in
// portal under eor, it grows as "06000001.6", then "portal/06000001.6", then
// "eor/portal/06000001.6". The root gives "".
std::string MountTree::path_of(std::uint64_t inode) const {
    std::string path;
    for (; inode != root; inode = nodes_[inode - 1].parent)
        path.insert(0, path.empty() ? nodes_[inode - 1].name : nodes_[inode - 1].name + '/');
    return path;
}

std::expected<std::vector<std::uint8_t>, std::string> read_mount_file(const Source& source, const MountFile& file) {
    // A problem found while building the tree fails the file before any bytes are read.
    if (!file.problem.empty()) return std::unexpected(file.problem);
    auto data = source.read(file.entry);
    if (!data) return std::unexpected(problem_of(data.error()));
    // Conversion runs only for files that build gave a native format.
    if (file.native) {
        auto converted = native_file(file.entry.type, file.entry.id, *data);
        if (!converted) return std::unexpected(std::move(converted.error().message));
        // The first bytes decided the format, so the whole entry converts to it.
        if (*converted) data = std::move((*converted)->bytes);
    }
    // The size was fixed when the tree was built and already shown to readers, so any other length
    // fails the read. For example, a recorded 4096 against 4000 bytes read gives an error.
    if (data->size() != file.size)
        return std::unexpected(
            fmt::format("its bytes come to {} where its recorded size makes {}", data->size(), file.size));
    return std::move(*data);
}

}  // namespace quorvel
