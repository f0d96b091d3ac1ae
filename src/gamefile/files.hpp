#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamblewick {

// The files the program reads whole and writes: every failure comes back as
// the system's error number, for the reporter to put into words.

// Whether two paths name one file: the same device and inode, so through
// symbolic and hard links. A path that names no file yet is no file's.
bool same_file(std::string_view a, std::string_view b);
// Whether the path names the file open on the descriptor.
bool same_file(std::string_view path, int fd);

// The whole of a file that should be small (a source, a key file), read
// through EINTR; `error` is EFBIG when it holds more than `limit` bytes.
struct WholeFile {
  std::string bytes;
  int error = 0;
};
WholeFile read_whole_file(std::string_view path, std::size_t limit);

// Writes every byte, through EINTR and short writes: 0 or the error.
int write_all(int fd, std::string_view bytes);

// An output replaced as compilers replace theirs. A regular file (the one a
// symbolic link leads to, or a new one) is written to a temporary file in
// its folder and renamed onto it only when complete, with the old file's
// mode; a file with more than one name is rewritten in place once the
// temporary copy is complete, so that every name sees the new content. A
// device or a named pipe is written straight into. A file without write
// permission is refused (EACCES), a folder too (EISDIR).
//
// The temporary file is removed on every way out: by the destructor, and
// by a handler of SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (where they
// would end the program) that removes it before the signal does its work.
struct OutputFile {
  std::string target;     // where the bytes go, symbolic links followed
  std::string temporary;  // beside the target; empty when written straight in
  int fd = -1;            // write the bytes here
  bool copy_in_place = false;
  int slot = -1;  // where the signal handler finds the temporary file

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// Opens the output for writing: 0 or the error.
int open_output(OutputFile& output, std::string_view path);
// Puts the complete output in place and closes it: 0 or the error (the old
// file is then as it was, unless it is a device or a pipe).
int commit_output(OutputFile& output);
// Drops what was written; the old file stays as it was.
void discard_output(OutputFile& output);

// open_output, write_all and commit_output in one: 0 or the error.
int replace_file(std::string_view path, std::string_view bytes);

// The files a run appends to as it plays (the record, the transcript): no
// game is ever read from one of them. open_text_file asks is_run_output of
// every file it opens; a file it refuses is noted, so that the run does not
// write to it either (run_output_refused).
void add_run_output(int fd);
bool is_run_output(int fd);
bool run_output_refused(int fd);

// The files a run reads (the game, its source, the test files, the keys to
// replay), each with what it is to the run ("the game file"): no output of
// the run may be one of them. An output is one when its name leads to the
// same place once symbolic links are followed (a file not yet there too),
// or names the same device and inode (a hard link). Only plain files, and
// names of none yet, are inputs: a terminal, a device or a pipe read from
// loses nothing when it is written to. Every command asks
// run_input_at of each output before it does its work (test --bless alone
// writes onto its inputs, the test files, as it is asked to).
struct RunInput {
  std::string path;
  std::string what;
};
void add_run_input(std::string_view path, std::string_view what);
// The input an output at `path` would overwrite, or nullptr.
const RunInput* run_input_at(std::string_view path);
// Every input that `path` is (a file can be two: a test file that is its own game).
std::vector<const RunInput*> run_inputs_at(std::string_view path);

// Bytes held in an anonymous file in memory, for a reader that takes a
// path: a game to check before it is written, a game read once from a pipe.
struct MemoryFile {
  int fd = -1;
  std::string path;  // /proc/self/fd/N: each open reads from the start

  MemoryFile() = default;
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();
};
int open_memory_file(MemoryFile& file, std::string_view bytes);

}  // namespace tamblewick
