#include "platform/posix/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "platform/file_contract.h"
#include "platform/host.h"
#include "platform/posix/calls.h"
#include "platform/posix/temp_tree.h"
#include "support/failure_of.h"

namespace tamrix {
namespace {

// The real system calls with faults a test can arm, and a record of them:
// while a Seam lives, the table's file calls are its own.
struct Seam;
Seam* g_seam = nullptr;

struct Seam {
  int refuse_read_write = 0;  // an O_RDWR open fails with this errno
  int fail_open = 0;          // every open fails with this errno
  std::size_t chunk = std::numeric_limits<std::size_t>::max();  // most bytes moved per call
  bool interrupt = false;  // every other pread/pwrite fails with EINTR
  int fail_pwrite_at = 0;  // the n-th pwrite call (from 1) fails with ENOSPC
  int close_error = 0;     // close closes, then reports this errno
  int fstat_error = 0;     // every fstat fails with this errno
  int lseek_error = 0;     // every lseek fails with this errno
  int fsync_error = 0;     // every fsync fails with this errno
  int fcntl_error = 0;     // every fcntl fails with this errno
  // F_OFD_SETLK: granted without a lock being taken, or refused (EAGAIN)
  // while F_OFD_GETLK finds what the system holds.
  bool keep_no_locks = false;
  bool refuse_locks = false;
  // Listing the directory `unlistable` fails with this errno: at the opendir,
  // or at the second readdir, after one entry.
  std::string unlistable;
  int opendir_error = 0;
  int readdir_error = 0;
  std::function<void(const char* path)> before_stat;  // runs before every stat

  std::vector<int> open_flags;
  std::vector<int> fds;
  std::vector<std::string> calls_made;  // "stat <path>", "unlink <path>"
  int preads = 0;
  int pwrites = 0;
  int lseeks = 0;
  int fsyncs = 0;
  int closes = 0;
  int opendirs = 0;
  int closedirs = 0;

  Seam() { g_seam = this; }
  ~Seam() { g_seam = nullptr; }
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

  // -1 with `error` as errno.
  static int Fails(int error) {
    errno = error;
    return -1;
  }

