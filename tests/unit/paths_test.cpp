/*
 * Checks the path helpers on plain strings, without touching the disk: cutting a path into folder
 * and name, joining them again, and deriving the session path of a project.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/paths.h"

namespace {

struct PathCase {
  const char* in;
  const char* out;
};

TEST(Paths, FolderOfKeepsTheLastSeparatorAndAddsOneWhenMissing) {
  const PathCase cases[] = {
      {"C:\\a\\b.mid", "C:\\a\\"}, {"", "C:\\"}, {"x", "x\\"}, {"C:\\a\\", "C:\\a\\"},
      {"\\file", "\\file\\"},  // a separator at index 0 does not count
      {"/tmp/songs/tune.edl", "/tmp/songs/"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(FolderOf(c.in), c.out) << c.in;
}

// A colon cuts too, so a drive prefix or a stream's file name is dropped.
TEST(Paths, NameOfCutsAtTheLastSeparatorOrColon) {
  const PathCase cases[] = {
      {"C:\\a\\b.mid", "b.mid"}, {"D:b.mid", "b.mid"}, {"", ""}, {"tune.edl_qvx", "tune.edl_qvx"},
      {"C:\\songs\\", ""}, {"..\\..\\x.edl_qvx", "x.edl_qvx"}, {"C:\\a\\x:stream", "stream"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(NameOf(c.in), c.out) << c.in;
}

TEST(Paths, ProjectSessionPathAndTheMovedProject) {
  std::string out;
  ASSERT_TRUE(ProjectSessionPath("C:\\songs\\tune.edl", out));
  EXPECT_EQ(out, "C:\\songs\\tune.edl_qvx");
  std::string moved;
  ASSERT_TRUE(JoinPath(FolderOf("D:\\new\\tune.edl"), NameOf(out), moved));
  EXPECT_EQ(moved, "D:\\new\\tune.edl_qvx");
  EXPECT_FALSE(ProjectSessionPath("", out));
}

TEST(Paths, PathsThatDoNotFitAreRefusedNotShortened) {
  std::string out = "unchanged";
  // 3 + 250 + 1 = 254 characters, so the seven-letter name below would make 261 and is refused.
  const std::string folder = "C:\\" + std::string(250, 'f') + "\\";
  EXPECT_TRUE(JoinPath(folder, "abcd", out));  // 254 + 4 = 258 characters
  EXPECT_EQ(out.size(), 258u);
  EXPECT_FALSE(JoinPath(folder, "abcdefg", out));
  // The suffix _qvx adds four: 256 becomes 260 and is refused, 255 becomes 259 and still fits.
  EXPECT_FALSE(ProjectSessionPath(std::string(256, 'p'), out));
  EXPECT_TRUE(ProjectSessionPath(std::string(255, 'p'), out));
}

TEST(Paths, WithBackslashAndExtension) {
  EXPECT_EQ(WithBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(WithBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_TRUE(HasExtension("song.MID", ".mid"));
  EXPECT_FALSE(HasExtension("song.midi", ".mid"));
}

}  // namespace
