// The file utilities: one file through every name, bounded reads, and outputs replaced safely.
#include "gamefile/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "support/session.hpp"

namespace tamblewick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read(const fs::path& path) {
  return read_whole_file(path.string(), 1 << 20).bytes;
}

struct stat status_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

std::size_t entries(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(SameFile, IsOneInodeThroughEveryNameAndNeverAFileThatDoesNotExist) {
  TempDir dir;
  const auto game = dir.write("G.QAV", "game");
  const auto other = dir.write("H.QAV", "game");
  fs::create_symlink(game, dir.path / "link");
  fs::create_hard_link(game, dir.path / "hard");
  const std::string missing = (dir.path / "none").string();
  struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {game, game, true},
      {game, (dir.path / "link").string(), true},
      {game, (dir.path / "hard").string(), true},
      {game, (dir.path / "." / "G.QAV").string(), true},
      {game, other, false},
      {missing, missing, false},
      {game, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
  const int fd = ::open(game.c_str(), O_RDONLY);
  EXPECT_TRUE(same_file((dir.path / "link").string(), fd));
  EXPECT_FALSE(same_file(other.string(), fd));
  ::close(fd);
}

TEST(ReadWholeFile, ReadsToTheEndWithinItsBoundAndSaysWhyItCannot) {
  TempDir dir;
  const std::string text(100000, 'x');  // more than one read's chunk
  const auto file = dir.write("keys", text);
  EXPECT_EQ(read_whole_file(file.string(), text.size()).bytes, text);
  EXPECT_EQ(read_whole_file(file.string(), text.size() - 1).error, EFBIG);
  EXPECT_EQ(read_whole_file("/dev/zero", 1000).error, EFBIG);  // endless
  EXPECT_EQ(read_whole_file((dir.path / "none").string(), 10).error, ENOENT);
  EXPECT_EQ(read_whole_file(dir.path.string(), 10).error, EISDIR);
}

TEST(WriteAll, WritesEveryByteThroughAPipeAndReportsAFullDevice) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string bytes(1 << 20, 'k');  // many times a pipe's buffer
  std::string got;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
      got.append(chunk, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(write_all(pipe_fds[1], bytes), 0);
  ::close(pipe_fds[1]);
  reader.join();
  ::close(pipe_fds[0]);
  EXPECT_EQ(got, bytes);

  const int full = ::open("/dev/full", O_WRONLY);
  EXPECT_EQ(write_all(full, "x"), ENOSPC);
  ::close(full);
}

// What replace_file leaves at each kind of path: the content, the kind of
// file, its mode, and no temporary file beside it.
TEST(ReplaceFile, ReplacesAsCompilersDoWhateverThePathIs) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  const auto old_file = [&](const char* name, mode_t mode) {
    const auto path = dir.write(name, "old");
    fs::permissions(path, static_cast<fs::perms>(mode));
    return path;
  };
  {
    // A new file: the mode a created file gets.
    EXPECT_EQ(replace_file((dir.path / "new").string(), "new"), 0);
    EXPECT_EQ(read(dir.path / "new"), "new");
    EXPECT_EQ(status_of(dir.path / "new").st_mode & 07777, 0644u);
  }
  {
    // An old file keeps its mode, however strict.
    const auto path = old_file("private", 0600);
    EXPECT_EQ(replace_file(path.string(), "new"), 0);
    EXPECT_EQ(read(path), "new");
    EXPECT_EQ(status_of(path).st_mode & 07777, 0600u);
  }
  {
    // A symbolic link stays a link; its target gets the new content.
    const auto target = old_file("target", 0640);
    fs::create_symlink("target", dir.path / "link");
    EXPECT_EQ(replace_file((dir.path / "link").string(), "new"), 0);
    EXPECT_TRUE(S_ISLNK(status_of(dir.path / "link").st_mode));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(status_of(target).st_mode & 07777, 0640u);
    // A link to nowhere creates the file it names.
    fs::create_symlink("later", dir.path / "dangling");
    EXPECT_EQ(replace_file((dir.path / "dangling").string(), "made"), 0);
    EXPECT_EQ(read(dir.path / "later"), "made");
  }
  {
    // Every name of a hard-linked file sees the new content.
    const auto path = old_file("first", 0644);
    fs::create_hard_link(path, dir.path / "second");
    const ino_t inode = status_of(path).st_ino;
    EXPECT_EQ(replace_file(path.string(), "new"), 0);
    EXPECT_EQ(read(dir.path / "second"), "new");
    EXPECT_EQ(status_of(path).st_ino, inode);
  }
  {
    // A file without write permission is refused and left alone.
    const auto path = old_file("readonly", 0444);
    EXPECT_EQ(replace_file(path.string(), "new"), EACCES);
    EXPECT_EQ(read(path), "old");
  }
  {
    // A named pipe is written into and stays a pipe.
    const auto fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = read(fifo); });
    EXPECT_EQ(replace_file(fifo.string(), "through the pipe"), 0);
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
  }
  EXPECT_EQ(replace_file("/dev/null", "gone"), 0);
  EXPECT_TRUE(S_ISCHR(status_of("/dev/null").st_mode));
  EXPECT_EQ(replace_file("/dev/full", "x"), ENOSPC);
  EXPECT_EQ(replace_file(dir.path.string(), "x"), EISDIR);
  EXPECT_EQ(replace_file((dir.path / "no/such").string(), "x"), ENOENT);

  // new, private, target, link, dangling, later, first, second, readonly, fifo
  EXPECT_EQ(entries(dir.path), 10u) << "a temporary file was left behind";
  ::umask(mask);
}

TEST(OutputFile, ADiscardedOrAbandonedOutputLeavesTheOldFile) {
  TempDir dir;
  const auto path = dir.write("old.svg", "old");
  {
    OutputFile output;
    ASSERT_EQ(open_output(output, path.string()), 0);
    EXPECT_EQ(write_all(output.fd, "half"), 0);
    EXPECT_EQ(entries(dir.path), 2u);
  }  // gone without commit_output, as when a step fails
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(entries(dir.path), 1u);
}

// A signal that ends the program while an output is being written leaves
// neither the temporary file nor a changed old file.
TEST(OutputFile, ASignalThatEndsTheProgramRemovesTheTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGPIPE}) {
    TempDir dir;
    const auto path = dir.write("G.QAV", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(signal_number, SIG_DFL);
      OutputFile output;
      if (open_output(output, path.string()) != 0) ::_exit(1);
      write_all(output.fd, "half");
      ::raise(signal_number);
      ::_exit(2);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_EQ(read(path), "old");
    EXPECT_EQ(entries(dir.path), 1u) << "signal " << signal_number << " left the temporary file";
  }
}

TEST(MemoryFile, IsReadFromTheStartByEveryOpenOfItsPath) {
  MemoryFile file;
  ASSERT_EQ(open_memory_file(file, "the game"), 0);
  EXPECT_EQ(read(file.path), "the game");
  EXPECT_EQ(read(file.path), "the game");
}

}  // namespace
}  // namespace tamblewick