 private:
  const PosixCalls real_ = posix_calls;
  CallSwap<decltype(PosixCalls::open)> open_{
      posix_calls.open, [](const char* path, int flags, mode_t mode) {
        Seam& s = *g_seam;
        s.open_flags.push_back(flags);
        int error = s.fail_open;
        if ((flags & O_ACCMODE) == O_RDWR && s.refuse_read_write != 0) error = s.refuse_read_write;
        if (error != 0) return Fails(error);
        int fd = s.real_.open(path, flags, mode);
        if (fd >= 0) s.fds.push_back(fd);
        return fd;
      }};
  CallSwap<decltype(PosixCalls::pread)> pread_{
      posix_calls.pread, [](int fd, void* buf, std::size_t n, off_t offset) -> ssize_t {
        Seam& s = *g_seam;
        ++s.preads;
        if (s.interrupt && s.preads % 2 == 1) return Fails(EINTR);
        return s.real_.pread(fd, buf, std::min(n, s.chunk), offset);
      }};
  CallSwap<decltype(PosixCalls::pwrite)> pwrite_{
      posix_calls.pwrite, [](int fd, const void* buf, std::size_t n, off_t offset) -> ssize_t {
        Seam& s = *g_seam;
        ++s.pwrites;
        if (s.interrupt && s.pwrites % 2 == 1) return Fails(EINTR);
        if (s.pwrites == s.fail_pwrite_at) return Fails(ENOSPC);
        return s.real_.pwrite(fd, buf, std::min(n, s.chunk), offset);
      }};
  CallSwap<decltype(PosixCalls::close)> close_{posix_calls.close, [](int fd) {
                                                 Seam& s = *g_seam;
                                                 ++s.closes;
                                                 int result = s.real_.close(fd);
                                                 if (result == 0 && s.close_error != 0) {
                                                   return Fails(s.close_error);
                                                 }
                                                 return result;
                                               }};
  CallSwap<decltype(PosixCalls::fstat)> fstat_{posix_calls.fstat, [](int fd, struct stat* st) {
                                                 Seam& s = *g_seam;
                                                 if (s.fstat_error != 0)
                                                   return Fails(s.fstat_error);
                                                 return s.real_.fstat(fd, st);
                                               }};
  CallSwap<decltype(PosixCalls::lseek)> lseek_{posix_calls.lseek,
                                               [](int fd, off_t offset, int whence) -> off_t {
                                                 Seam& s = *g_seam;
                                                 ++s.lseeks;
                                                 if (s.lseek_error != 0)
                                                   return Fails(s.lseek_error);
                                                 return s.real_.lseek(fd, offset, whence);
                                               }};
  CallSwap<decltype(PosixCalls::fsync)> fsync_{posix_calls.fsync, [](int fd) {
                                                 Seam& s = *g_seam;
                                                 ++s.fsyncs;
                                                 if (s.fsync_error != 0)
                                                   return Fails(s.fsync_error);
                                                 return s.real_.fsync(fd);
                                               }};
  CallSwap<decltype(PosixCalls::fcntl)> fcntl_{posix_calls.fcntl,
                                               [](int fd, int command, int argument) {
                                                 Seam& s = *g_seam;
                                                 if (s.fcntl_error != 0)
                                                   return Fails(s.fcntl_error);
                                                 return s.real_.fcntl(fd, command, argument);
                                               }};
  CallSwap<decltype(PosixCalls::fcntl_lock)> fcntl_lock_{
      posix_calls.fcntl_lock, [](int fd, int command, struct flock* lock) {
        Seam& s = *g_seam;
        if (command == F_OFD_SETLK && (s.keep_no_locks || s.refuse_locks)) {
          errno = EAGAIN;
          return s.keep_no_locks ? 0 : -1;
        }
        return s.real_.fcntl_lock(fd, command, lock);
      }};
  CallSwap<decltype(PosixCalls::stat)> stat_{posix_calls.stat,
                                             [](const char* path, struct stat* st) {
                                               Seam& s = *g_seam;
                                               if (s.before_stat) s.before_stat(path);
                                               s.calls_made.push_back(std::string("stat ") + path);
                                               return s.real_.stat(path, st);
                                             }};
  CallSwap<decltype(PosixCalls::unlink)> unlink_{
      posix_calls.unlink, [](const char* path) {
        Seam& s = *g_seam;
        s.calls_made.push_back(std::string("unlink ") + path);
        return s.real_.unlink(path);
      }};
  CallSwap<decltype(PosixCalls::opendir)> opendir_{
      posix_calls.opendir, [](const char* path) -> DIR* {
        Seam& s = *g_seam;
        if (path == s.unlistable && s.opendir_error != 0) {
          errno = s.opendir_error;
          return nullptr;
        }
        DIR* dir = s.real_.opendir(path);
        if (dir != nullptr) {
          ++s.opendirs;
          if (path == s.unlistable) s.listing_ = dir;
        }
        return dir;
      }};
  CallSwap<decltype(PosixCalls::readdir)> readdir_{
      posix_calls.readdir, [](DIR* dir) -> dirent* {
        Seam& s = *g_seam;
        if (dir == s.listing_ && s.readdir_error != 0 && ++s.listing_reads_ == 2) {
          errno = s.readdir_error;
          return nullptr;
        }
        return s.real_.readdir(dir);
      }};
  CallSwap<decltype(PosixCalls::closedir)> closedir_{posix_calls.closedir, [](DIR* dir) {
                                                       Seam& s = *g_seam;
                                                       ++s.closedirs;
                                                       if (dir == s.listing_) s.listing_ = nullptr;
                                                       return s.real_.closedir(dir);
                                                     }};
  DIR* listing_ = nullptr;  // the open listing of `unlistable`
  int listing_reads_ = 0;
};

// A swapped entry is the one found again once its scope ends, also where
// swaps nest, so that no test's call outlives it.
TEST(CallSwapTest, PutsTheEntryFoundBack) {
  const auto real = posix_calls.pread;
  {
    CallSwap outer(posix_calls.pread, [](int, void*, std::size_t, off_t) -> ssize_t { return 1; });
    const auto swapped = posix_calls.pread;
    {
      CallSwap inner(posix_calls.pread,
                     [](int, void*, std::size_t, off_t) -> ssize_t { return 2; });
      EXPECT_EQ(posix_calls.pread(-1, nullptr, 0, 0), 2);
    }
    EXPECT_EQ(posix_calls.pread, swapped);
    EXPECT_EQ(posix_calls.pread(-1, nullptr, 0, 0), 1);
  }
  EXPECT_EQ(posix_calls.pread, real);
}

// Drive C: is the root of a temporary tree.
class PosixFilesTest : public ::testing::Test {
 protected:
  PosixFilesTest() { env_.values["TAMRIX_DRIVE_C"] = tree_.Root(); }

  std::string ReadAll(File& file, std::uint64_t offset, std::size_t n) {
    std::string buf(n, '?');
    buf.resize(file.ReadAt(offset, buf.data(), n));
    return buf;
  }

