#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/Errors.h"

std::int64_t TStream::Size() {
  const std::int64_t here = Seek(0, soCurrent);
  const std::int64_t end = Seek(0, soEnd);
  Seek(here, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError(SWriteError);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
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
  position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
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

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fileName_(fileName) {
  const char* how = "rb";
  if (mode == fmCreate)
    how = "w+b";
  else if ((mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite)
    how = "r+b";
  struct stat st {};
  if (mode != fmCreate && ::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  }
  file_ = std::fopen(fileName.c_str(), how);
  if (file_ == nullptr) {
    const std::string reason = std::strerror(errno);
    if (mode == fmCreate) throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
  }
}

TFileStream::~TFileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

void TFileStream::Close() {
  if (file_ == nullptr) return;
  std::FILE* f = std::exchange(file_, nullptr);
  const bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  if (std::fclose(f) != 0 || !ok) throw EWriteError(SWriteError);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || file_ == nullptr) return 0;
  return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || file_ == nullptr) return 0;
  return static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(count), file_));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (file_ == nullptr) throw EStreamError("Invalid stream position");
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (::fseeko(file_, offset, whence) != 0) throw EStreamError("Invalid stream position");
  return ::ftello(file_);
}

void TFileStream::SetSize(std::int64_t size) {
  if (file_ == nullptr || std::fflush(file_) != 0 || ::ftruncate(fileno(file_), size) != 0)
    throw EWriteError(SWriteError);
  if (Position() > size) Seek(size, soBeginning);
}

TSafeFileWriter::TSafeFileWriter(const std::string& fileName) : fileName_(fileName) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  if (fs::is_directory(target)) throw EFCreateError("Cannot create file \"" + fileName + "\". Is a directory");
  std::random_device rd;
  for (int attempt = 0; attempt < 100 && stream_ == nullptr; ++attempt) {
    const std::string candidate = fileName + ".tmp" + std::to_string(rd() % 1000000);
    // O_EXCL: never reuse or follow an existing name.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    }
    ::close(fd);
    tempName_ = candidate;
    stream_ = new TFileStream(candidate, fmCreate);
  }
  if (stream_ == nullptr) throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(EEXIST));
}

TSafeFileWriter::~TSafeFileWriter() {
  delete stream_;
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
}

void TSafeFileWriter::Commit() {
  stream_->Close();
  // Keep the permissions of the file being replaced.
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) == 0) ::chmod(tempName_.c_str(), st.st_mode & 07777);
  if (std::rename(tempName_.c_str(), fileName_.c_str()) != 0)
    throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(errno));
  committed_ = true;
}
