// Opening a game by name: the letter-case fallback and the installed games' folder.
#include <gtest/gtest.h>

#include "gamefile/loader.hpp"
#include "gamefile/text_file.hpp"
#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::TempDir;

std::string game_named(const char* first_room) {
  auto world = testing::blank_game();
  world->rooms[1].name = first_room;
  return game_file_text(*world);
}

// Plays in a folder of its own, with a folder of installed games beside it.
struct InstalledGames : ::testing::Test {
  TempDir here;
  TempDir installed;
  std::filesystem::path was = std::filesystem::current_path();
  void SetUp() override {
    std::filesystem::current_path(here.path);
    set_installed_games_folder(installed.path.string());
  }
  void TearDown() override {
    set_installed_games_folder("");
    std::filesystem::current_path(was);
  }
  // The first room's name of the game loaded under that name, or the
  // run-time error's number.
  std::string load(std::string_view name) {
    auto world = std::make_unique<World>();
    try {
      load_game(name, *world);
    } catch (const RunTimeError& error) {
      return "error " + std::to_string(error.number);
    }
    return std::string(world->rooms[1].name.view());
  }
};

TEST_F(InstalledGames, ANameThatIsNotHereIsLookedForThereByTheSameLetterCaseRule) {
  installed.write("DEMO.QAV", game_named("Installed"));
  EXPECT_EQ(load("DEMO.QAV"), "Installed");
  EXPECT_EQ(load("demo.QAV"), "Installed");
  EXPECT_EQ(load("other.QAV"), "error 2");
}

TEST_F(InstalledGames, AFileHereComesFirstInAnyLetterCase) {
  installed.write("DEMO.QAV", game_named("Installed"));
  here.write("Demo.qav", game_named("Here"));
  EXPECT_EQ(load("DEMO.QAV"), "Here");
}

TEST_F(InstalledGames, ANameWithAFolderIsLookedForOnlyThere) {
  installed.write("DEMO.QAV", game_named("Installed"));
  std::filesystem::create_directory(here.path / "sub");
  EXPECT_EQ(load("sub/DEMO.QAV"), "error 2");
  EXPECT_EQ(load("./DEMO.QAV"), "error 2");
}

TEST_F(InstalledGames, NoFolderSetLooksNowhereElse) {
  installed.write("DEMO.QAV", game_named("Installed"));
  set_installed_games_folder("");
  EXPECT_EQ(load("DEMO.QAV"), "error 2");
}

}  // namespace
}  // namespace tamblewick