  TempTree tree_;
  MapEnvironment env_;
  Seam seam_;
  std::unique_ptr<FileSystem> files_ = MakeHostFileSystem(env_);
};

TEST(PosixEnvironmentTest, GetsVariablesAndEmptyWhenUnset) {
  const char* name = "TAMRIX_TEST_ENVIRONMENT_VARIABLE";
  ASSERT_EQ(::setenv(name, "/srv/bbs", 1), 0);
  PosixEnvironment env;
  EXPECT_EQ(env.Get(name), "/srv/bbs");
  EXPECT_EQ(env.Get("tamrix_test_environment_variable"), "");  // names are case-sensitive
  ASSERT_EQ(::unsetenv(name), 0);
  EXPECT_EQ(env.Get(name), "");
}

// The calls an open makes after it has the descriptor: each failure is the
// open's, and the descriptor is not left open.
struct OpenCallCase {
  std::string name;
  int Seam::*error;
  int errno_value;
  std::string system_text;
};

class PosixFilesOpenCallTest : public PosixFilesTest,
                               public ::testing::WithParamInterface<OpenCallCase> {};

TEST_P(PosixFilesOpenCallTest, FailsTheOpenAndClosesTheDescriptor) {
  const OpenCallCase& c = GetParam();
  tree_.File("ALLFILES.DAT", "record");
  seam_.*c.error = c.errno_value;
  EXPECT_EQ(
      FailureOf([&] { files_->Open("C:\\ALLFILES.DAT", OpenMode::kReadWrite, "ALLFILES.DAT"); }),
      "ALLFILES.DAT: cannot open " + tree_.Path("ALLFILES.DAT") + ": " + c.system_text);
  EXPECT_EQ(seam_.fds.size(), 1u);
  EXPECT_EQ(seam_.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PosixFilesOpenCallTest,
    ::testing::Values(OpenCallCase{"Fstat", &Seam::fstat_error, EIO, "Input/output error"},
                      OpenCallCase{"Fcntl", &Seam::fcntl_error, ENOMEM, "Cannot allocate memory"}),
    [](const ::testing::TestParamInfo<OpenCallCase>& info) { return info.param.name; });

// The length is one seek to the end, and follows what another program
// does to the file.
TEST_F(PosixFilesTest, LengthThatTheSystemCannotTellIsAReadFailure) {
  tree_.File("ALLFILES.DAT", "record");
  auto file = files_->Open("C:\\ALLFILES.DAT", OpenMode::kReadWrite, "ALLFILES.DAT");
  EXPECT_EQ(file->Length(), 6u);
  EXPECT_EQ(seam_.lseeks, 1);
  std::filesystem::resize_file(tree_.Path("ALLFILES.DAT"), 2);
  EXPECT_EQ(file->Length(), 2u);
  EXPECT_EQ(seam_.lseeks, 2);
  seam_.lseek_error = EOVERFLOW;
  EXPECT_EQ(
      FailureOf([&] { file->Length(); }),
      "ALLFILES.DAT: cannot read " + tree_.Path("ALLFILES.DAT") + ": " + std::strerror(EOVERFLOW));
}

TEST_F(PosixFilesTest, FlushIsAnFsyncAndItsFailureNamesTheFile) {
  tree_.File("ALLFILES.DAT", "record");
  auto file = files_->Open("C:\\ALLFILES.DAT", OpenMode::kReadWrite, "ALLFILES.DAT");
  file->WriteAt(0, "R", 1);
  file->Flush();
  EXPECT_EQ(seam_.fsyncs, 1);
  seam_.fsync_error = EIO;
  EXPECT_EQ(FailureOf([&] { file->Flush(); }),
            "ALLFILES.DAT: cannot flush " + tree_.Path("ALLFILES.DAT") + ": " + std::strerror(EIO));
}

TEST_F(PosixFilesTest, ModifiedTimeIsTheFilesTimeOfWritingToTheNanosecond) {
  tree_.File("done.csv", "record\r\n");
  auto file = files_->OpenHostFile(tree_.Path("done.csv"), HostOpenMode::kRead, "change list");
  for (const timespec& when : {timespec{1000000000, 123456789}, timespec{1000000000, 123456790}}) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree_.Path("done.csv").c_str(), times, 0), 0);
    EXPECT_EQ(file->ModifiedTime(), 1000000000123456789u + (when.tv_nsec - 123456789));
  }
  seam_.fstat_error = EIO;
  EXPECT_EQ(FailureOf([&] { file->ModifiedTime(); }),
            "change list: cannot read " + tree_.Path("done.csv") + ": " + std::strerror(EIO));
}

TEST_F(PosixFilesTest, CreatesAMissingFileWithTheProgramsSpelling) {
  tree_.Dir("Wc/Bbs");
  bool created = false;
  auto file = files_->Open("C:\\WC\\BBS\\AllFiles.Dat", OpenMode::kReadWriteCreate, "ALLFILES.DAT",
                           &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(file->HostPath(), tree_.Path("Wc/Bbs/AllFiles.Dat"));
  EXPECT_EQ(file->Length(), 0u);
  EXPECT_FALSE(file->ReadOnly());
  file->Close();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree_.Path("Wc/Bbs"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"AllFiles.Dat"});

  // Found again, under another spelling too, and not created again.
  file = files_->Open("C:\\wc\\bbs\\ALLFILES.DAT", OpenMode::kReadWriteCreate, "ALLFILES.DAT",
                      &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(file->HostPath(), tree_.Path("Wc/Bbs/AllFiles.Dat"));
}

TEST_F(PosixFilesTest, MissingFilesAreNotCreatedOtherwise) {
  tree_.Dir("Bbs");
  struct Case {
    std::string dos_path;
    OpenMode mode;
    std::string host_relative;
    // The message spells a name found as it stands on the disk, a file
    // name not there in any spelling in upper case, a directory as given.
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\BBS\\AllFiles.Dat", OpenMode::kRead, "Bbs/AllFiles.Dat", "Bbs/ALLFILES.DAT"},
           {"C:\\BBS\\AllFiles.Dat", OpenMode::kReadWrite, "Bbs/AllFiles.Dat", "Bbs/ALLFILES.DAT"},
           {"C:\\NoDir\\ALLFILES.DAT", OpenMode::kReadWriteCreate, "NoDir/ALLFILES.DAT",
            "NoDir/ALLFILES.DAT"},
           {"C:\\NoDir\\AllFiles.dat", OpenMode::kReadIfExists, "NoDir/AllFiles.dat",
            "NoDir/ALLFILES.DAT"},
       }) {
    SCOPED_TRACE(c.dos_path);
    bool created = true;
    EXPECT_EQ(FailureOf([&] { files_->Open(c.dos_path, c.mode, "ALLFILES.DAT", &created); }),
              "ALLFILES.DAT: cannot open " + tree_.Path(c.shown) + ": No such file or directory");
    EXPECT_FALSE(created);
    EXPECT_FALSE(tree_.Exists(c.host_relative));
  }
}

