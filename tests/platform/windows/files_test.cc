#include "platform/windows/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/environment.h"
#include "platform/file_contract.h"
#include "platform/host.h"
#include "platform/windows/calls.h"
#include "platform/windows/text.h"
#include "support/failure_of.h"
#include "support/memory_terminal.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

// A temporary directory, removed with its contents at the end. Names are
// given as UTF-16 relative paths; `Dos` spells one as the program does.
class WindowsTree {
 public:
  // The process id keeps test programs running side by side apart, and the counter keeps the trees
  // of one process apart: process 1234 gets tamrix-files-1234-1, then tamrix-files-1234-2.
  WindowsTree() {
    static int count = 0;
    root_ =
        fs::temp_directory_path() / (L"tamrix-files-" + std::to_wstring(::GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(++count));
    fs::create_directories(root_);
  }
  ~WindowsTree() {
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the program. If a file is still held open the directory may
    // stay behind.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  WindowsTree(const WindowsTree&) = delete;
  WindowsTree& operator=(const WindowsTree&) = delete;

  // The DOS path (code page 437 bytes) of `relative` ("BBS\\ALLFILES.DAT").
  std::string Dos(std::string_view relative = "") const {
    // Only the root is converted; `relative` is appended byte for byte, so a test can pass raw
    // code page 437 bytes or a control byte. Without it the result has no trailing backslash.
    std::string out = WideToCp437(root_.wstring());
    if (!relative.empty()) out += "\\" + std::string(relative);
    return out;
  }
  fs::path Path(const std::wstring& relative) const { return root_ / relative; }

  void Dir(const std::wstring& relative) const { fs::create_directories(Path(relative)); }
  void File(const std::wstring& relative, std::string_view bytes = "") const {
    // Opening this way empties an existing file, so the new bytes replace the old ones.
    std::ofstream out(Path(relative), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  std::string Read(const std::wstring& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    // The marker tells a missing file from an empty one, which gives "".
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::wstring& relative) const { return fs::exists(Path(relative)); }

 private:
  fs::path root_;
};

// The real calls with faults a test can arm, and a record of them: while a
// Seam lives, the table's file calls are its own.
struct Seam;
Seam* g_seam = nullptr;

struct Seam {
  DWORD refuse_read_write = 0;                      // an open for writing fails with this error
  DWORD fail_create = 0;                            // every open fails with this error
  DWORD chunk = std::numeric_limits<DWORD>::max();  // most bytes moved per call
  int fail_write_at = 0;  // the n-th write call (from 1) fails with ERROR_DISK_FULL
  DWORD close_error = 0;  // close closes, then reports this error
  // Locks granted without being taken; or every other lock of the run byte
  // refused (ERROR_LOCK_VIOLATION), from the first, the others real.
  bool keep_no_locks = false;
  bool refuse_locks = false;
  int run_byte_locks = 0;

  // Each attempt to open is recorded, even one that an armed fault refuses.
  std::vector<DWORD> accesses;
  std::vector<DWORD> dispositions;
  // Counts successful opens only, so it equals `closes` when each opened handle was closed once.
  int handles = 0;
  int reads = 0;
  int writes = 0;
  int closes = 0;

  Seam() { g_seam = this; }
  ~Seam() { g_seam = nullptr; }
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

  // FALSE with `error` for GetLastError.
  static BOOL Fails(DWORD error) {
    ::SetLastError(error);
    return FALSE;
  }

  // The run byte's offset as an OVERLAPPED gives it.
  static std::uint64_t OffsetOf(const OVERLAPPED* at) {
    return (static_cast<std::uint64_t>(at->OffsetHigh) << 32) | at->Offset;
  }

 private:
  const WindowsCalls real_ = windows_calls;
  CallSwap<decltype(WindowsCalls::create_file)> create_{
      windows_calls.create_file,
      [](LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
         DWORD attributes, HANDLE model) -> HANDLE {
        Seam& s = *g_seam;
        s.accesses.push_back(access);
        s.dispositions.push_back(disposition);
        DWORD error = s.fail_create;
        if ((access & GENERIC_WRITE) && s.refuse_read_write != 0) error = s.refuse_read_write;
        if (error != 0) {
          ::SetLastError(error);
          return INVALID_HANDLE_VALUE;
        }
        const HANDLE file =
            s.real_.create_file(path, access, share, security, disposition, attributes, model);
        if (file != INVALID_HANDLE_VALUE) ++s.handles;
        return file;
      }};
  CallSwap<decltype(WindowsCalls::read_file)> read_{
      windows_calls.read_file, [](HANDLE file, LPVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED at) {
        Seam& s = *g_seam;
        ++s.reads;
        return s.real_.read_file(file, buf, std::min(n, s.chunk), done, at);
      }};
  CallSwap<decltype(WindowsCalls::write_file)> write_{
      windows_calls.write_file,
      [](HANDLE file, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED at) {
        Seam& s = *g_seam;
        if (++s.writes == s.fail_write_at) {
          *done = 0;
          return Fails(ERROR_DISK_FULL);
        }
        return s.real_.write_file(file, buf, std::min(n, s.chunk), done, at);
      }};
  CallSwap<decltype(WindowsCalls::lock_file)> lock_{
      windows_calls.lock_file,
      [](HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
        Seam& s = *g_seam;
        if (s.keep_no_locks) return TRUE;
        if (s.refuse_locks && OffsetOf(at) == kRunLockOffset && ++s.run_byte_locks % 2 == 1) {
          return Fails(ERROR_LOCK_VIOLATION);
        }
        return s.real_.lock_file(file, flags, reserved, low, high, at);
      }};
  CallSwap<decltype(WindowsCalls::unlock_file)> unlock_{
      windows_calls.unlock_file,
      [](HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
        Seam& s = *g_seam;
        return s.keep_no_locks ? TRUE : s.real_.unlock_file(file, reserved, low, high, at);
      }};
  CallSwap<decltype(WindowsCalls::close_handle)> close_{
      windows_calls.close_handle, [](HANDLE file) {
        Seam& s = *g_seam;
        ++s.closes;
        if (!s.real_.close_handle(file)) return FALSE;
        return s.close_error == 0 ? TRUE : Fails(s.close_error);
      }};
};

class WindowsFilesTest : public ::testing::Test {
 protected:
  std::string ReadAll(File& file, std::uint64_t offset, std::size_t n) {
    std::string buf(n, '?');
    // Cutting the buffer to the count returned makes a short read visible: 10 bytes asked of a
    // file holding "abc" give "abc".
    buf.resize(file.ReadAt(offset, buf.data(), n));
    return buf;
  }

  WindowsTree tree_;
  MapEnvironment env_;  // no drive mapped: drive letters are the host's own
  Seam seam_;
  std::unique_ptr<FileSystem> files_ = MakeHostFileSystem(env_);
};

TEST(WindowsEnvironmentTest, ValuesAreCodePage437Bytes) {
  const wchar_t* name = L"TAMRIX_TEST_ENVIRONMENT_VARIABLE";
  WindowsEnvironment env;
  ASSERT_TRUE(::SetEnvironmentVariableW(name, L"Z:\\srv\\CAF\u00c9\\"));
  EXPECT_EQ(env.Get("TAMRIX_TEST_ENVIRONMENT_VARIABLE"), "Z:\\srv\\CAF\x90\\");
  // The euro sign has no code in page 437 and comes back as a question mark, while the accented
  // letter above has one, 0x90.
  ASSERT_TRUE(::SetEnvironmentVariableW(name, L"C:\\\u20ac"));
  EXPECT_EQ(env.Get("TAMRIX_TEST_ENVIRONMENT_VARIABLE"), "C:\\?");
  const std::wstring long_value(1000, L'x');  // longer than the first buffer
  ASSERT_TRUE(::SetEnvironmentVariableW(name, long_value.c_str()));
  EXPECT_EQ(env.Get("TAMRIX_TEST_ENVIRONMENT_VARIABLE"), std::string(1000, 'x'));
  // A null value removes the variable, and an unset variable reads as an empty string.
  ASSERT_TRUE(::SetEnvironmentVariableW(name, nullptr));
  EXPECT_EQ(env.Get("TAMRIX_TEST_ENVIRONMENT_VARIABLE"), "");
}

TEST(WindowsErrorTextTest, IsTheSystemsMessageWithoutItsEnd) {
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
    const std::string text = WindowsErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text, "error " + std::to_string(error));
  }
  // A number the system has no message for falls back to its decimal form; the loop above makes
  // sure that known errors do not.
  EXPECT_EQ(WindowsErrorText(0x2fffffff), "error 805306367");
}

TEST_F(WindowsFilesTest, CreatesAMissingFileWithTheProgramsSpelling) {
  tree_.Dir(L"Wc\\Bbs");
  bool created = false;
  auto file = files_->Open(tree_.Dos("WC\\BBS\\AllFiles.Dat"), OpenMode::kReadWriteCreate,
                           "ALLFILES.DAT", &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(file->Length(), 0u);
  EXPECT_FALSE(file->ReadOnly());
  file->Close();
  // The directory is listed because a lookup by name ignores case here and would accept any
  // spelling; the listing shows the one stored.
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(tree_.Path(L"Wc\\Bbs"))) {
    names.push_back(entry.path().filename().wstring());
  }
  EXPECT_EQ(names, std::vector<std::wstring>{L"AllFiles.Dat"});

  // Found again, under another spelling too, and not created again.
  file = files_->Open(tree_.Dos("wc\\bbs\\ALLFILES.DAT"), OpenMode::kReadWriteCreate,
                      "ALLFILES.DAT", &created);
  EXPECT_FALSE(created);
  EXPECT_FALSE(file->ReadOnly());
}

TEST_F(WindowsFilesTest, MissingFilesAreNotCreatedOtherwise) {
  tree_.Dir(L"Bbs");
  struct Case {
    std::string relative;
    OpenMode mode;
    // Tells a missing file from a missing directory. The latter fails even under kReadIfExists,
    // which tolerates only the former.
    DWORD error;
    // Only the last part changes: "NoDir\\AllFiles.dat" is shown as "NoDir\\ALLFILES.DAT", the
    // directory as it was given.
    std::string shown;  // the file name that is not there in upper case
  };
  for (const Case& c : std::vector<Case>{
           {"BBS\\AllFiles.Dat", OpenMode::kRead, ERROR_FILE_NOT_FOUND, "BBS\\ALLFILES.DAT"},
           {"BBS\\AllFiles.Dat", OpenMode::kReadWrite, ERROR_FILE_NOT_FOUND, "BBS\\ALLFILES.DAT"},
           {"NoDir\\ALLFILES.DAT", OpenMode::kReadWriteCreate, ERROR_PATH_NOT_FOUND,
            "NoDir\\ALLFILES.DAT"},
           {"NoDir\\AllFiles.dat", OpenMode::kReadIfExists, ERROR_PATH_NOT_FOUND,
            "NoDir\\ALLFILES.DAT"},
       }) {
    SCOPED_TRACE(c.relative);
    // Starts as true so that the check below proves a failing Open sets it to false.
    bool created = true;
    const std::string dos = tree_.Dos(c.relative);
    EXPECT_EQ(FailureOf([&] { files_->Open(dos, c.mode, "ALLFILES.DAT", &created); }),
              "ALLFILES.DAT: cannot open " + tree_.Dos(c.shown) + ": " + WindowsErrorText(c.error));
    EXPECT_FALSE(created);
  }
  EXPECT_FALSE(tree_.Exists(L"Bbs\\AllFiles.Dat"));
  EXPECT_FALSE(tree_.Exists(L"NoDir"));
}

TEST_F(WindowsFilesTest, ReadIfExistsFindsNothingInAnExistingDirectory) {
  tree_.Dir(L"Bbs");
  // A missing file is answered with a null pointer here, not with a failure.
  EXPECT_EQ(files_->Open(tree_.Dos("BBS\\ALLFILES.DAT"), OpenMode::kReadIfExists, "ALLFILES.DAT"),
            nullptr);
  EXPECT_FALSE(tree_.Exists(L"Bbs\\ALLFILES.DAT"));
  tree_.File(L"Bbs\\allfiles.dat", "abc");
  auto file = files_->Open(tree_.Dos("BBS\\ALLFILES.DAT"), OpenMode::kReadIfExists, "ALLFILES.DAT");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(ReadAll(*file, 0, 10), "abc");
}

TEST_F(WindowsFilesTest, OnlyRegularFilesOpen) {
  tree_.Dir(L"dir");
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\tamrix-files-test-" + std::to_wstring(::GetCurrentProcessId());
  struct Case {
    std::string dos_path;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {tree_.Dos("DIR"), "a directory"},
      {"NUL", "a character device"},
      {tree_.Dos("NUL"), "a character device"},  // a device name in any directory
      {WideToCp437(pipe_name), "a pipe"},
  };
  // The pipe is made anew for each open because an open uses up the waiting instance; a second one
  // would find it busy and fail for another reason.
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kReadWriteCreate}) {
      SCOPED_TRACE(c.dos_path + " mode " + std::to_string(static_cast<int>(mode)));
      // A pipe instance waiting for a client, taken by each open.
      HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                       PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
      ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
      EXPECT_EQ(FailureOf([&] { files_->Open(c.dos_path, mode, "ALLFILES.DAT"); }),
                "ALLFILES.DAT: cannot open " + c.dos_path + ": not a regular file but " + c.kind);
      EXPECT_EQ(seam_.closes, seam_.handles);  // nothing left open
      ::CloseHandle(pipe);
    }
  }
}

