#include "platform/posix/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/posix/temp_tree.h"
#include "support/failure_of.h"

namespace tamrix {
namespace {

// C: is <root>/c, D: the same directory given with a trailing slash.
class DosPathTest : public ::testing::Test {
 protected:
  DosPathTest() {
    tree_.Dir("c/BBS");
    tree_.File("c/BBS/AllFiles.Dat");
    tree_.Dir("c/Mixed");
    tree_.File("c/Mixed/A.DAT");
    tree_.File("c/Mixed/a.dat");
    tree_.File("c/Mixed/b.dat");
    tree_.File("c/Mixed/B.dAT");
    tree_.Dir("c/Two");
    tree_.Dir("c/TWO");
    tree_.Dir("c/Caf\xC3\xA9");  // UTF-8 é, as a shared DOS disk shows 0x82
    tree_.File("c/Caf\xC3\xA9/Files.dat");
    tree_.File("c/\x90te");  // raw CP437 byte 0x90 (É)
    env_.values["TAMRIX_DRIVE_C"] = tree_.Path("c");
    env_.values["TAMRIX_DRIVE_D"] = tree_.Path("c/");
  }

  // The path resolved as every directory on the way; what sets a file
  // apart is tested through the file system's Open.
  PolicyPath Resolve(std::string_view dos_path) {
    return ResolveDosPath(dos_path, env_, "ALLFILES.DAT", "open", LastComponent::kDirectory);
  }

  // The root as a DOS path without a drive: "\tmp\tamrix-files-XXXXXX".
  std::string BackslashRoot() const {
    std::string out = tree_.Root();
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    return out;
  }

