#pragma once

#include <string>
#include <vector>

namespace tamblewick {

// `test FILE.tests --add FILE.keys...`: each key file (a player's save, a
// --record file) played and added to the test file as a new thread, named
// after the key file, with what the game shows now as its transcript. The
// test file is created when it does not exist and a game is given. Said on
// standard error; 0 when added, 2 (said) when a file cannot be read or
// written, is no key file, or is the test file itself.
int add_threads_from_keys(const std::string& tests_path, const std::string& game_arg,
                          const std::vector<std::string>& key_files);

}  // namespace tamblewick