TEST_F(WindowsFilesTest, OthersKeepFullAccessWhileItIsOpen) {
  tree_.File(L"ALLFILES.DAT", "0123456789");
  const std::wstring path = tree_.Path(L"ALLFILES.DAT").wstring();
  // The BBS holds the file open for reading and writing, sharing both.
  HANDLE bbs =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(bbs, INVALID_HANDLE_VALUE);
  // Windows checks sharing both ways: this open must allow the writing the first handle already
  // does, or it is refused. The later open by `other` succeeds only if this one shares writing as
  // well.
  auto file = files_->Open(tree_.Dos("ALLFILES.DAT"), OpenMode::kReadWrite, "ALLFILES.DAT");
  EXPECT_FALSE(file->ReadOnly());
  file->WriteAt(0, "AB", 2);
  // And another can open it for writing while it is open here.
  HANDLE other =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  char bytes[4] = {};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(bbs, bytes, 4, &got, nullptr));
  // The write replaced two bytes of "0123" and is visible through the other handle while the file
  // is still open here.
  EXPECT_EQ(std::string(bytes, got), "AB23");
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  ::CloseHandle(bbs);
}

TEST_F(WindowsFilesTest, AnEmptyFileIsDeletedOnlyWhileItsNameStillStandsForIt) {
  struct Case {
    const char* name;
    // Runs between the close and the delete. A plain function pointer cannot capture, so the tree
    // is passed in.
    void (*change)(const WindowsTree& tree);
    std::string cause;  // after "MAKEWILD.DAT: cannot delete <path>: "; "" when deleted
    std::string left;   // the bytes under the name afterwards, or "<missing>"
  };
  const std::vector<Case> cases = {
      {"unchanged", nullptr, "", "<missing>"},
      {"replaced by another empty file",
       [](const WindowsTree& tree) {
         // The replacement is empty too, so its length cannot give it away; only the file's
         // identity can.
         tree.File(L"new.tmp");
         fs::rename(tree.Path(L"new.tmp"), tree.Path(L"MakeWild.dat"));
       },
       "another file took its name after it was found empty; nothing was deleted", ""},
      {"written to", [](const WindowsTree& tree) { tree.File(L"MakeWild.dat", "3.90"); },
       "it was written to after it was found empty; nothing was deleted", "3.90"},
  };
  const std::string dos = tree_.Dos("MAKEWILD.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Creates the file, or empties the one the case before left.
    tree_.File(L"MakeWild.dat");
    auto file = files_->Open(dos, OpenMode::kRead, "MAKEWILD.DAT");
    ASSERT_EQ(file->Length(), 0u);
    // The closed file object is still passed to DeleteIfEmpty, so what identifies the file has to
    // survive the close.
    file->Close();
    if (c.change != nullptr) c.change(tree_);
    EXPECT_EQ(FailureOf([&] { files_->DeleteIfEmpty(*file, "MAKEWILD.DAT"); }),
              c.cause.empty() ? "" : "MAKEWILD.DAT: cannot delete " + dos + ": " + c.cause);
    EXPECT_EQ(tree_.Read(L"MakeWild.dat"), c.left);
  }
}

