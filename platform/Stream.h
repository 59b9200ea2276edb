// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Streams: the abstract TStream, an in-memory stream and a file stream, plus a writer that replaces a file only
// when everything was written.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; returns how many were read (fewer only at the end of the stream).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes count bytes; returns how many were written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position; returns the new position. Positions before 0 are refused with EStreamError.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  std::int64_t Remaining() { return Size() - Position(); }

  // Exactly count bytes or EReadError "Stream read error".
  void ReadBuffer(void* buffer, std::int64_t count);
  // Exactly count bytes or EWriteError (see RaiseWriteError).
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source at its position (count 0: all of source from its start); returns the count.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);

 protected:
  // The error of a write that came short: EWriteError "Stream write error"; a file stream names its file and the
  // reason.
  [[noreturn]] virtual void RaiseWriteError();
};

// Allocates with calloc and leaves default-constructed elements as calloc left them, so a fresh block of bytes
// reads as zeros without a separate clearing pass (large blocks come straight from the kernel already zero).
// Only for trivially constructible types whose all-zero bytes are a valid value.
template <class T>
struct TZeroedAllocator {
  using value_type = T;
  TZeroedAllocator() = default;
  template <class U>
  TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  // Default construction keeps the bytes; any other construction is the usual one.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const TZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes that read as zeros when first allocated. Growing one within its capacity (after a shrink) does not
// clear the regrown bytes: the owner clears them.
using TMemoryBlock = std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>>;

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  // Takes the bytes over as the stream's content, at position 0: a block prepared in place becomes a stream
  // without a copy.
  explicit TMemoryStream(TMemoryBlock&& data) : data_(std::move(data)) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  std::uint8_t* Memory() { return data_.data(); }
  const std::uint8_t* Memory() const { return data_.data(); }
  void Clear();
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& dest);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  // Copies the bytes out, leaving the stream empty.
  std::vector<std::uint8_t> Release();

 private:
  // Resizes to size, the bytes from the old end on zero.
  void Resize(std::size_t size);

  TMemoryBlock data_;
  std::int64_t position_ = 0;
};

// A read-only view of bytes that someone else owns.
class TBytesStream : public TStream {
 public:
  TBytesStream(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
  void SetSize(std::int64_t size) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::int64_t position_ = 0;
};

// File open modes.
enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,  // create or truncate, then read and write
};

// The most a pipe, FIFO or socket given as input may hold (bytes); the same bound as the decoders' file limit.
inline constexpr std::int64_t PipedInputLimit = std::int64_t(1) << 30;

class TFileStream : public TStream {
 public:
  // EFOpenError "Cannot open file "name". reason" / EFCreateError "Cannot create file "name". reason".
  // Opened for reading, a pipe, FIFO or socket is read to its end at once, so that readers can seek in it: at most
  // pipeLimit bytes, the most its reader takes. One that holds more raises EFileTooLarge "... File too large" once
  // pipeLimit + 1 bytes are read, without waiting for the rest. A character or block device is refused ("Is a
  // device"): it may never end.
  TFileStream(const std::string& fileName, unsigned mode, std::int64_t pipeLimit = PipedInputLimit);
  // Takes over file, opened by the caller for writing; fileName names it in messages.
  TFileStream(const std::string& fileName, std::FILE* file) : fileName_(fileName), file_(file) {}
  ~TFileStream() override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  const std::string& FileName() const { return fileName_; }
  // Flushes to the operating system (and to the disk, for a regular file) and closes; raises EWriteError when that
  // fails or when a write before failed, even one whose count nobody checked. The destructor closes quietly.
  void Close();

 protected:
  // EWriteError "Cannot write file "name". reason", the reason that of the first failure (strerror).
  [[noreturn]] void RaiseWriteError() override;

 private:
  // Keeps the errno value of the first failed write, flush or sync for the message.
  void NoteError();

  std::string fileName_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
  // The whole content of an input that cannot seek; file_ is then closed.
  std::unique_ptr<TMemoryStream> piped_;
};

