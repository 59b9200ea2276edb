// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "platform/TempFileCleanup.h"
#include "tests/support/TestSupport.h"

TEST(Stream, MemoryStreamReadWriteSeek) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  s.SetPosition(4);
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
  s.Seek(-2, soEnd);
  EXPECT_EQ(s.Position(), 4);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
}

// Regrown bytes must read as zero, also where a shrink left old content within the block's capacity.
TEST(Stream, MemoryStreamGrowthReadsAsZero) {
  struct Case {
    const char* name;
    void (*grow)(TMemoryStream&);
    std::string expected;
  };
  const Case cases[] = {
      {"SetSize", [](TMemoryStream& s) { s.SetSize(6); }, std::string("ab\0\0\0\0", 6)},
      {"write past the end", [](TMemoryStream& s) { s.SetPosition(5), s.WriteBuffer("z", 1); },
       std::string("ab\0\0\0z", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    s.SetSize(2);
    c.grow(s);
    const std::vector<std::uint8_t> bytes = s.Release();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST(Stream, MemoryStreamTakesOverAPreparedBlock) {
  TMemoryBlock block(4);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string(4, '\0'));
  block[1] = 'x';
  TMemoryStream s(std::move(block));
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 0);
  char buf[4];
  s.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), std::string("\0x\0\0", 4));
}

TEST(Stream, FileStreamErrorsNameTheFile) {
  testsupport::TempDir dir;
  try {
    TFileStream s(dir.File("missing.bmp"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("Cannot open file \"" + dir.File("missing.bmp") + "\""), std::string::npos);
  }
  EXPECT_THROW(TFileStream(dir.File("no/such/dir/x"), fmCreate), EFCreateError);
}

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned ModeOf(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

// The writer with an unnamed temporary file (where the file system has them) and with a named one.
struct WriterKind {
  const char* name;
  bool unnamed;
};
const WriterKind kWriterKinds[] = {{"unnamed temporary", true}, {"named temporary", false}};

void WriteNew(TStream& s) { s.WriteBuffer("new", 3); }
// More than the buffers and size limits in the tests hold.
void WriteLarge(TStream& s) { s.WriteBuffer(std::string(100000, 'x').data(), 100000); }

TSafeWriteOptions Options(const WriterKind& kind) {
  TSafeWriteOptions options;
  options.UnnamedTemporary = kind.unnamed;
  return options;
}

}  // namespace

// Whatever goes wrong before Commit, the old file stays byte for byte with nothing beside it; Commit replaces it
// keeping its mode, and a new file gets 0666 less the umask.
TEST(Stream, SafeWriterReplacesOnlyOnCommit) {
  for (const WriterKind& kind : kWriterKinds) {
    SCOPED_TRACE(kind.name);
    testsupport::TempDir dir;
    const std::string target = dir.File("out.bin");
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
      TSafeFileWriter writer(target, Options(kind));
      writer.Stream().WriteBuffer("new content", 11);
      // An unnamed temporary file is invisible while it is written.
      if (kind.unnamed) {
        EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.bin"});
      }
      // Dropped without Commit, as after an exception.
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.bin"}) << "temporary file left behind";

    // A write error (here the file size limit: EFBIG instead of SIGXFSZ) raises naming the target, not the
    // temporary file, and links nothing.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    testsupport::ExpectRaises<EWriteError>([&] { WriteFileSafely(target, WriteLarge, Options(kind)); },
                                           "Cannot write file \"" + target + "\". File too large");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.bin"});

    WriteFileSafely(target, WriteNew, Options(kind));
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.bin"});

    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
      const mode_t before = ::umask(mask);
      const std::string fresh = dir.File("fresh" + std::to_string(mask));
      WriteFileSafely(fresh, WriteNew, Options(kind));
      ::umask(before);
      EXPECT_EQ(Slurp(fresh), "new");
      EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
    }
  }
}

// The name a temporary file gets exists only until the rename; the target is the old file until then.
TEST(Stream, SafeWriterNamesTheTemporaryFileOnlyBeforeTheRename) {
  for (const WriterKind& kind : kWriterKinds) {
    SCOPED_TRACE(kind.name);
    testsupport::TempDir dir;
    const std::string target = dir.File("out.bin");
    { std::ofstream(target) << "old"; }
    TSafeWriteOptions options = Options(kind);
    std::vector<std::string> seen;
    options.OnTemporaryNamed = [&](const std::string& name) {
      seen.push_back(name);
      EXPECT_TRUE(name.starts_with(target + ".tmp")) << name;
      EXPECT_TRUE(fs::exists(name));
      EXPECT_EQ(Slurp(target), "old");
    };
    WriteFileSafely(target, WriteNew, options);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(fs::exists(seen[0]));
    EXPECT_EQ(Slurp(target), "new");
  }
}

