// Temporary-file-and-rename writing over POSIX file descriptors.
#include "quorvel/dat/utils/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "quorvel/dat/utils/write_all.hpp"
#include "in_flight.hpp"

namespace quorvel {

namespace {

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::unexpected<IoError> os_error(int code) { return std::unexpected(IoError::from_errno(code)); }

/// ".qv-" and eight letters or digits that another process, or another writer in this one, will not
/// pick: short, so that a target name of the longest legal length still has room beside it.
std::string temporary_name() {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t x = now ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                      (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL);
    // A bit mixer, so that neighbouring counters and times give unrelated names.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    constexpr std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".qv-";
    for (int i = 0; i < 8; ++i, x /= alphabet.size()) name += alphabet[x % alphabet.size()];
    return name;
}

/// Makes a rename in `directory` durable. A directory this process cannot open cannot be synced, and
/// some file systems cannot sync directories (EINVAL); the rename stands either way.
std::expected<void, IoError> sync_directory(const std::filesystem::path& directory) {
    const int fd = open_retrying(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return {};
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0 && error != EINVAL) return os_error(error);
    return {};
}

}  // namespace

std::expected<AtomicFile, IoError> AtomicFile::create_in_flight(std::filesystem::path target,
                                                                std::filesystem::path working, Kind kind) {
    in_flight::HoldSignals hold;
    const int fd = open_retrying(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno);
    auto slot = in_flight::add(working.c_str());
    if (!slot) {
        ::unlink(working.c_str());
        ::close(fd);
        return std::unexpected(slot.error());
    }
    return AtomicFile(fd, std::move(target), std::move(working), kind, *slot);
}

std::expected<AtomicFile, IoError> AtomicFile::create(const std::filesystem::path& target) {
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Devices and FIFOs cannot be renamed over; a directory fails here with EISDIR.
        const int fd = open_retrying(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
        if (fd < 0) return os_error(errno);
        return AtomicFile(fd, target, target, Kind::Direct, -1);
    }
    // A replaced file keeps its permission bits; a new one keeps those `open` gives it.
    const mode_t kept_mode = st.st_mode & 0777;

    // Replacing a symbolic link would cut it; replace the file it points to instead.
    std::filesystem::path final_target = target;
    struct stat lst {};
    if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        std::error_code ec;
        auto resolved = std::filesystem::canonical(target, ec);
        if (!ec) final_target = std::move(resolved);
    }
    std::filesystem::path directory = final_target.parent_path();
    if (directory.empty()) directory = ".";

    constexpr unsigned max_attempts = 100;
    for (unsigned attempt = 0; attempt < max_attempts; ++attempt) {
        auto file = create_in_flight(final_target, directory / temporary_name(), Kind::Replace);
        if (!file && file.error() == IoError::from_errno(EEXIST)) continue;
        if (file && exists && ::fchmod(file->fd_, kept_mode) != 0) return os_error(errno);
        return file;
    }
    return os_error(EEXIST);
}

std::expected<AtomicFile, IoError> AtomicFile::create_new(const std::filesystem::path& target) {
    return create_in_flight(target, target, Kind::New);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      working_(std::move(other.working_)),
      kind_(other.kind_),
      slot_(std::exchange(other.slot_, -1)),
      position_(other.position_),
      written_back_(other.written_back_) {
    other.working_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        target_ = std::move(other.target_);
        working_ = std::move(other.working_);
        other.working_.clear();
        kind_ = other.kind_;
        slot_ = std::exchange(other.slot_, -1);
        position_ = other.position_;
        written_back_ = other.written_back_;
    }
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (slot_ >= 0) {
        in_flight::HoldSignals hold;
        ::unlink(working_.c_str());
        in_flight::remove(std::exchange(slot_, -1));
    }
    working_.clear();
}

std::expected<void, IoError> AtomicFile::write(std::span<const std::uint8_t> data) {
    if (auto written = write_all(fd_, data); !written) return written;
    position_ += data.size();
    start_writeback();
    return {};
}

void AtomicFile::start_writeback() noexcept {
    // The commit's sync would otherwise write the whole file back at the end, with nothing left to
    // overlap it; started in steps as the file grows, most of it is on the device by then. Only a hint:
    // a failure here shows again at the sync.
    constexpr std::uint64_t step = std::uint64_t{8} << 20;
    if (kind_ != Kind::Replace || position_ < written_back_ + step) return;
    ::sync_file_range(fd_, static_cast<off_t>(written_back_), static_cast<off_t>(position_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = position_;
}

std::expected<void, IoError> AtomicFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return os_error(EINVAL);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return os_error(errno);
    position_ = offset;
    return {};
}

std::expected<void, IoError> AtomicFile::commit() && {
    auto fail = [this](int error) {
        discard();
        return os_error(error);
    };
    const int fd = std::exchange(fd_, -1);
    if (kind_ == Kind::Replace && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    // After an interrupted close the descriptor is gone on Linux; only a real error counts.
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    if (kind_ == Kind::Direct) return {};
    {
        in_flight::HoldSignals hold;
        if (kind_ == Kind::Replace && ::rename(working_.c_str(), target_.c_str()) != 0) return fail(errno);
        in_flight::remove(std::exchange(slot_, -1));
        working_.clear();
    }
    if (kind_ == Kind::Replace) return sync_directory(target_.parent_path());
    return {};
}

std::expected<void, IoError> sync_file_system(const std::filesystem::path& path) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return os_error(errno);
    const int synced = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0) return os_error(error);
    return {};
}

}  // namespace quorvel