  TempTree tree_;
  MapEnvironment env_;
};

TEST_F(DosPathTest, ResolvesToHostPaths) {
  struct Case {
    std::string dos_path;
    std::string host_relative;  // under the root; "/" for the host root itself
    bool exists;
  };
  const std::vector<Case> cases = {
      {"C:\\BBS\\AllFiles.Dat", "c/BBS/AllFiles.Dat", true},
      {"C:\\bbs\\ALLFILES.DAT", "c/BBS/AllFiles.Dat", true},      // every level
      {"c:/Bbs//allfiles.dat", "c/BBS/AllFiles.Dat", true},       // lower drive, '/', empty
      {"C:BBS\\ALLFILES.DAT", "c/BBS/AllFiles.Dat", true},        // relative to the root of C:
      {"D:\\\\BBS\\\\ALLFILES.DAT", "c/BBS/AllFiles.Dat", true},  // drive with trailing slash
      {"C:", "c", true},
      {"C:\\", "c", true},
      {"C:\\BBS\\", "c/BBS", true},
      {"C:\\BBS\\New.Dat", "c/BBS/New.Dat", false},                // missing: as spelled
      {"C:\\NoDir\\AllFiles.dat", "c/NoDir/AllFiles.dat", false},  // the rest as spelled too
      {"C:\\Mixed\\A.DAT", "c/Mixed/A.DAT", true},                 // exact wins over a.dat
      {"C:\\Mixed\\a.dat", "c/Mixed/a.dat", true},
      {"C:\\caf\x82\\FILES.DAT", "c/Caf\xC3\xA9/Files.dat", true},  // CP437 é as UTF-8
      {"C:\\\x90TE", "c/\x90te", true},                             // CP437 byte as it stands
      {BackslashRoot() + "\\C\\bbs\\allfiles.dat", "c/BBS/AllFiles.Dat", true},
      {tree_.Root() + "/c/bbs/", "c/BBS", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    PolicyPath host = Resolve(c.dos_path);
    EXPECT_EQ(host.path, tree_.Path(c.host_relative));
    EXPECT_EQ(host.exists, c.exists);
  }
}

// ".." on a drive goes back by the names, and at the root of the drive
// stays there: a DOS path never reaches above the mapped directory, where
// <root>/WC/FILEDB stands as a decoy. A symbolic link inside the drive is
// followed as the host follows it.
TEST_F(DosPathTest, DotDotNeverLeavesTheDrive) {
  tree_.Dir("WC/FILEDB");
  tree_.File("WC/FILEDB/ALLFILES.DAT");
  tree_.Dir("c/WC/FILEDB");
  tree_.File("c/WC/FILEDB/ALLFILES.DAT");
  tree_.Dir("outside");
  std::filesystem::create_directory_symlink(tree_.Path("outside"), tree_.Path("c/LINK"));
  struct Case {
    std::string dos_path;
    std::string host_relative;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"C:..\\WC\\FILEDB\\", "c/WC/FILEDB", true},
      {"C:\\..\\..\\WC\\FILEDB\\ALLFILES.DAT", "c/WC/FILEDB/ALLFILES.DAT", true},
      {"D:\\..\\WC\\FILEDB\\", "c/WC/FILEDB", true},  // drive with a trailing slash
      {"C:\\WC\\..\\..\\BBS\\", "c/BBS", true},
      {"C:\\WC\\FILEDB\\..\\..\\BBS\\allfiles.dat", "c/BBS/AllFiles.Dat", true},
      {"C:\\..", "c", true},
      {"C:\\NODIR\\..\\bbs\\", "c/BBS", true},  // back past a missing one, found again
      {"C:\\NODIR\\X\\..\\bbs", "c/NODIR/bbs", false},
      {"C:\\LINK\\..\\BBS", "c/BBS", true},  // by the names, not through the link
      {"C:\\two\\..\\BBS", "c/BBS", true},   // a name gone back over is never looked up
      {"C:\\LINK\\", "c/LINK", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    PolicyPath host = Resolve(c.dos_path);
    EXPECT_EQ(host.path, tree_.Path(c.host_relative));
    EXPECT_EQ(host.exists, c.exists);
  }
  // A host path without a drive is taken as it stands.
  EXPECT_EQ(Resolve(tree_.Root() + "/c/../WC").path, tree_.Path("c/../WC"));
}

TEST_F(DosPathTest, RootSpellings) {
  // "/\" is what WCHOME=/ gives once a backslash is appended.
  for (std::string_view root : {"/\\", "\\", "/", "\\\\", "//"}) {
    SCOPED_TRACE(root);
    PolicyPath host = Resolve(root);
    EXPECT_EQ(host.path, "/");
    EXPECT_TRUE(host.exists);
  }
}

TEST_F(DosPathTest, RelativePathStaysRelativeToWorkingDirectory) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(tree_.Root().c_str()), 0);
  PolicyPath found = Resolve("C\\bbs\\ALLFILES.DAT");
  PolicyPath missing = Resolve("c\\BBS\\New\\");
  PolicyPath here = Resolve("");
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_EQ(found.path, "c/BBS/AllFiles.Dat");
  EXPECT_TRUE(found.exists);
  EXPECT_EQ(missing.path, "c/BBS/New");
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(here.path, ".");
}

TEST_F(DosPathTest, PathsThatNameNoHostFile) {
  const std::string c = tree_.Path("c");
  struct Case {
    std::string dos_path;
    std::string cause;             // after "ALLFILES.DAT: cannot open <shown>: "
    std::string shown = dos_path;  // the path as the message shows it
  };
  const std::vector<Case> cases = {
      {"E:\\BBS\\ALLFILES.DAT", "drive E: is not mapped; set TAMRIX_DRIVE_E to its host directory"},
      {"e:ALLFILES.DAT", "drive E: is not mapped; set TAMRIX_DRIVE_E to its host directory"},
      {"\\\\server\\share\\ALLFILES.DAT", "a network (UNC) path names no host file"},
      {"C:\\BBS\\ALL\001FILES.DAT", "the name holds a control character (code 1)",
       "C:\\BBS\\ALL\\x01FILES.DAT"},
      {"C:\\BBS\\ALLFILES.DAT\t", "the name holds a control character (code 9)",
       "C:\\BBS\\ALLFILES.DAT\\x09"},
      {std::string("C:\\BBS\\A\0B", 10), "the name holds a control character (code 0)",
       "C:\\BBS\\A\\x00B"},
      {"\x1F", "the name holds a control character (code 31)", "\\x1f"},
      {"C:\\Mixed\\A.Dat",
       c + "/Mixed/A.DAT and " + c + "/Mixed/a.dat both match A.Dat and neither exactly"},
      {"C:\\Mixed\\B.DAT\\",
       c + "/Mixed/B.dAT and " + c + "/Mixed/b.dat both match B.DAT and neither exactly"},
      {"C:\\two\\ALLFILES.DAT", c + "/TWO and " + c + "/Two both match two and neither exactly"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dos_path);
    EXPECT_EQ(FailureOf([&] { Resolve(k.dos_path); }),
              "ALLFILES.DAT: cannot open " + k.shown + ": " + k.cause);
  }
}

TEST_F(DosPathTest, DriveVariableIsChosenByLetter) {
  tree_.Dir("z/BBS");
  env_.values["TAMRIX_DRIVE_Z"] = tree_.Path("z");
  EXPECT_EQ(Resolve("z:\\bbs").path, tree_.Path("z/BBS"));
  EXPECT_EQ(Resolve("C:\\bbs").path, tree_.Path("c/BBS"));
  env_.values["TAMRIX_DRIVE_Z"] = "";
  EXPECT_NE(FailureOf([&] { Resolve("Z:\\BBS"); }).find("set TAMRIX_DRIVE_Z"), std::string::npos);
}

TEST_F(DosPathTest, FailureNamesSubjectAndVerb) {
  EXPECT_EQ(FailureOf([&] {
              ResolveDosPath("Q:\\MAKEWILD.DAT", env_, "MAKEWILD.DAT", "delete",
                             LastComponent::kFile);
            }),
            "MAKEWILD.DAT: cannot delete Q:\\MAKEWILD.DAT: drive Q: is not mapped; set "
            "TAMRIX_DRIVE_Q to its host directory");
}

}  // namespace
}  // namespace tamrix