TEST_F(WindowsFilesTest, PathBytesAreCodePage437Characters) {
  tree_.Dir(L"CAF\u00c9");
  tree_.File(L"CAF\u00c9\\\u00c7A.DAT", "bytes");
  // The literal is split because a hexadecimal escape takes in every hex digit after it, and the
  // "a" of "a.dat" is one.
  auto file = files_->Open(tree_.Dos("caf\x90\\\x80"
                                     "a.dat"),
                           OpenMode::kReadWrite, "ALLFILES.DAT");
  EXPECT_EQ(ReadAll(*file, 0, 10), "bytes");
}

TEST_F(WindowsFilesTest, AControlByteNamesNoFile) {
  tree_.File(L"AB");
  const std::string dos = tree_.Dos(
      "A\x01"
      "B");
  // The message spells the control byte as four printable characters.
  const std::string shown = tree_.Dos("A\\x01B");
  EXPECT_EQ(FailureOf([&] { files_->Open(dos, OpenMode::kReadWriteCreate, "ALLFILES.DAT"); }),
            "ALLFILES.DAT: cannot open " + shown + ": the name holds a control character (code 1)");
  // The name is refused before the system is asked to open anything, since even a failed open
  // would be recorded.
  EXPECT_TRUE(seam_.accesses.empty());
}