// A symbolic link stays; the file at the end of its chain is replaced (relative links count from their own
// directory), keeping that file's mode; a dangling link's target is created.
TEST(Stream, SafeWriterReplacesTheFileALinkPointsTo) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
    const char* written;                                     // the name given to the writer
    const char* replaced;                                    // the file that gets the new content
    bool exists;
  };
  const Case cases[] = {
      {"relative", {{"link", "sub/real"}}, "link", "sub/real", true},
      {"chain across directories", {{"link", "sub/hop"}, {"sub/hop", "../other/real"}}, "link", "other/real", true},
      {"absolute", {{"sub/link", "@/other/real"}}, "sub/link", "other/real", true},
      {"dangling", {{"link", "sub/new"}}, "link", "sub/new", false},
  };
  for (const Case& c : cases) {
    for (const WriterKind& kind : kWriterKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
      testsupport::TempDir dir;
      fs::create_directories(dir.Path() / "sub");
      fs::create_directories(dir.Path() / "other");
      const std::string replaced = dir.File(c.replaced);
      if (c.exists) {
        std::ofstream(replaced) << "old";
        ASSERT_EQ(::chmod(replaced.c_str(), 0600), 0);
      }
      for (const auto& [link, to] : c.links)
        fs::create_symlink(to[0] == '@' ? dir.File(to.substr(2)) : to, dir.Path() / link);
      WriteFileSafely(dir.File(c.written), WriteNew, Options(kind));
      EXPECT_EQ(Slurp(replaced), "new");
      if (c.exists) {
        EXPECT_EQ(ModeOf(replaced), 0600u);
      }
      for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
      for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
  testsupport::TempDir dir;
  fs::create_symlink("b", dir.Path() / "a");
  fs::create_symlink("a", dir.Path() / "b");
  testsupport::ExpectRaises<EFCreateError>(
      [&] { TSafeFileWriter writer(dir.File("a")); },
      "Cannot create file \"" + dir.File("a") + "\". Too many levels of symbolic links");
}

// A symbolic link is followed only where the kernel's fs.protected_symlinks would let an open follow it: in a
// sticky folder that everyone may write to, only a link of our own or of the folder's owner. Another user's link
// there is refused, naming it, and nothing is written, not even a dangling link's target.
TEST(Stream, SafeWriterFollowsALinkInASharedFolderOnlyAsTheKernelWould) {
  enum TOwner { oUs, oOther, oFolderOwner };
  struct Case {
    const char* name;
    mode_t folderMode;
    bool folderOurs;  // else the other user's
    TOwner linkOwner;
    bool dangling;
    bool chain;  // our own link beside the folder leads to the link in it
    bool followed;
  };
  // The rows that need a link of another user come last: without the right to give one away they are skipped.
  const Case cases[] = {
      {"our link in a sticky world-writable folder", 01777, true, oUs, false, false, true},
      {"our dangling link there", 01777, true, oUs, true, false, true},
      {"another's link in a sticky world-writable folder", 01777, true, oOther, false, false, false},
      {"another's dangling link there", 01777, true, oOther, true, false, false},
      {"our link leading to another's there", 01777, true, oOther, false, true, false},
      {"the folder owner's link there", 01777, false, oFolderOwner, false, false, true},
      {"another's link in a world-writable folder without the sticky bit", 0777, true, oOther, false, false, true},
      {"another's link in a sticky folder only its owner writes to", 01755, true, oOther, false, false, true},
  };
  const uid_t other = ::geteuid() + 1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path shared = dir.Path() / "shared";
    fs::create_directories(shared);
    fs::create_directories(dir.Path() / "victim");
    const std::string notes = dir.File("victim/notes.txt");
    { std::ofstream(notes) << "old"; }
    const std::string target = c.dangling ? dir.File("victim/new.txt") : notes;
    const std::string link = (shared / "wall.bmp").string();
    fs::create_symlink(target, link);
    const uid_t linkOwner = c.linkOwner == oUs ? ::geteuid() : other;
    if (::lchown(link.c_str(), linkOwner, gid_t(-1)) != 0 ||
        (!c.folderOurs && ::chown(shared.c_str(), other, gid_t(-1)) != 0)) {
      GTEST_SKIP() << "cannot give a link to another user: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    const std::string written = c.chain ? dir.File("mine") : link;
    if (c.chain) fs::create_symlink(link, written);

    if (c.followed) {
      WriteFileSafely(written, WriteNew);
      EXPECT_EQ(Slurp(target), "new");
    } else {
      testsupport::ExpectRaises<EFCreateError>(
          [&] { WriteFileSafely(written, WriteNew); },
          "Cannot create file \"" + written + "\". The symbolic link \"" + link +
              "\" is not followed: it is in a sticky folder that everyone may write to, and belongs neither to you "
              "nor to the folder's owner");
      EXPECT_EQ(Slurp(notes), "old");
      EXPECT_FALSE(fs::exists(dir.File("victim/new.txt")));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Listing(shared), std::vector<std::string>{"wall.bmp"});
    EXPECT_EQ(Listing(dir.Path() / "victim"),
              std::vector<std::string>(c.dangling && c.followed ? std::vector<std::string>{"new.txt", "notes.txt"}
                                                                : std::vector<std::string>{"notes.txt"}));
  }
}

// A write that fails names the file and the reason, whether it fails at once or only when the buffer is flushed
// on Commit, and also when the writer ignored the count a write returned (as the GIF library's writers do).
TEST(Stream, WriteErrorsNameTheFileAndTheReason) {
  struct Case {
    const char* name;
    void (*write)(TStream&);
  };
  const Case cases[] = {
      {"a large write", WriteLarge},
      {"a small write, flushed on Commit", WriteNew},
      {"a count unchecked", [](TStream& s) { s.Write(std::string(100000, 'x').data(), 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ExpectRaises<EWriteError>([&] { WriteFileSafely("/dev/full", c.write); },
                                           "Cannot write file \"/dev/full\". No space left on device");
  }
}

// A name of up to 255 bytes always works: the temporary file's name is cut short to stay within the file system's
// limit, before a character, not inside one, and still beside the target.
TEST(Stream, SafeWriterTakesTheLongestNames) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::string unit;  // repeated to fill the name before ".bin"
  };
  const Case cases[] = {
      {"245 bytes", 245, "a"},
      {"246 bytes", 246, "a"},
      {"250 bytes", 250, "a"},
      {"255 bytes", 255, "a"},
      {"255 bytes of two-byte letters", 255, "\xC3\xA9"},
      {"254 bytes of three-byte letters", 254, "\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    for (const WriterKind& kind : kWriterKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
      testsupport::TempDir dir;
      std::string name;
      while (name.size() + c.unit.size() + 4 <= c.bytes) name += c.unit;
      name += std::string(c.bytes - 4 - name.size(), 'z') + ".bin";
      ASSERT_EQ(name.size(), c.bytes);
      const std::string target = dir.File(name);
      TSafeWriteOptions options = Options(kind);
      std::string temporary;
      options.OnTemporaryNamed = [&](const std::string& tempName) { temporary = tempName; };
      // The temporary name's digits are random: a few rounds meet the longest of them.
      for (int round = 0; round < 10; ++round) WriteFileSafely(target, WriteNew, options);
      EXPECT_EQ(Slurp(target), "new");
      EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{name});
      const fs::path tempPath(temporary);
      EXPECT_EQ(tempPath.parent_path(), dir.Path());
      const std::string tempName = tempPath.filename().string();
      ASSERT_GT(tempName.size(), 10u);
      EXPECT_LE(tempName.size(), 255u);
      const std::size_t stem = tempName.size() - 10;
      EXPECT_EQ(tempName.substr(stem, 4), ".tmp");
      EXPECT_EQ(name.compare(0, stem, tempName, 0, stem), 0) << tempName;
      // The cut leaves whole characters: the next byte of the name starts one.
      if (stem < name.size()) {
        EXPECT_NE(static_cast<unsigned char>(name[stem]) & 0xC0, 0x80) << tempName;
      }
    }
  }
}

// A character device or a FIFO is written in place and stays what it is, as with cp; a directory, a socket or a
// block device is refused, naming the file.
TEST(Stream, SafeWriterWritesDevicesInPlaceAndRefusesOtherSpecialFiles) {
  testsupport::TempDir dir;
  WriteFileSafely("/dev/null", WriteNew);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = Slurp(fifo); });
  WriteFileSafely(fifo, [](TStream& s) { s.WriteBuffer("through the pipe", 16); });
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"fifo"});

  const std::string socketName = dir.File("socket");
  const int sock = testsupport::BindUnixSocket(socketName);
  ASSERT_GE(sock, 0);
  fs::create_directory(dir.Path() / "folder");
  fs::create_symlink("folder", dir.Path() / "folder-link");
  struct Case {
    std::string name;
    const char* reason;
  };
  const Case refused[] = {
      {socketName, "Not a regular file"},
      {dir.File("folder"), "Is a directory"},
      {dir.File("folder-link"), "Is a directory"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    testsupport::ExpectRaises<EFCreateError>([&] { WriteFileSafely(c.name, [](TStream&) {}); },
                                             "Cannot create file \"" + c.name + "\". " + c.reason);
  }
  ::close(sock);
  EXPECT_TRUE(fs::is_socket(socketName));
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"fifo", "folder", "folder-link", "socket"}));
}