// How TSafeFileWriter works; the defaults suit every program.
struct TSafeWriteOptions {
  // Write to an unnamed temporary file (O_TMPFILE) where the file system offers them; false: always a named one.
  bool UnnamedTemporary = true;
  // Called with the name of the temporary file as soon as it has one: at once for a named temporary, for an
  // unnamed one between its linking and the rename on Commit(). Tests interrupt the writer there.
  std::function<void(const std::string& tempName)> OnTemporaryNamed;
};

// Follows the symbolic links at the end of name as TSafeFileWriter does, each relative one from the link's own
// folder, and sets target to the name reached (name itself when it is no link). Returns 0, or an errno value:
// ELOOP for a chain that does not end, EACCES for a link that is not followed, set in refused. A link is not
// followed where the kernel's fs.protected_symlinks would not let an open follow it, whatever that setting is on
// this machine: it lies in a sticky folder that everyone may write to, and belongs neither to this process's user
// nor to the folder's owner. Another user could plant such a link to redirect a write to a file of ours.
int FollowOutputLinks(const std::string& name, std::string& target, std::string& refused);
// Why the symbolic link was not followed, for a message: "The symbolic link "link" is not followed: ...".
std::string RefusedLinkReason(const std::string& link);

// Writes a file so that an existing file of that name is replaced only when the whole new content was written.
// - A regular file or a new name: the bytes go to a temporary file in the same directory, which Commit() renames
//   over it, keeping the old file's permission bits (a new file gets 0666 less the umask). Without Commit() (an
//   exception, say) the temporary file is removed and the target is untouched. The temporary file is unnamed
//   where the file system allows (it vanishes with the process, however it ends) and gets a name
//   "<target>.tmpNNNNNN" (NNNNNN six digits; the target's name is cut short, at a character, where the whole would
//   pass the file system's name limit) only for the moment between linking and renaming; elsewhere it is named from
//   the start. Named temporary files are registered for InstallTemporaryFileCleanup.
// - A symbolic link: the file at the end of its chain is replaced (a dangling link's target is created); the links
//   stay. A link that FollowOutputLinks does not follow is refused: EFCreateError "Cannot create file "name". The
//   symbolic link ... is not followed: ...", and nothing is written.
// - A character device or a FIFO is written in place, as cp does: opening a FIFO waits for a reader.
// - A directory, socket or block device: EFCreateError "Cannot create file "name". Is a directory" / "Not a
//   regular file".
// A failed write raises EWriteError "Cannot write file "name". reason" ("No space left on device"), naming the
// file as the caller gave it, never the temporary file.
class TSafeFileWriter {
 public:
  explicit TSafeFileWriter(const std::string& fileName, TSafeWriteOptions options = {});
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  TStream& Stream() { return *stream_; }
  void Commit();

 private:
  void Open();
  // Closes and removes what exists of an uncommitted file.
  void Release();
  // EFCreateError naming fileName_ with the reason strerror(error), or "Not a regular file" for 0.
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void FailWithReason(const std::string& reason) const;
  // Creates a fresh "<target>.tmpNNNNNN" with create(name) (0 or an errno value) and registers it.
  void CreateTemporaryName(const std::function<int(const std::string&)>& create);
  void ForgetTemporaryName();

  std::string fileName_;  // as the caller gave it, for messages
  std::string target_;    // the file replaced or written: fileName_ with its symbolic links resolved
  TSafeWriteOptions options_;
  bool inPlace_ = false;
  int unnamed_ = -1;      // descriptor of the unnamed temporary file, kept open for linking
  std::string tempName_;  // the named temporary file while it exists
  int tempSlot_ = -1;
  std::unique_ptr<TFileStream> stream_;
  bool committed_ = false;
};

// Writes a whole file through TSafeFileWriter.
template <class WriteFn>
void WriteFileSafely(const std::string& fileName, WriteFn&& write, TSafeWriteOptions options = {}) {
  TSafeFileWriter writer(fileName, std::move(options));
  write(writer.Stream());
  writer.Commit();
}