// A home as DOSBox keeps it ("mount m <tree>\DOSBOX"): every path on a
// mapped drive lies in its folder, never above it, where <tree>\WC\FILEDB
// stands as a decoy; the tree's own drive, not mapped, is the host's own.
TEST_F(WindowsFilesTest, AMappedDriveIsItsFolder) {
  tree_.Dir(L"DOSBOX\\WC\\FILEDB");
  tree_.File(L"DOSBOX\\WC\\FILEDB\\ALLFILES.DAT", "dosbox");
  tree_.Dir(L"WC\\FILEDB");
  tree_.File(L"WC\\FILEDB\\ALLFILES.DAT", "decoy");
  env_.values["TAMRIX_DRIVE_M"] = tree_.Dos("DOSBOX");
  env_.values["TAMRIX_DRIVE_N"] = tree_.Dos("DOSBOX\\");
  env_.values["TAMRIX_DRIVE_O"] = tree_.Dos();
  struct Case {
    std::string dos_path;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"M:\\WC\\FILEDB\\ALLFILES.DAT", "dosbox"},
      {"m:wc/filedb//allfiles.dat", "dosbox"},     // relative to the root of M:
      {"N:\\WC\\FILEDB\\ALLFILES.DAT", "dosbox"},  // a folder with a trailing backslash
      {"M:\\..\\..\\WC\\FILEDB\\ALLFILES.DAT", "dosbox"},
      {"M:\\WC\\..\\..\\WC\\X\\..\\FILEDB\\ALLFILES.DAT", "dosbox"},
      {"O:\\DOSBOX\\WC\\..\\..\\WC\\FILEDB\\ALLFILES.DAT", "decoy"},
      {tree_.Dos("WC\\FILEDB\\ALLFILES.DAT"), "decoy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    auto file = files_->Open(c.dos_path, OpenMode::kReadWrite, "ALLFILES.DAT");
    EXPECT_EQ(ReadAll(*file, 0, 10), c.bytes);
  }
  // A file missing there is named by its host path, and created there.
  EXPECT_EQ(
      FailureOf([&] { files_->Open("M:\\WC\\MakeWild.dat", OpenMode::kRead, "MAKEWILD.DAT"); }),
      "MAKEWILD.DAT: cannot open " + tree_.Dos("DOSBOX\\WC\\MAKEWILD.DAT") + ": " +
          WindowsErrorText(ERROR_FILE_NOT_FOUND));
  bool created = false;
  files_->Open("M:\\WC\\New.dat", OpenMode::kReadWriteCreate, "ALLFILES.DAT", &created);
  EXPECT_TRUE(created);
  EXPECT_TRUE(tree_.Exists(L"DOSBOX\\WC\\New.dat"));
}

