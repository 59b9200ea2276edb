// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Stream.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/Errors.h"
#include "platform/TempFileCleanup.h"

std::int64_t TStream::Size() {
  // The size is found by moving to the end and back, so the stream must be able to seek.
  const std::int64_t here = Seek(0, soCurrent);
  const std::int64_t end = Seek(0, soEnd);
  Seek(here, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A short read counts as a failure here, unlike in Read. A count of 0 returns without calling
  // Read.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) RaiseWriteError();
}

void TStream::RaiseWriteError() { throw EWriteError(SWriteError); }

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 means the whole source from its start; any other count is taken from the source's
  // current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The copy goes through at most 64 KB at a time: 100000 bytes move as 65536 and then 34464.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
  std::int64_t left = count;
  while (left > 0) {
    const std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

namespace {

std::int64_t NewPosition(std::int64_t position, std::int64_t size, std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
  // Only positions before the start are refused. With size 10, offset -10 from the end gives 0 and
  // -11 raises, while +5 gives 15, past the end.
  if (offset < 0 ? base < -offset : false) throw EStreamError("Invalid stream position");
  return base + offset;
}

}  // namespace

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t end = position_ + count;
  // Writing past the end grows the stream first: at size 10 and position 15, 5 bytes make the size
  // 20, and bytes 10 to 14 read as zeros.
  if (end > Size()) Resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  position_ = NewPosition(position_, Size(), offset, origin);
  return position_;
}

void TMemoryStream::Resize(std::size_t size) {
  const std::size_t old = data_.size();
  data_.resize(size);
  if (size > old) std::memset(data_.data() + old, 0, size - old);
}

void TMemoryStream::SetSize(std::int64_t size) {
  Resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  // A position beyond the new end is pulled back to it; a negative size was taken as 0.
  position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // The source is rewound, so its whole content is loaded wherever it stood.
  source.SetPosition(0);
  const std::int64_t size = source.Size();
  SetSize(size);
  position_ = 0;
  if (size != 0) source.ReadBuffer(data_.data(), size);
}

void TMemoryStream::SaveToStream(TStream& dest) {
  if (!data_.empty()) dest.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  WriteFileSafely(fileName, [&](TStream& s) { SaveToStream(s); });
}

std::vector<std::uint8_t> TMemoryStream::Release() {
  position_ = 0;
  std::vector<std::uint8_t> bytes(data_.begin(), data_.end());
  data_ = TMemoryBlock();
  return bytes;
}

std::int64_t TBytesStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TBytesStream::Write(const void*, std::int64_t) { throw EWriteError(SWriteError); }

std::int64_t TBytesStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  position_ = NewPosition(position_, Size(), offset, origin);
  return position_;
}

void TBytesStream::SetSize(std::int64_t) { throw EWriteError(SWriteError); }

