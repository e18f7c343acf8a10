#include "platform/program_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/desktop_platform.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace korvane {
namespace {

using ::testing::HasSubstr;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The permission bits of a directory, or -1 when it is not one.
int DirectoryMode(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return -1;
  return static_cast<int>(status.st_mode & 07777);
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

TEST(ProgramDirectory, LeavesTheModeOfAnExistingDirectoryAlone) {
  TempDir temp;
  ScopedEnv env;
  env.Set("XDG_CACHE_HOME", temp.Path());
  const std::string directory = temp.Path() + "/korvane";
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);

  EXPECT_EQ(ProgramDirectory(), directory);
  EXPECT_EQ(DirectoryMode(directory), 0755);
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

TEST(WriteTextFile, RaisesWhenThePathCannotBeWritten) {
  TempDir temp;
  for (const std::string& path : {temp.Path(), temp.Path() + "/missing/QOriginal.htm"}) {
    SCOPED_TRACE(path);
    try {
      CreateHeadlessPlatform()->WriteTextFile(path, "page");
      ADD_FAILURE() << "no error raised";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kInvalidArgument);
      EXPECT_THAT(error.what(), HasSubstr(path));
    }
  }
}

}  // namespace
}  // namespace korvane