// Host paths, as the user types them for the change list: CREATE_NEW, which
// fails on a directory's name too.
TEST_F(WindowsFilesTest, ANewHostFileIsCreatedNewAndNeverOverADirectory) {
  const std::string path = tree_.Dos("plan.csv");
  auto file = files_->OpenHostFile(path, HostOpenMode::kCreateNew, "change list");
  EXPECT_EQ(seam_.dispositions.back(), static_cast<DWORD>(CREATE_NEW));
  file->Close();
  tree_.Dir(L"dir");
  const std::string cause = FailureOf(
      [&] { files_->OpenHostFile(tree_.Dos("dir"), HostOpenMode::kCreateNew, "change list"); });
  // Compares only the start of the message, because the cause after it is not fixed here.
  EXPECT_EQ(cause.rfind("change list: cannot create " + tree_.Dos("dir") + ": ", 0), 0u) << cause;
}

// The Windows realisation of the file contract: a temporary directory under
// the real calls with the faults the contract asks for.
class WindowsContractFiles : public ContractFiles {
 public:
  WindowsContractFiles() = default;
  ~WindowsContractFiles() override {
    if (holder_ != INVALID_HANDLE_VALUE) ::CloseHandle(holder_);  // its lock goes with it
  }
  WindowsContractFiles(const WindowsContractFiles&) = delete;
  WindowsContractFiles& operator=(const WindowsContractFiles&) = delete;