namespace {

bool IsRegularFile(int fd) {
  struct stat st {};
  // A failed fstat counts as not regular, so Close then skips the fsync.
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads file to its end into bytes, or returns false as soon as it has given more than limit bytes (limit + 1 of
// them read). The bytes come in blocks of BlockBytes, each its own mapping (glibc maps every block of 32 MiB and
// more, and unmaps it when freed): more than one are joined into one block of the exact size, each freed as it is
// copied, so the peak is the content and one block rather than twice the content. Pages of a block that nothing was
// written to are never touched, so a short input costs what it holds.
bool ReadToEnd(std::FILE* file, std::size_t limit, TMemoryBlock& bytes) {
  constexpr std::size_t BlockBytes = std::size_t(64) << 20;
  std::vector<TMemoryBlock> blocks;
  std::size_t used = 0;  // in all blocks
  std::size_t last = 0;  // in the last block
  for (;;) {
    if (blocks.empty() || last == BlockBytes) {
      blocks.emplace_back(BlockBytes);
      last = 0;
    }
    const std::size_t want = std::min(BlockBytes - last, limit + 1 - used);
    const std::size_t got = std::fread(blocks.back().data() + last, 1, want, file);
    used += got;
    last += got;
    if (used > limit) return false;
    if (got < want) break;  // the end, or an error
  }
  if (blocks.size() == 1) {
    bytes = std::move(blocks.front());
    bytes.resize(used);  // no copy: the rest of the block stays untouched
    return true;
  }
  bytes = TMemoryBlock(used);
  std::size_t at = 0;
  for (TMemoryBlock& block : blocks) {
    const std::size_t n = std::min(BlockBytes, used - at);
    std::memcpy(bytes.data() + at, block.data(), n);
    at += n;
    block = TMemoryBlock();
  }
  return true;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, unsigned mode, std::int64_t pipeLimit) : fileName_(fileName) {
  const char* how = "rb";
  if (mode == fmCreate)
    how = "w+b";
  else if ((mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite)
    how = "r+b";
  auto fail = [&](const std::string& reason) {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
  };
  struct stat st {};
  if (mode != fmCreate && ::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail(std::strerror(EISDIR));
  file_ = std::fopen(fileName.c_str(), how);
  if (file_ == nullptr) {
    const std::string reason = std::strerror(errno);
    if (mode == fmCreate) throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
    fail(reason);
  }
  if (mode != fmOpenRead || ::fstat(fileno(file_), &st) != 0 || S_ISREG(st.st_mode)) return;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    TMemoryBlock bytes;
    const bool whole = ReadToEnd(file_, static_cast<std::size_t>(std::max<std::int64_t>(pipeLimit, 0)), bytes);
    if (std::ferror(file_)) fail(std::strerror(errno));
    if (!whole) {
      std::fclose(std::exchange(file_, nullptr));
      throw EFileTooLarge("Cannot open file \"" + fileName + "\". " + std::strerror(EFBIG));
    }
    piped_ = std::make_unique<TMemoryStream>(std::move(bytes));
    std::fclose(std::exchange(file_, nullptr));
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    fail("Is a device");
  } else if (!S_ISDIR(st.st_mode)) {
    fail("Not a regular file");
  }
}

TFileStream::~TFileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

void TFileStream::NoteError() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void TFileStream::RaiseWriteError() {
  throw EWriteError("Cannot write file \"" + fileName_ + "\". " + std::strerror(error_ != 0 ? error_ : EIO));
}

void TFileStream::Close() {
  if (file_ == nullptr) return;
  std::FILE* f = std::exchange(file_, nullptr);
  // A write that failed before (its count unchecked) leaves the error flag set. Devices and FIFOs have nothing to
  // sync (fsync fails on them).
  bool ok = !std::ferror(f);
  errno = 0;
  if (ok && std::fflush(f) != 0) ok = false, NoteError();
  if (ok && IsRegularFile(fileno(f)) && ::fsync(fileno(f)) != 0) ok = false, NoteError();
  errno = 0;
  if (std::fclose(f) != 0 && ok) ok = false, NoteError();
  if (!ok) RaiseWriteError();
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (piped_) return piped_->Read(buffer, count);
  if (count <= 0 || file_ == nullptr) return 0;
  return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || file_ == nullptr) return 0;
  errno = 0;
  const std::size_t n = std::fwrite(buffer, 1, static_cast<std::size_t>(count), file_);
  if (n != static_cast<std::size_t>(count)) NoteError();
  return static_cast<std::int64_t>(n);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (piped_) return piped_->Seek(offset, origin);
  if (file_ == nullptr) throw EStreamError("Invalid stream position");
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (::fseeko(file_, offset, whence) != 0) throw EStreamError("Invalid stream position");
  return ::ftello(file_);
}

void TFileStream::SetSize(std::int64_t size) {
  errno = 0;
  if (file_ == nullptr || std::fflush(file_) != 0 || ::ftruncate(fileno(file_), size) != 0) {
    NoteError();
    RaiseWriteError();
  }
  if (Position() > size) Seek(size, soBeginning);
}

namespace {

// A bare file name has no parent path and gives ".", the current directory.
std::string DirectoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// The kernel's rule for following the symbolic link whose lstat is link, found in the folder directory
// (fs.protected_symlinks): always in a folder that is not both sticky and world-writable, else only a link of the
// follower's own or of the folder's owner.
bool MayFollow(const struct stat& link, const std::string& directory) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat folder {};
  if (::stat(directory.c_str(), &folder) != 0) return true;  // the open that follows reports what is wrong
  const mode_t shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & shared) != shared || folder.st_uid == link.st_uid;
}

}  // namespace

int FollowOutputLinks(const std::string& name, std::string& target, std::string& refused) {
  target = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (!MayFollow(st, DirectoryOf(target))) {
      refused = target;
      return EACCES;
    }
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return 0;  // the open reports what is wrong
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1).append(link);
  }
  return ELOOP;
}

std::string RefusedLinkReason(const std::string& link) {
  return "The symbolic link \"" + link +
         "\" is not followed: it is in a sticky folder that everyone may write to, and belongs neither to you nor "
         "to the folder's owner";
}

TSafeFileWriter::TSafeFileWriter(const std::string& fileName, TSafeWriteOptions options)
    : fileName_(fileName), options_(std::move(options)) {
  // The destructor does not run when the constructor throws, so whatever Open had acquired is
  // released here.
  try {
    Open();
  } catch (...) {
    Release();
    throw;
  }
}