TEST_F(PosixFilesTest, ReadIfExistsFindsNothingInAnExistingDirectory) {
  tree_.Dir("Bbs");
  EXPECT_EQ(files_->Open("C:\\BBS\\ALLFILES.DAT", OpenMode::kReadIfExists, "ALLFILES.DAT"),
            nullptr);
  EXPECT_FALSE(tree_.Exists("Bbs/ALLFILES.DAT"));
  tree_.File("Bbs/allfiles.dat", "abc");
  auto file = files_->Open("C:\\BBS\\ALLFILES.DAT", OpenMode::kReadIfExists, "ALLFILES.DAT");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(ReadAll(*file, 0, 10), "abc");
}

TEST_F(PosixFilesTest, OnlyRegularFilesOpenAndNothingBlocks) {
  tree_.Dir("dir");
  ASSERT_EQ(::mkfifo(tree_.Path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string dos_path;
    std::string host_path;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {"C:\\FIFO", tree_.Path("fifo"), "a FIFO"},
      {"C:\\DIR", tree_.Path("dir"), "a directory"},
      {"/dev/null", "/dev/null", "a character device"},
  };
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kReadWriteCreate}) {
      SCOPED_TRACE(c.dos_path + " mode " + std::to_string(static_cast<int>(mode)));
      std::string cause = FailureOf([&] { files_->Open(c.dos_path, mode, "ALLFILES.DAT"); });
      std::string prefix = "ALLFILES.DAT: cannot open " + c.host_path + ": ";
      ASSERT_EQ(cause.rfind(prefix, 0), 0u) << cause;
      // A directory refuses O_RDWR itself; everything else opens and is refused after.
      if (mode == OpenMode::kRead || c.kind != "a directory") {
        EXPECT_EQ(cause, prefix + "not a regular file but " + c.kind);
      }
      EXPECT_EQ(seam_.closes, static_cast<int>(seam_.fds.size()));  // nothing left open
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(tree_.Path("fifo")));
}

