// The FUSE low-level operations over a mount tree, and the session that mounts and serves them.
#define FUSE_USE_VERSION 314
#include "commands/mount/fuse_folder.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include <fmt/format.h>
#include <fuse_lowlevel.h>
#include <unistd.h>

#include "commands/mount/file_cache.hpp"
#include "quorvel/dat/utils/quote_path.hpp"
#include "quorvel/dat/utils/write_all.hpp"

namespace quorvel {

namespace {

// Nothing shown changes while mounted, so the kernel may keep names and attributes as long as it likes.
constexpr double forever = 365.0 * 24 * 3600;
constexpr std::size_t cache_budget = std::size_t{64} << 20;

struct Served {
    const Source& source;
    const MountTree& tree;
    const FolderOptions& options;
    FileCache cache{cache_budget};
    /// The mounting user, asked once rather than for every node a listing carries.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    /// Whether the kernel takes ENOSYS from open and opendir as "no open needed" for good.
    bool kernel_skips_open = false;
    bool kernel_skips_opendir = false;
    std::mutex damaged_mutex{};
    /// Files whose reading failed: reported once, and failed at once after that.
    std::unordered_set<std::uint64_t> damaged{};
};

Served& served(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }

// The one rendering of a node as file attributes.
struct stat attributes(const Served& s, std::uint64_t inode, const MountNode& node) {
    struct stat st {};
    st.st_ino = inode;
    st.st_uid = s.uid;
    st.st_gid = s.gid;
    st.st_atim = s.options.input.st_atim;
    st.st_mtim = s.options.input.st_mtim;
    st.st_ctim = s.options.input.st_ctim;
    st.st_blksize = 4096;
    if (node.file) {
        st.st_mode = S_IFREG | 0444;
        st.st_nlink = 1;
        st.st_size = static_cast<off_t>(node.file->size);
        st.st_blocks = static_cast<blkcnt_t>((node.file->size + 511) / 512);
    } else {
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2 + node.subfolders;
    }
    return st;
}

fuse_entry_param entry_param(const Served& s, std::uint64_t inode) {
    fuse_entry_param entry{};
    entry.ino = inode;
    entry.attr = attributes(s, inode, *s.tree.node(inode));
    entry.attr_timeout = forever;
    entry.entry_timeout = forever;
    return entry;
}

// Every listing carries the attributes, so `ls -l` asks nothing more.
void init(void* userdata, fuse_conn_info* conn) {
    auto& s = *static_cast<Served*>(userdata);
    s.kernel_skips_open = (conn->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
    s.kernel_skips_opendir = (conn->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
    if (conn->capable & FUSE_CAP_READDIRPLUS) conn->want |= FUSE_CAP_READDIRPLUS;
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
}

// Answering the first open with ENOSYS spares every later open its round trip and its release, and
// the kernel then keeps a file's pages (and a folder's listing) from one open to the next. A kernel
// that cannot skip opens is told to keep them all the same.
void open(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    if (served(req).kernel_skips_open) {
        fuse_reply_err(req, ENOSYS);
        return;
    }
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
}

void opendir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    if (served(req).kernel_skips_opendir) {
        fuse_reply_err(req, ENOSYS);
        return;
    }
    fi->keep_cache = 1;
    fi->cache_readdir = 1;
    fuse_reply_open(req, fi);
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    const Served& s = served(req);
    const std::uint64_t inode = s.tree.lookup(parent, name);
    // A name that is not there never appears, so its absence is kept as long as the rest.
    fuse_entry_param entry{};
    if (inode != 0)
        entry = entry_param(s, inode);
    else
        entry.entry_timeout = forever;
    fuse_reply_entry(req, &entry);
}

void getattr(fuse_req_t req, fuse_ino_t inode, fuse_file_info*) {
    const Served& s = served(req);
    const MountNode* node = s.tree.node(inode);
    if (!node) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = attributes(s, inode, *node);
    fuse_reply_attr(req, &st, forever);
}

// Position 0 is ".", 1 "..", and 2 + k the folder's k-th node; an entry's offset is the next position.
void list(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, bool plus) {
    const Served& s = served(req);
    const MountNode* folder = s.tree.node(inode);
    if (!folder || folder->file) {
        fuse_reply_err(req, folder ? ENOTDIR : ENOENT);
        return;
    }
    std::vector<char> buffer(size);
    std::size_t used = 0;
    for (std::size_t position = static_cast<std::size_t>(offset); position < folder->children.size() + 2; ++position) {
        const std::uint64_t child = position == 0 ? inode : position == 1 ? folder->parent : folder->children[position - 2];
        const char* name = position == 0 ? "." : position == 1 ? ".." : s.tree.node(child)->name.c_str();
        const auto next = static_cast<off_t>(position + 1);
        std::size_t length = 0;
        if (plus) {
            const fuse_entry_param entry = entry_param(s, child);
            length = fuse_add_direntry_plus(req, buffer.data() + used, size - used, name, &entry, next);
        } else {
            struct stat st {};
            st.st_ino = child;
            st.st_mode = s.tree.node(child)->file ? S_IFREG : S_IFDIR;
            length = fuse_add_direntry(req, buffer.data() + used, size - used, name, &st, next);
        }
        if (length > size - used) break;
        used += length;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void readdir(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*) {
    list(req, inode, size, offset, false);
}

void readdirplus(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*) {
    list(req, inode, size, offset, true);
}

// The file's bytes, read on first use and kept when `keep`; null when they cannot be read, which is
// reported once (in the foreground, on standard error, naming the file) and remembered.
FileCache::Bytes file_bytes(Served& s, std::uint64_t inode, const MountFile& file, bool keep) {
    if (auto kept = s.cache.find(inode)) return kept;
    {
        const std::lock_guard lock(s.damaged_mutex);
        if (s.damaged.contains(inode)) return nullptr;
    }
    auto bytes = read_mount_file(s.source, file);
    if (!bytes) {
        bool first = false;
        {
            const std::lock_guard lock(s.damaged_mutex);
            first = s.damaged.insert(inode).second;
        }
        if (first && s.options.foreground)
            (void)write_all(STDERR_FILENO, fmt::format("Cannot read {}: {}\n", quote_path(s.tree.path_of(inode)), bytes.error()));
        return nullptr;
    }
    auto read = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    if (keep) s.cache.insert(inode, read);
    return read;
}

void read(fuse_req_t req, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*) {
    Served& s = served(req);
    const MountNode* node = s.tree.node(inode);
    if (!node || !node->file) {
        fuse_reply_err(req, node ? EISDIR : ENOENT);
        return;
    }
    // A file read whole by its first request is not kept: the kernel keeps its pages, so keeping it
    // here too would only push out the files read in parts. This spares most small files the cache.
    const bool whole = offset == 0 && size >= node->file->size;
    const auto bytes = file_bytes(s, inode, *node->file, !whole);
    if (!bytes) {
        fuse_reply_err(req, EIO);
        return;
    }
    const auto begin = std::min(static_cast<std::size_t>(offset), bytes->size());
    fuse_reply_buf(req, reinterpret_cast<const char*>(bytes->data()) + begin, std::min(size, bytes->size() - begin));
}

// The mount is read-only, so the kernel refuses changes itself; these answer the same should it be
// remounted read-write.
template <class... Arguments>
void refuse(fuse_req_t req, Arguments...) {
    fuse_reply_err(req, EROFS);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.init = init;
    ops.lookup = lookup;
    ops.getattr = getattr;
    ops.open = open;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.readdirplus = readdirplus;
    ops.read = read;
    ops.setattr = refuse;
    ops.mknod = refuse;
    ops.mkdir = refuse;
    ops.unlink = refuse;
    ops.rmdir = refuse;
    ops.symlink = refuse;
    ops.rename = refuse;
    ops.link = refuse;
    ops.write = refuse;
    ops.setxattr = refuse;
    ops.removexattr = refuse;
    ops.create = refuse;
    ops.fallocate = refuse;
    return ops;
}

// libfuse reports through one process-wide function. What it says until the folder is mounted joins
// the error report; later messages go to standard error.
std::mutex log_mutex;
std::string fuse_messages;
std::atomic<bool> mounting{true};

void log_message(fuse_log_level, const char* format, va_list arguments) {
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, arguments);
    if (n <= 0) return;
    const std::string_view message(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
    if (!mounting) {
        (void)write_all(STDERR_FILENO, message);
        return;
    }
    const std::lock_guard lock(log_mutex);
    fuse_messages.append(message);
}

// "fuse: ..." lines libfuse logged, as the causes of `error`.
Error with_fuse_messages(std::string message) {
    const std::lock_guard lock(log_mutex);
    std::string said = std::exchange(fuse_messages, {});
    while (!said.empty() && said.back() == '\n') said.pop_back();
    Error error(std::move(message));
    return said.empty() ? error : Error(said).context(error.messages().front());
}

// libfuse installs its handlers only over the default action, so the program's own (which remove
// half-written files) give way; a signal the process was started ignoring stays ignored.
void restore_default_actions() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) std::signal(signal, SIG_DFL);
    }
}

struct SessionDeleter {
    void operator()(fuse_session* session) const { fuse_session_destroy(session); }
};

}  // namespace

Result<> serve_folder(const Source& source, const MountTree& tree, const std::filesystem::path& mountpoint,
                      const FolderOptions& options) {
    Served served{.source = source, .tree = tree, .options = options};
    const fuse_lowlevel_ops ops = operations();
    fuse_set_log_func(log_message);
    std::string program = "quorvel-tools";
    std::string dash_o = "-o";
    std::string mount_options = "ro,fsname=quorvel-tools,subtype=quorvel-tools";
    char* argv[] = {program.data(), dash_o.data(), mount_options.data()};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    std::unique_ptr<fuse_session, SessionDeleter> session(fuse_session_new(&args, &ops, sizeof ops, &served));
    // Parsing may copy the arguments; the session keeps copies of what it needs.
    fuse_opt_free_args(&args);
    if (!session) return std::unexpected(with_fuse_messages("Failed to start a FUSE session"));
    if (fuse_session_mount(session.get(), mountpoint.c_str()) != 0)
        return std::unexpected(with_fuse_messages(fmt::format("Failed to mount at {}", quote_path(mountpoint))));
    if (!options.foreground && fuse_daemonize(0) != 0) {
        fuse_session_unmount(session.get());
        return std::unexpected(with_fuse_messages("Failed to go on in the background"));
    }
    restore_default_actions();
    if (fuse_set_signal_handlers(session.get()) != 0) {
        fuse_session_unmount(session.get());
        return std::unexpected(with_fuse_messages("Failed to set the signal handlers"));
    }
    mounting = false;
    fuse_loop_config* config = fuse_loop_cfg_create();
    const int served_status = fuse_session_loop_mt(session.get(), config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(session.get());
    fuse_session_unmount(session.get());
    // A positive status is the signal that ended the loop: a normal end.
    if (served_status < 0)
        return std::unexpected(Error(fmt::format("Serving {} failed: {}", quote_path(mountpoint), std::strerror(-served_status))));
    return {};
}

}  // namespace quorvel
