#include "platform/program_files.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_platform.h"
#include "ports/log.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace korvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fs = std::filesystem;

// The permission bits of a directory, or -1 when it is not one.
int DirectoryMode(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

// The warnings of the korvane log domain while it lives.
class KorvaneWarnings {
 public:
  KorvaneWarnings()
      : handler_(g_log_set_handler("korvane", G_LOG_LEVEL_WARNING, &Record, &messages)) {}
  ~KorvaneWarnings() { g_log_remove_handler("korvane", handler_); }
  KorvaneWarnings(const KorvaneWarnings&) = delete;
  KorvaneWarnings& operator=(const KorvaneWarnings&) = delete;

  std::vector<std::string> messages;

 private:
  static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
  }
  guint handler_;
};

void PlantFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A refused table, say, is reported by code that knows no GLib; the
// platform sends it on to GLib's log.
TEST(ServerWarnings, GoToGLibsLogUnderTheKorvaneDomainOnceAPlatformIsMade) {
  const std::unique_ptr<Platform> platform = CreateHeadlessPlatform();
  KorvaneWarnings warnings;
  LogWarning("Reply refused: 100% of it");
  EXPECT_THAT(warnings.messages, ElementsAre("Reply refused: 100% of it"));
}

TEST(ProgramDirectory, IsCreatedPrivatelyUnderXdgCacheHome) {
  TempDir temp;
  ScopedEnv env;
  const std::string cache = temp.Path() + "/missing/cache";
  env.Set("XDG_CACHE_HOME", cache);

  EXPECT_EQ(ProgramDirectory(), cache + "/korvane");
  EXPECT_EQ(DirectoryMode(cache + "/korvane"), 0700);
  EXPECT_EQ(DirectoryMode(cache), 0700);
}

TEST(ProgramDirectory, FallsBackToTheCacheInHomeWithoutAnAbsoluteXdgCacheHome) {
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/cache")}) {
    SCOPED_TRACE(xdg ? "XDG_CACHE_HOME=\"" + *xdg + "\"" : "XDG_CACHE_HOME unset");
    TempDir home;
    ScopedEnv env;
    env.Set("HOME", home.Path());
    if (xdg) {
      env.Set("XDG_CACHE_HOME", *xdg);
    } else {
      env.Unset("XDG_CACHE_HOME");
    }

    EXPECT_EQ(ProgramDirectory(), home.Path() + "/.cache/korvane");
    EXPECT_EQ(DirectoryMode(home.Path() + "/.cache/korvane"), 0700);
    EXPECT_EQ(DirectoryMode(home.Path() + "/.cache"), 0700);
  }
}

TEST(ProgramDirectory, SetsALooserModeOfAnExistingDirectoryTo0700) {
  for (int mode : {0777, 0755, 0710, 0700, 0500}) {
    SCOPED_TRACE(mode);
    TempDir temp;
    ScopedEnv env;
    env.Set("XDG_CACHE_HOME", temp.Path());
    const std::string directory = temp.Path() + "/korvane";
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(directory.c_str(), static_cast<mode_t>(mode)), 0);
    KorvaneWarnings warnings;

    EXPECT_EQ(ProgramDirectory(), directory);
    EXPECT_EQ(DirectoryMode(directory), mode & 0077 ? 0700 : mode);
    EXPECT_THAT(warnings.messages, IsEmpty());
  }
}

// A link, a file, or another user's directory at the program directory's
// name: nothing is written there, and a warning says why.
TEST(ProgramDirectory, ThatIsNotTheUsersOwnDirectoryIsNotWrittenTo) {
  struct Case {
    const char* name;
    std::function<void(const std::string& directory, const std::string& elsewhere)> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"link to a directory",
       [](const std::string& directory, const std::string& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.c_str(), directory.c_str()), 0);
       },
       "symbolic link"},
      {"plain file",
       [](const std::string& directory, const std::string&) { PlantFile(directory, "x"); },
       "not a directory"},
      {"another user's directory",
       [](const std::string& directory, const std::string&) {
         ASSERT_EQ(::mkdir(directory.c_str(), 0777), 0);
         ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
         ASSERT_EQ(::chown(directory.c_str(), ::geteuid() + 1, ::getegid()), 0);
       },
       "another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's directory" && ::geteuid() != 0) {
      GTEST_SKIP() << "giving a directory to another user needs root";
    }
    TempDir temp;
    TempDir elsewhere;
    ScopedEnv env;
    env.Set("XDG_CACHE_HOME", temp.Path());
    const std::string directory = temp.Path() + "/korvane";
    c.plant(directory, elsewhere.Path());
    KorvaneWarnings warnings;

    ASSERT_EQ(ProgramDirectory(), directory);
    EXPECT_THROW(WriteTextFile(directory + "/QOriginal.htm", "page"), Error);
    ASSERT_THAT(warnings.messages, Not(IsEmpty()));
    EXPECT_THAT(warnings.messages.back(), HasSubstr(c.why));
    EXPECT_THAT(warnings.messages.back(), HasSubstr("QOriginal.htm not written"));
    EXPECT_FALSE(fs::exists(elsewhere.Path() + "/QOriginal.htm"));
    // The next batch's page: the directory is not told about again.
    const std::size_t said = warnings.messages.size();
    ASSERT_EQ(ProgramDirectory(), directory);
    EXPECT_THROW(WriteTextFile(directory + "/QOriginal.htm", "page"), Error);
    ASSERT_EQ(warnings.messages.size(), said + 1);
    EXPECT_THAT(warnings.messages.back(), HasSubstr("QOriginal.htm not written"));
  }
}