void TSafeFileWriter::Open() {
  std::string refused;
  if (const int error = FollowOutputLinks(fileName_, target_, refused))
    error == EACCES ? FailWithReason(RefusedLinkReason(refused)) : Fail(error);
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) Fail(0);
    const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail(errno);
    // The name may have changed hands since the stat.
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      ::close(fd);
      Fail(0);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
      const int error = errno;
      ::close(fd);
      Fail(error);
    }
    inPlace_ = true;
    stream_ = std::make_unique<TFileStream>(fileName_, file);
    return;
  }

  // An unnamed file is linked through /proc/self/fd on Commit (linking the descriptor itself needs a privilege).
  if (options_.UnnamedTemporary && ::access("/proc/self/fd", X_OK) == 0) {
    unnamed_ = ::open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
  }
  int fd = -1;
  if (unnamed_ >= 0) {
    fd = ::dup(unnamed_);
    if (fd < 0) Fail(errno);
  } else {
    CreateTemporaryName([&](const std::string& name) {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // O_EXCL: never follow a link
      return fd < 0 ? errno : 0;
    });
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    Fail(error);
  }
  stream_ = std::make_unique<TFileStream>(fileName_, file);
}

TSafeFileWriter::~TSafeFileWriter() { Release(); }

void TSafeFileWriter::Release() {
  stream_.reset();
  if (unnamed_ >= 0) ::close(std::exchange(unnamed_, -1));
  // The name leaves the clean-up table only after the unlink, so a signal in between still finds
  // it registered.
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
  ForgetTemporaryName();
}

void TSafeFileWriter::Fail(int error) const {
  FailWithReason(error == 0 ? std::string("Not a regular file") : std::string(std::strerror(error)));
}

void TSafeFileWriter::FailWithReason(const std::string& reason) const {
  throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + reason);
}

namespace {

constexpr std::size_t kTemporarySuffix = 10;  // ".tmpNNNNNN"

// target's folder (with its slash) and as much of its name as leaves room for the suffix within the file system's
// limit on a name (and PATH_MAX on the whole), cut before a UTF-8 sequence rather than inside one.
std::string TemporaryStem(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  long nameMax = ::pathconf(DirectoryOf(target).c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  std::size_t room = static_cast<std::size_t>(nameMax) > kTemporarySuffix ? nameMax - kTemporarySuffix : 1;
  const std::size_t pathRoom = PATH_MAX - 1 - kTemporarySuffix;
  if (nameAt < pathRoom) room = std::min(room, pathRoom - nameAt);
  std::size_t length = target.size() - nameAt;
  if (length <= room) return target;
  length = std::max<std::size_t>(room, 1);
  // Back over continuation bytes (10xxxxxx) to the first byte of the character the cut would split.
  while (length > 1 && (static_cast<unsigned char>(target[nameAt + length]) & 0xC0) == 0x80) --length;
  return target.substr(0, nameAt + length);
}

}  // namespace

void TSafeFileWriter::CreateTemporaryName(const std::function<int(const std::string&)>& create) {
  std::random_device rd;
  const std::string stem = TemporaryStem(target_);
  tempName_.reserve(stem.size() + kTemporarySuffix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[kTemporarySuffix + 1];
    std::snprintf(suffix, sizeof suffix, ".tmp%06u", static_cast<unsigned>(rd() % 1000000));
    const std::string candidate = stem + suffix;
    int error = 0;
    {
      // Nothing in here may allocate or lock (tempName_ has its room already): the clean-up waits for the end of
      // this inside a signal handler.
      TTemporaryFileNaming naming;
      error = create(candidate);
      if (error == 0) {
        tempName_ = candidate;
        tempSlot_ = RegisterTemporaryFile(candidate.c_str());
      }
    }
    if (error == 0) {
      if (options_.OnTemporaryNamed) options_.OnTemporaryNamed(tempName_);
      return;
    }
    if (error != EEXIST) Fail(error);
  }
  Fail(EEXIST);
}

void TSafeFileWriter::ForgetTemporaryName() {
  UnregisterTemporaryFile(std::exchange(tempSlot_, -1));
  tempName_.clear();
}

void TSafeFileWriter::Commit() {
  // Closing flushes and syncs the data before the rename can make it visible; a failure raises
  // while a regular target still has its old content.
  stream_->Close();
  if (inPlace_) {
    committed_ = true;
    return;
  }
  // Keep the permissions of the file being replaced.
  struct stat st {};
  const bool replacing = ::stat(target_.c_str(), &st) == 0;
  if (unnamed_ >= 0) {
    // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
    if (replacing && ::fchmod(unnamed_, st.st_mode & 07777) != 0) Fail(errno);
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed_);
    // linkat cannot replace an existing file, so the finished file first gets a temporary name,
    // and the rename below then puts it over the target.
    CreateTemporaryName([&](const std::string& name) {
      // The /proc entry is itself a symbolic link, so it must be followed to reach the open file.
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    });
  } else if (replacing) {
    ::chmod(tempName_.c_str(), st.st_mode & 07777);
  }
  // The rename swaps the name in one step. If it fails, committed_ is still false and Release
  // removes the temporary file.
  if (std::rename(tempName_.c_str(), target_.c_str()) != 0) Fail(errno);
  committed_ = true;
  ForgetTemporaryName();
}