  FileSystem& Files() override { return *files_; }
  void Put(const std::string& name, const std::string& bytes) override {
    tree_.File(Cp437ToWide(name), bytes);
  }
  std::string Read(const std::string& name) override { return tree_.Read(Cp437ToWide(name)); }
  std::string Dos(const std::string& name) override { return tree_.Dos(name); }
  std::string Host(const std::string& name) override { return tree_.Dos(name); }
  void LimitCalls(std::size_t most) override { seam_.chunk = static_cast<DWORD>(most); }
  std::string FailWriteCall(int nth) override {
    seam_.fail_write_at = seam_.writes + nth;
    return WindowsErrorText(ERROR_DISK_FULL);
  }
  int WritingRefusals() override { return 2; }
  std::string RefuseWriting(const std::string&, int which) override {
    const DWORD errors[] = {ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT};
    seam_.refuse_read_write = errors[which];
    return WindowsErrorText(errors[which]);
  }
  std::string FailReadWriteOpen() override {
    seam_.refuse_read_write = ERROR_SHARING_VIOLATION;
    return WindowsErrorText(ERROR_SHARING_VIOLATION);
  }
  std::string FailClose() override {
    seam_.close_error = ERROR_DISK_FULL;
    return WindowsErrorText(ERROR_DISK_FULL);
  }
  std::string NameTaken() override { return WindowsErrorText(ERROR_FILE_EXISTS); }
  // A shared lock of the whole range through a handle of its own, as
  // another program takes one; Windows names no process.
  std::uint64_t LockWholeFile(const std::string& name) override {
    holder_ = ::CreateFileW(tree_.Path(Cp437ToWide(name)).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    EXPECT_TRUE(::LockFileEx(holder_, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at));
    return 0;
  }
  void LockInTheWayGoes() override { seam_.refuse_locks = true; }
  void KeepNoLocks() override { seam_.keep_no_locks = true; }
  int Calls(Call call) override {
    switch (call) {
      case Call::kOpen:
        return static_cast<int>(seam_.accesses.size());
      case Call::kRead:
        return seam_.reads;
      case Call::kWrite:
        return seam_.writes;
      case Call::kClose:
        return seam_.closes;
    }
    return 0;
  }

 private:
  WindowsTree tree_;
  MapEnvironment env_;
  Seam seam_;
  std::unique_ptr<FileSystem> files_ = MakeHostFileSystem(env_);
  HANDLE holder_ = INVALID_HANDLE_VALUE;  // the handle of LockWholeFile
};

// The host carries a function, not an object, so each call makes a fresh directory with its own
// counters and no fault armed.
INSTANTIATE_TEST_SUITE_P(
    Windows, FileContractTest,
    ::testing::Values(ContractHost{
        "Windows",
        [] { return std::unique_ptr<ContractFiles>(std::make_unique<WindowsContractFiles>()); }}),
    ContractName);

}  // namespace
}  // namespace tamrix