TEST(ProgramDirectory, HasNoTrailingSeparator) {
  TempDir temp;
  ScopedEnv env;
  env.Set("XDG_CACHE_HOME", temp.Path() + "//");

  EXPECT_EQ(ProgramDirectory(), temp.Path() + "/korvane");
}

TEST(ProgramDirectory, IsWhatTheHeadlessPlatformReturns) {
  TempDir temp;
  ScopedEnv env;
  env.Set("XDG_CACHE_HOME", temp.Path());

  EXPECT_EQ(CreateHeadlessPlatform()->ProgramDirectory(), temp.Path() + "/korvane");
}

// A worker's pages: its own directory under the program's, which goes
// with the worker and takes its pages along.
TEST(PrivateDirectory, IsMadePrivateUnderTheProgramDirectoryAndRemovedWithItsPages) {
  TempDir temp;
  ScopedEnv env;
  env.Set("XDG_CACHE_HOME", temp.Path());
  std::string first;
  std::string second;
  {
    PrivateDirectory one;
    PrivateDirectory two;
    first = one.Path();
    second = two.Path();
    EXPECT_EQ(one.Path(), first) << "made once";
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
      EXPECT_EQ(fs::path(path).parent_path(), fs::path(temp.Path() + "/korvane"));
      EXPECT_EQ(DirectoryMode(path), 0700);
    }
    WriteTextFile(first + "/QOriginal.htm", "one host's reply");
    WriteTextFile(second + "/QOriginal.htm", "another's");
    PlantFile(first + "/.QServerInfo.htm.1.2.tmp", "left by a write that failed");
    EXPECT_EQ(ReadFile(first + "/QOriginal.htm"), "one host's reply");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::is_directory(temp.Path() + "/korvane"));
}

TEST(PrivateDirectory, IsWhereAWorkersPlatformWritesAndTheCommandsIsNot) {
  TempDir temp;
  ScopedEnv env;
  env.Set("XDG_CACHE_HOME", temp.Path());
  const auto worker = CreateHeadlessPlatform(PageFiles::kPrivateDirectory);
  const std::string directory = worker->ProgramDirectory();
  EXPECT_THAT(directory, ::testing::StartsWith(temp.Path() + "/korvane/host-"));
  EXPECT_EQ(CreateHeadlessPlatform()->ProgramDirectory(), temp.Path() + "/korvane");
}

TEST(PrivateDirectory, RaisesWhenItCannotBeMade) {
  TempDir temp;
  ScopedEnv env;
  env.Set("XDG_CACHE_HOME", temp.Path());
  PlantFile(temp.Path() + "/korvane", "a file where the directory should be");
  KorvaneWarnings warnings;
  PrivateDirectory directory;
  EXPECT_THROW(directory.Path(), Error);
  EXPECT_THAT(warnings.messages, Contains(HasSubstr("Cannot make a directory")));
}

TEST(WriteTextFile, CreatesTheFileWithTheBytesAsTheyStand) {
  TempDir temp;
  const std::string path = temp.Path() + "/QOriginal.htm";
  const std::string content("caf\xC3\xA9\r\n\0end", 12);

  WriteTextFile(path, content);
  EXPECT_EQ(ReadFile(path), content);
}

TEST(WriteTextFile, EmptiesAnExistingFileFirst) {
  TempDir temp;
  const std::string path = temp.Path() + "/QServerInfo.htm";
  WriteTextFile(path, "a much longer earlier page\r\n");

  WriteTextFile(path, "new\r\n");
  EXPECT_EQ(ReadFile(path), "new\r\n");
}

// A link planted at a page file's name is replaced by the file; its target
// stays as it was.
TEST(WriteTextFile, ReplacesALinkAtTheNameAndLeavesItsTargetAlone) {
  for (const char* name : {"QOriginal.htm", "QServerInfo.htm"}) {
    SCOPED_TRACE(name);
    TempDir temp;
    TempDir elsewhere;
    const std::string path = temp.Path() + "/" + name;
    const std::string target = elsewhere.Path() + "/precious";
    const std::string missing = elsewhere.Path() + "/created";
    PlantFile(target, "untouched");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    WriteTextFile(path, "reply\r\n");
    EXPECT_FALSE(IsSymbolicLink(path));
    EXPECT_EQ(ReadFile(path), "reply\r\n");
    EXPECT_EQ(ReadFile(target), "untouched");

    // A dangling link is not followed to create its target either.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), path.c_str()), 0);
    WriteTextFile(path, "again");
    EXPECT_EQ(ReadFile(path), "again");
    EXPECT_FALSE(fs::exists(missing));
  }
}

TEST(WriteTextFile, LeavesOnlyTheFileOfMode0600) {
  TempDir temp;
  const std::string path = temp.Path() + "/QOriginal.htm";
  WriteTextFile(path, "one");
  WriteTextFile(path, "two");
  struct stat status {};
  ASSERT_EQ(::lstat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_THAT(Names(temp.Path()), ElementsAre("QOriginal.htm"));
}

TEST(WriteTextFile, RaisesWhenThePathCannotBeWritten) {
  TempDir temp;
  for (const std::string& path : {temp.Path(), temp.Path() + "/missing/QOriginal.htm"}) {
    SCOPED_TRACE(path);
    KorvaneWarnings warnings;
    try {
      CreateHeadlessPlatform()->WriteTextFile(path, "page");
      ADD_FAILURE() << "no error raised";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kInvalidArgument);
      EXPECT_THAT(error.what(), HasSubstr(path));
    }
    ASSERT_THAT(warnings.messages, SizeIs(1));
    EXPECT_THAT(warnings.messages[0], HasSubstr(path + " not written: "));
  }
}

}  // namespace
}  // namespace korvane