// A program that installed the clean-up and is ended by SIGINT, SIGTERM or SIGHUP while a temporary file has a
// name removes it, and ends by that signal (a shell reports 128 + its number); the old file stays.
TEST(Stream, TerminationSignalsRemoveTheNamedTemporaryFile) {
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer defers a signal's handler to its own safe points, which a child forked from this threaded
  // process never reaches while blocked: the child would wait forever.
  GTEST_SKIP() << "signals in a forked child under ThreadSanitizer";
#endif
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const WriterKind& kind : kWriterKinds) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", " + kind.name);
      testsupport::TempDir dir;
      const std::string target = dir.File("out.bin");
      { std::ofstream(target) << "old"; }
      int named[2], never[2];
      ASSERT_EQ(::pipe(named), 0);
      ASSERT_EQ(::pipe(never), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        InstallTemporaryFileCleanup();
        TSafeWriteOptions options = Options(kind);
        // Tells the parent that the name exists, then waits for the signal (nobody writes to never).
        options.OnTemporaryNamed = [&](const std::string&) {
          char byte = 1;
          if (::write(named[1], &byte, 1) != 1) ::_exit(2);
          ::read(never[0], &byte, 1);
          ::_exit(3);
        };
        WriteFileSafely(target, WriteLarge, options);
        ::_exit(4);
      }
      ::close(named[1]);
      ::close(never[0]);
      char byte = 0;
      ASSERT_EQ(::read(named[0], &byte, 1), 1);
      EXPECT_EQ(Listing(dir.Path()).size(), 2u) << "the temporary file has a name now";
      ASSERT_EQ(::kill(child, sig), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.bin"});
      EXPECT_EQ(Slurp(target), "old");
      ::close(named[0]);
      ::close(never[1]);
    }
  }
}