TEST_F(PosixFilesTest, OpensWithoutBlockingThenClearsNonBlocking) {
  tree_.File("ALLFILES.DAT");
  auto file = files_->Open("C:\\ALLFILES.DAT", OpenMode::kReadWrite, "ALLFILES.DAT");
  ASSERT_EQ(seam_.fds.size(), 1u);
  for (int flags : seam_.open_flags) {
    EXPECT_TRUE(flags & O_NONBLOCK);
    EXPECT_TRUE(flags & O_CLOEXEC);
  }
  int fd = seam_.fds[0];
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST_F(PosixFilesTest, PathFailuresNameTheSubjectAndThePath) {
  EXPECT_EQ(FailureOf([&] {
              files_->Open("D:\\BBS\\ALLFILES.DAT", OpenMode::kReadWriteCreate, "ALLFILES.DAT");
            }),
            "ALLFILES.DAT: cannot open D:\\BBS\\ALLFILES.DAT: drive D: is not mapped; set "
            "TAMRIX_DRIVE_D to its host directory");
  EXPECT_TRUE(seam_.open_flags.empty());
}

// Every entry under `root`, as paths relative to it, sorted.
std::vector<std::string> Entries(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    names.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A directory holding names that differ only in case.
struct TwinCase {
  std::string name;
  std::vector<std::string> dirs;
  std::vector<std::string> files;
  std::string dos_path;  // under C:
  std::string subject;
  OpenMode mode;
  std::string opened;  // the host path opened, relative to the root; "" when refused
  std::string cause;   // after "<subject>: cannot open C:<dos_path>: ", with <root> for the root
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class PosixFilesTwinsTest : public PosixFilesTest,
                            public ::testing::WithParamInterface<TwinCase> {};

TEST_P(PosixFilesTwinsTest, FileNamesDifferingInCaseAreRefusedButDirectoriesKeepTheExactMatch) {
  const TwinCase& c = GetParam();
  for (const std::string& dir : c.dirs) tree_.Dir(dir);
  for (const std::string& file : c.files) tree_.File(file, file);
  const std::vector<std::string> before = Entries(tree_.Root());
  bool created = true;
  std::unique_ptr<File> file;
  const std::string cause =
      FailureOf([&] { file = files_->Open("C:" + c.dos_path, c.mode, c.subject, &created); });
  if (c.opened.empty()) {
    std::string expected = c.subject + ": cannot open C:" + c.dos_path + ": " + c.cause;
    for (std::size_t at; (at = expected.find("<root>")) != std::string::npos;) {
      expected.replace(at, 6, tree_.Root());
    }
    EXPECT_EQ(cause, expected);
    EXPECT_TRUE(seam_.open_flags.empty());
  } else {
    ASSERT_EQ(cause, "");
    EXPECT_EQ(file->HostPath(), tree_.Path(c.opened));
    EXPECT_EQ(ReadAll(*file, 0, 100), c.opened);
  }
  EXPECT_FALSE(created);
  EXPECT_EQ(Entries(tree_.Root()), before);
  EXPECT_EQ(seam_.opendirs, seam_.closedirs);
}

const char kTwinsCause[] =
    " differ only in case; DOS holds one file by that name, so one of them was made by mistake";

INSTANTIATE_TEST_SUITE_P(
    Homes, PosixFilesTwinsTest,
    ::testing::Values(
        TwinCase{"DatabaseBesideItsExactName",
                 {"Bbs"},
                 {"Bbs/ALLFILES.DAT", "Bbs/allfiles.dat"},
                 "\\BBS\\ALLFILES.DAT",
                 "ALLFILES.DAT",
                 OpenMode::kReadWriteCreate,
                 "",
                 "<root>/Bbs/ALLFILES.DAT and <root>/Bbs/allfiles.dat" + std::string(kTwinsCause)},
        TwinCase{"ConfigurationBesideItsExactName",
                 {"Wc"},
                 {"Wc/MakeWild.dat", "Wc/makewild.dat"},
                 "\\WC\\MakeWild.dat",
                 "MakeWild.dat",
                 OpenMode::kRead,
                 "",
                 "<root>/Wc/MakeWild.dat and <root>/Wc/makewild.dat" + std::string(kTwinsCause)},
        TwinCase{"RejectListBesideItsExactName",
                 {"Wc"},
                 {"Wc/BADKEYS.LST", "Wc/badkeys.lst"},
                 "\\WC\\BADKEYS.LST",
                 "BADKEYS.LST",
                 OpenMode::kRead,
                 "",
                 "<root>/Wc/BADKEYS.LST and <root>/Wc/badkeys.lst" + std::string(kTwinsCause)},
        TwinCase{"DatabaseInTheDryRun",
                 {"Bbs"},
                 {"Bbs/ALLFILES.DAT", "Bbs/AllFiles.dat"},
                 "\\BBS\\ALLFILES.DAT",
                 "ALLFILES.DAT",
                 OpenMode::kReadIfExists,
                 "",
                 "<root>/Bbs/ALLFILES.DAT and <root>/Bbs/AllFiles.dat" + std::string(kTwinsCause)},
        TwinCase{"ThreeNamesNoneExact",
                 {"Bbs"},
                 {"Bbs/AllFiles.Dat", "Bbs/allfiles.dat", "Bbs/ALLFILES.dat"},
                 "\\BBS\\ALLFILES.DAT",
                 "ALLFILES.DAT",
                 OpenMode::kReadWriteCreate,
                 "",
                 "<root>/Bbs/ALLFILES.dat, <root>/Bbs/AllFiles.Dat and <root>/Bbs/allfiles.dat" +
                     std::string(kTwinsCause)},
        TwinCase{"OneOtherSpellingIsTaken",
                 {"Bbs"},
                 {"Bbs/allfiles.dat"},
                 "\\BBS\\ALLFILES.DAT",
                 "ALLFILES.DAT",
                 OpenMode::kReadWriteCreate,
                 "Bbs/allfiles.dat",
                 ""},
        TwinCase{"DirectoryOnTheWayTakesItsExactName",
                 {"BBS", "bbs"},
                 {"BBS/ALLFILES.DAT", "bbs/ALLFILES.DAT"},
                 "\\BBS\\ALLFILES.DAT",
                 "ALLFILES.DAT",
                 OpenMode::kReadWrite,
                 "BBS/ALLFILES.DAT",
                 ""},
        TwinCase{"DirectoryOnTheWayWithoutExactName",
                 {"Bbs", "bbs"},
                 {"Bbs/ALLFILES.DAT"},
                 "\\BBS\\ALLFILES.DAT",
                 "ALLFILES.DAT",
                 OpenMode::kReadWriteCreate,
                 "",
                 "<root>/Bbs and <root>/bbs both match BBS and neither exactly"}),
    [](const ::testing::TestParamInfo<TwinCase>& info) { return info.param.name; });

// A directory whose listing fails.
struct UnlistableCase {
  std::string name;
  std::string unlistable;  // relative to the root; "" for the root itself
  int opendir_error;
  int readdir_error;
  OpenMode mode;
  std::string cause;  // after "ALLFILES.DAT: cannot open C:\WC\FILEDB\ALLFILES.DAT: "
};

void PrintTo(const UnlistableCase& c, std::ostream* os) { *os << c.name; }

class PosixFilesUnlistableTest : public PosixFilesTest,
                                 public ::testing::WithParamInterface<UnlistableCase> {};

TEST_P(PosixFilesUnlistableTest, IsAFailureNamingTheDirectoryAndCreatesNothing) {
  const UnlistableCase& c = GetParam();
  tree_.Dir("wc/filedb");
  tree_.File("wc/filedb/allfiles.dat", "record");
  seam_.unlistable = c.unlistable.empty() ? tree_.Root() : tree_.Path(c.unlistable);
  seam_.opendir_error = c.opendir_error;
  seam_.readdir_error = c.readdir_error;
  bool created = true;
  std::string cause = FailureOf(
      [&] { files_->Open("C:\\WC\\FILEDB\\ALLFILES.DAT", c.mode, "ALLFILES.DAT", &created); });
  EXPECT_EQ(cause, "ALLFILES.DAT: cannot open C:\\WC\\FILEDB\\ALLFILES.DAT: cannot list " +
                       seam_.unlistable + c.cause);
  EXPECT_FALSE(created);
  EXPECT_TRUE(seam_.open_flags.empty());
  EXPECT_EQ(Entries(tree_.Root()),
            (std::vector<std::string>{"wc", "wc/filedb", "wc/filedb/allfiles.dat"}));
  EXPECT_EQ(seam_.opendirs, seam_.closedirs);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PosixFilesUnlistableTest,
    ::testing::Values(
        UnlistableCase{"RefusedAtTheOpen", "wc/filedb", EACCES, 0, OpenMode::kReadWriteCreate,
                       " to find ALLFILES.DAT: Permission denied"},
        UnlistableCase{"OutOfMemoryAtTheOpen", "wc/filedb", ENOMEM, 0, OpenMode::kReadWriteCreate,
                       " to find ALLFILES.DAT: Cannot allocate memory"},
        UnlistableCase{"ReadErrorPartWay", "wc/filedb", 0, EIO, OpenMode::kReadWriteCreate,
                       " to find ALLFILES.DAT: Input/output error"},
        UnlistableCase{"InTheDryRun", "wc/filedb", EACCES, 0, OpenMode::kReadIfExists,
                       " to find ALLFILES.DAT: Permission denied"},
        UnlistableCase{"ForReadingOnly", "wc/filedb", 0, EIO, OpenMode::kRead,
                       " to find ALLFILES.DAT: Input/output error"},
        UnlistableCase{"DirectoryOnTheWay", "", EACCES, 0, OpenMode::kReadWriteCreate,
                       " to find WC: Permission denied"}),
    [](const ::testing::TestParamInfo<UnlistableCase>& info) { return info.param.name; });

TEST_F(PosixFilesTest, ExactNameIsTakenWhereItsDirectoryCannotBeListed) {
  tree_.Dir("filedb");
  tree_.File("filedb/ALLFILES.DAT", "record");
  tree_.File("filedb/allfiles.dat", "stray");  // unseen: the listing fails
  seam_.unlistable = tree_.Path("filedb");
  for (const auto& [opendir_error, readdir_error] : {std::pair{EACCES, 0}, std::pair{0, EIO}}) {
    SCOPED_TRACE(opendir_error != 0 ? "opendir" : "readdir");
    seam_.opendir_error = opendir_error;
    seam_.readdir_error = readdir_error;
    bool created = true;
    auto file = files_->Open("C:\\filedb\\ALLFILES.DAT", OpenMode::kReadWriteCreate, "ALLFILES.DAT",
                             &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(file->HostPath(), tree_.Path("filedb/ALLFILES.DAT"));
    EXPECT_EQ(ReadAll(*file, 0, 10), "record");
  }
  EXPECT_EQ(seam_.opendirs, seam_.closedirs);
}

// What happens to the empty configuration file just before the check that
// comes right before its delete.
struct ChangeCase {
  std::string name;
  void (*change)(const TempTree& tree);
  std::string cause;  // after "MAKEWILD.DAT: cannot delete <path>: "; "" when deleted
  std::string left;   // the bytes under the name afterwards, or "<missing>"
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PosixFilesDeleteTest : public PosixFilesTest,
                             public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PosixFilesDeleteTest, AnEmptyFileIsDeletedOnlyWhileItsNameStillStandsForIt) {
  const ChangeCase& c = GetParam();
  tree_.Dir("Wc");
  tree_.File("Wc/MakeWild.dat");
  const std::string path = tree_.Path("Wc/MakeWild.dat");
  auto file = files_->Open("C:\\WC\\MAKEWILD.DAT", OpenMode::kRead, "MAKEWILD.DAT");
  ASSERT_EQ(file->Length(), 0u);
  file->Close();
  bool changed = false;
  seam_.before_stat = [&](const char*) {
    if (!changed && c.change != nullptr) c.change(tree_);
    changed = true;
  };
  seam_.calls_made.clear();
  EXPECT_EQ(FailureOf([&] { files_->DeleteIfEmpty(*file, "MAKEWILD.DAT"); }),
            c.cause.empty() ? "" : "MAKEWILD.DAT: cannot delete " + path + ": " + c.cause);
  std::vector<std::string> expected_calls = {"stat " + path};
  if (c.cause.empty()) expected_calls.push_back("unlink " + path);
  EXPECT_EQ(seam_.calls_made, expected_calls);
  EXPECT_EQ(tree_.Read("Wc/MakeWild.dat"), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PosixFilesDeleteTest,
    ::testing::Values(
        ChangeCase{"Unchanged", nullptr, "", "<missing>"},
        ChangeCase{"ReplacedByAnotherEmptyFile",
                   [](const TempTree& tree) {
                     tree.File("Wc/new.tmp");
                     std::filesystem::rename(tree.Path("Wc/new.tmp"), tree.Path("Wc/MakeWild.dat"));
                   },
                   "another file took its name after it was found empty; nothing was deleted", ""},
        ChangeCase{"ReplacedByAWholeFile",
                   [](const TempTree& tree) {
                     tree.File("Wc/new.tmp", "configuration");
                     std::filesystem::rename(tree.Path("Wc/new.tmp"), tree.Path("Wc/MakeWild.dat"));
                   },
                   "another file took its name after it was found empty; nothing was deleted",
                   "configuration"},
        ChangeCase{"WrittenTo", [](const TempTree& tree) { tree.File("Wc/MakeWild.dat", "3.90"); },
                   "it was written to after it was found empty; nothing was deleted", "3.90"},
        ChangeCase{
            "Removed",
            [](const TempTree& tree) { std::filesystem::remove(tree.Path("Wc/MakeWild.dat")); },
            "No such file or directory", "<missing>"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// Host paths, as the user types them for the change list.
TEST_F(PosixFilesTest, CreatesANewHostFileAndNeverOverwrites) {
  auto file = files_->OpenHostFile(tree_.Path("plan.csv"), HostOpenMode::kCreateNew, "change list");
  EXPECT_FALSE(file->ReadOnly());
  file->WriteAt(0, "a,b\r\n", 5);
  file->WriteAt(5, "c\r\n", 3);
  file->Close();
  EXPECT_EQ(tree_.Read("plan.csv"), "a,b\r\nc\r\n");
  EXPECT_TRUE(seam_.open_flags.back() & O_EXCL);

  tree_.Dir("dir");
  ASSERT_EQ(::symlink(tree_.Path("nowhere").c_str(), tree_.Path("dangling").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    std::string cause;
  };
  const Case cases[] = {
      {"a file", tree_.Path("plan.csv"), "File exists"},
      {"a directory", tree_.Path("dir"), "File exists"},
      {"a dangling symbolic link", tree_.Path("dangling"), "File exists"},
      {"no such directory", tree_.Path("none/plan.csv"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        FailureOf([&] { files_->OpenHostFile(c.path, HostOpenMode::kCreateNew, "change list"); }),
        "change list: cannot create " + c.path + ": " + c.cause);
  }
  EXPECT_EQ(tree_.Read("plan.csv"), "a,b\r\nc\r\n");
  EXPECT_FALSE(tree_.Exists("nowhere"));
  EXPECT_EQ(seam_.closes, static_cast<int>(seam_.fds.size()));
}

// A host file is created for its owner alone. Permissions() is the mode an
// open found; SetPermissions takes the umask off the bits, as a file
// created with them would get, and leaves the umask as it was.
TEST_F(PosixFilesTest, PermissionsAreSetLessTheUmask) {
  const mode_t process_mask = ::umask(0);
  ::umask(process_mask);
  static mode_t mask;
  static int fchmod_error;
  mask = 0;
  fchmod_error = 0;
  CallSwap umask_swap(posix_calls.umask, [](mode_t to) { return std::exchange(mask, to); });
  CallSwap fchmod_swap(posix_calls.fchmod, [](int fd, mode_t mode) {
    if (fchmod_error == 0) return ::fchmod(fd, mode);
    errno = fchmod_error;
    return -1;
  });
  struct Case {
    unsigned umask;
    std::uint32_t bits;
    std::uint32_t mode;
  };
  const Case cases[] = {{022, 0666, 0644}, {077, 0640, 0600}, {027, 0664, 0640}, {0, 0444, 0444}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string path = tree_.Path("list" + std::to_string(c.mode) + ".csv");
    auto file = files_->OpenHostFile(path, HostOpenMode::kCreateNew, "change list");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u & ~process_mask);
    EXPECT_EQ(file->Permissions(), st.st_mode & 07777);
    mask = c.umask;
    file->SetPermissions(c.bits);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(mask, c.umask);
  }
  tree_.File("ALLFILES.DAT");
  ASSERT_EQ(::chmod(tree_.Path("ALLFILES.DAT").c_str(), 0640), 0);
  auto database = files_->Open("C:\\ALLFILES.DAT", OpenMode::kReadWrite, "ALLFILES.DAT");
  EXPECT_EQ(database->Permissions(), 0640u);
  fchmod_error = EPERM;
  EXPECT_EQ(FailureOf([&] { database->SetPermissions(0600); }),
            "ALLFILES.DAT: cannot set the permissions of " + tree_.Path("ALLFILES.DAT") +
                ": Operation not permitted");
}

// The failure of two names for one DOS file tells which files they are.
TEST_F(PosixFilesTest, TwinNamesTellTheirFiles) {
  tree_.File("ALLFILES.DAT");
  tree_.File("AllFiles.dat");
  std::vector<FileIdentity> expected;
  for (const char* name : {"ALLFILES.DAT", "AllFiles.dat"}) {
    struct stat st;
    ASSERT_EQ(::stat(tree_.Path(name).c_str(), &st), 0);
    expected.push_back(
        {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
  try {
    files_->Open("C:\\ALLFILES.DAT", OpenMode::kReadWrite, "ALLFILES.DAT");
    ADD_FAILURE() << "opened";
  } catch (const NameTwinsFailure& failure) {
    EXPECT_EQ(failure.Twins(), expected);
  }
}

TEST_F(PosixFilesTest, HostPathsAreTakenAsTheyStand) {
  // No drive letter is mapped and no name matched without regard to case.
  tree_.File("Done.csv", "record\r\n");
  EXPECT_EQ(FailureOf([&] {
              files_->OpenHostFile(tree_.Path("DONE.CSV"), HostOpenMode::kRead, "change list");
            }),
            "change list: cannot open " + tree_.Path("DONE.CSV") + ": No such file or directory");
  EXPECT_EQ(
      FailureOf([&] { files_->OpenHostFile("C:\\Done.csv", HostOpenMode::kRead, "change list"); }),
      "change list: cannot open C:\\Done.csv: No such file or directory");
  auto file = files_->OpenHostFile(tree_.Path("Done.csv"), HostOpenMode::kRead, "change list");
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(ReadAll(*file, 0, 100), "record\r\n");
  EXPECT_EQ(
      FailureOf([&] { files_->OpenHostFile("/dev/null", HostOpenMode::kRead, "change list"); }),
      "change list: cannot open /dev/null: not a regular file but a character device");
}

// A call interrupted by a signal (EINTR) is made again: every other read and
// write call is, and each moves one byte.
TEST_F(PosixFilesTest, InterruptedReadsAndWritesAreMadeAgain) {
  tree_.File("DATA", "0123456789");
  seam_.chunk = 1;
  seam_.interrupt = true;
  auto file = files_->Open("C:\\data", OpenMode::kReadWrite, "DATA");
  EXPECT_EQ(ReadAll(*file, 2, 6), "234567");
  EXPECT_EQ(seam_.preads, 2 * 6);
  file->WriteAt(8, "ab", 2);
  EXPECT_EQ(seam_.pwrites, 2 * 2);
  file->Close();
  EXPECT_EQ(tree_.Read("DATA"), "01234567ab");
}

// The run lock is an open-file-description lock: an exclusive one needs a
// descriptor open for writing.
TEST_F(PosixFilesTest, AnExclusiveLockNeedsAFileOpenForWriting) {
  tree_.File("ALLFILES.DAT", "0123456789");
  auto read_only = files_->Open("C:\\ALLFILES.DAT", OpenMode::kRead, "ALLFILES.DAT");
  EXPECT_EQ(FailureOf([&] { read_only->Lock(LockKind::kExclusive); }),
            "ALLFILES.DAT: cannot lock " + tree_.Path("ALLFILES.DAT") + " at byte " +
                std::to_string(kRunLockOffset) + ": " + std::strerror(EBADF));
  EXPECT_TRUE(read_only->Lock(LockKind::kShared).Taken());
  // Nothing was written past the data.
  EXPECT_EQ(std::filesystem::file_size(tree_.Path("ALLFILES.DAT")), 10u);
}

// The POSIX realisation of the file contract: drive C: is a temporary tree,
// under the real calls with the faults the contract asks for.
class PosixContractFiles : public ContractFiles {
 public:
  PosixContractFiles() { env_.values["TAMRIX_DRIVE_C"] = tree_.Root(); }
  ~PosixContractFiles() override {
    if (holder_ >= 0) ::close(holder_);
  }

  FileSystem& Files() override { return *files_; }
  void Put(const std::string& name, const std::string& bytes) override { tree_.File(name, bytes); }
  std::string Read(const std::string& name) override { return tree_.Read(name); }
  std::string Dos(const std::string& name) override { return "C:\\" + name; }
  std::string Host(const std::string& name) override { return tree_.Path(name); }
  void LimitCalls(std::size_t most) override { seam_.chunk = most; }
  std::string FailWriteCall(int nth) override {
    seam_.fail_pwrite_at = seam_.pwrites + nth;
    return std::strerror(ENOSPC);
  }
  int WritingRefusals() override { return 3; }
  std::string RefuseWriting(const std::string&, int which) override {
    const int errors[] = {EACCES, EPERM, EROFS};
    seam_.refuse_read_write = errors[which];
    return std::strerror(errors[which]);
  }
  std::string FailReadWriteOpen() override {
    seam_.refuse_read_write = EIO;
    return std::strerror(EIO);
  }
  std::string FailClose() override {
    seam_.close_error = EIO;
    return std::strerror(EIO);
  }
  std::string NameTaken() override { return std::strerror(EEXIST); }
  // A lock of the process's own kind (F_SETLK), which conflicts with the
  // run lock as another process's would.
  std::uint64_t LockWholeFile(const std::string& name) override {
    holder_ = ::open(tree_.Path(name).c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(holder_, F_SETLK, &whole), 0) << std::strerror(errno);
    return static_cast<std::uint64_t>(::getpid());
  }
  void LockInTheWayGoes() override { seam_.refuse_locks = true; }
  void KeepNoLocks() override { seam_.keep_no_locks = true; }
  int Calls(Call call) override {
    switch (call) {
      case Call::kOpen:
        return static_cast<int>(seam_.open_flags.size());
      case Call::kRead:
        return seam_.preads;
      case Call::kWrite:
        return seam_.pwrites;
      case Call::kClose:
        return seam_.closes;
    }
    return 0;
  }

 private:
  TempTree tree_;
  MapEnvironment env_;
  Seam seam_;
  std::unique_ptr<FileSystem> files_ = MakeHostFileSystem(env_);
  int holder_ = -1;  // the descriptor of LockWholeFile
};

INSTANTIATE_TEST_SUITE_P(
    Posix, FileContractTest,
    ::testing::Values(ContractHost{
        "Posix",
        [] { return std::unique_ptr<ContractFiles>(std::make_unique<PosixContractFiles>()); }}),
    ContractName);

}  // namespace
}  // namespace tamrix