// A pipe is read as far as its reader's limit: content up to it is read whole (also past one block of the reader,
// 64 MiB), and one byte more fails at once, while the writer still holds the pipe open.
TEST(Stream, FileStreamReadsPipesNoFurtherThanTheLimit) {
  constexpr std::int64_t Block = std::int64_t(64) << 20;
  struct Case {
    const char* name;
    std::int64_t size, limit;
  };
  const Case cases[] = {
      {"empty", 0, 10},
      {"at the limit", 10, 10},
      {"one byte past it", 11, 10},
      {"no limit at all", 1, 0},
      {"blocks joined", Block + 3000, PipedInputLimit},
      {"past the limit in the second block", Block + 3000, Block + 2999},
      {"past the limit at a block's end", Block + 1, Block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string content(static_cast<std::size_t>(c.size), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4099);
    bool done = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread writer([&] {
      for (std::size_t at = 0; at < content.size();) {
        const ssize_t n = ::write(ends[1], content.data() + at, content.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // The end comes only once the reader is done: a reader that waited for it would never return.
      if (c.size > c.limit) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return done; });
      }
      ::close(ends[1]);
    });
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    try {
      TFileStream stream(path, fmOpenRead, c.limit);
      EXPECT_LE(c.size, c.limit);
      ASSERT_EQ(stream.Size(), c.size);
      std::string back(content.size(), '\0');
      stream.ReadBuffer(back.data(), c.size);
      EXPECT_TRUE(back == content);
    } catch (const EFileTooLarge& e) {
      EXPECT_GT(c.size, c.limit);
      EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". File too large");
    }
    {
      const std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    changed.notify_all();
    writer.join();
    ::close(ends[0]);
  }
}

// Input that cannot seek is read whole into memory, so every reader can seek in it; a device is refused: it may
// never end.
TEST(Stream, FileStreamReadsPipesWholeAndRefusesDevices) {
  testsupport::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string content(300000, 'p');  // more than a pipe holds at once
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
  {
    TFileStream s(fifo, fmOpenRead);
    writer.join();
    EXPECT_EQ(s.Size(), static_cast<std::int64_t>(content.size()));
    s.Seek(-2, soEnd);
    char tail[2];
    s.ReadBuffer(tail, 2);
    s.SetPosition(0);
    TMemoryStream copy;
    copy.LoadFromStream(s);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), copy.Size()), content);
  }
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(device);
    testsupport::ExpectRaises<EFOpenError>([&] { TFileStream s(device, fmOpenRead); },
                                           std::string("Cannot open file \"") + device + "\". Is a device");
  }
}
