// The list of games a player can start by name, and the titles it shows.
#include "app/game_list.hpp"

#include <gtest/gtest.h>

#include "gamefile/writer.hpp"
#include "support/case_names.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::TempDir;

// The introduction is message 1, so this is the one text that tells the test games apart. The
// result is a whole game file as text, ready to be written to a folder under whatever name a test
// needs.
std::string game_with_intro(std::string_view intro) {
  auto world = testing::blank_game();
  world->messages[1] = intro;
  return game_file_text(*world);
}

struct TitleCase {
  const char* name;
  const char* intro;
  const char* title;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TitleCase. A failure then prints the case's name instead of the raw bytes of the struct.
void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << c.name;
}

// The two cut cases pin the length limit from both sides. "You stand ... small" keeps 45
// characters before the dots, where "brick" would have made 51; "AN EXTREMELY ... VERY" keeps 43,
// where "MANY" would have made 48. So 45 must fit and 48 must not. Capitals that are cut also stay
// capitals, unlike the shorter titles.
const TitleCase TITLE_CASES[] = {
    {"capitals_to_the_first_stop", "GULL ROCK LIGHT. Old Moss has not lit his lamp.",
     "Gull Rock Light"},
    {"blanks_widened_by_the_layout", "THE   WENDLE CLOCK. New Year's Eve.", "The Wendle Clock"},
    {"accented_capitals_of_the_code_page", "CAF\x90 NOIR. Rain.", "Caf\xC3\xA9 Noir"},
    {"no_capitals_gives_the_first_sentence", "It was a dark night. The rain fell.",
     "It was a dark night"},
    {"a_long_sentence_is_cut_at_a_word",
     "You stand at the end of a road before a small brick building, and a stream flows out",
     "You stand at the end of a road before a small..."},
    {"capitals_too_long_for_a_title", "AN EXTREMELY LONG AND WINDING TITLE OF VERY MANY WORDS. Go.",
     "AN EXTREMELY LONG AND WINDING TITLE OF VERY..."},
    {"no_introduction", "", ""},
};

class GameTitle : public ::testing::TestWithParam<TitleCase> {};

// The introduction goes straight into the world, so a failure here points at the title rules and
// not at reading or writing a game file.
TEST_P(GameTitle, ComesFromTheIntroduction) {
  auto world = testing::blank_game();
  world->messages[1] = GetParam().intro;
  EXPECT_EQ(game_title(*world), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Intros, GameTitle, ::testing::ValuesIn(TITLE_CASES),
                         testing::case_name<TitleCase>);

TEST(GamesInFolder, NamesEachGameAsItIsTypedAndSaysWhatCannotBeLoaded) {
  TempDir folder;
  folder.write("DEMO.QAV", game_with_intro("GULL ROCK LIGHT. Go."));
  folder.write("quest.qav", game_with_intro("QUEST. Go."));
  folder.write("Twin.QAV", game_with_intro("ONE. Go."));
  // Differs from the file above only in case, so the test needs a file system that keeps both.
  folder.write("TWIN.qav", game_with_intro("TWO. Go."));
  folder.write("broken.QAV", "Room\r\nDescription\r\nfive\r\n");
  folder.write("notes.txt", game_with_intro("NOTES. Go."));
  // A folder must not be listed, even with the extension of a game.
  std::filesystem::create_directory(folder.path / "folder.QAV");

  std::error_code error;
  const std::vector<ListedGame> games = games_in_folder(folder.path, error);
  EXPECT_FALSE(error);
  std::vector<std::string> shown;
  for (const ListedGame& game : games)
    shown.push_back(game.name + " | " + game.title + (game.typed ? "" : " | not typed"));
  // The order is by character code, capitals before small letters. DEMO is listed in small letters
  // while Twin keeps its case, and the game that typing cannot reach appears with its extension.
  const std::vector<std::string> expected = {
      "TWIN.qav | Two | not typed",  // "twin" at the prompt opens Twin.QAV
      "Twin | One",
      "broken | (cannot be loaded: \"five\" is not a number)",
      "demo | Gull Rock Light",
      "quest | Quest",
  };
  EXPECT_EQ(shown, expected);
}

TEST(GamesInFolder, AFolderThatIsNotThereHoldsNoGames) {
  TempDir folder;
  std::error_code error;
  EXPECT_TRUE(games_in_folder(folder.path / "absent", error).empty());
  // A missing folder counts as an empty one, not as a failure.
  EXPECT_FALSE(error);
}

TEST(GameList, ListsTheGamesHereThenTheInstalledOnesAndMarksThoseHiddenByAGameHere) {
  TempDir here;
  TempDir installed;
  here.write("demo.qav", game_with_intro("MY OWN DEMO. Go."));
  installed.write("DEMO.QAV", game_with_intro("GULL ROCK LIGHT. Go."));
  installed.write("MARIGOLD.QAV", game_with_intro("MARIGOLD. Go."));
  // Titles line up across both sections.
  EXPECT_EQ(game_list_text(here.path, installed.path),
            "Games here, in " + here.path.string() +
                ":\n"
                "  demo      My Own Demo\n"
                "Installed games, in " +
                installed.path.string() +
                ":\n"
                "  demo      Gull Rock Light (the game of this name here is played first)\n"
                "  marigold  Marigold\n"
                "Type a game's name at the runner's prompt to play it.\n");
}

TEST(GameList, LeavesOutAnEmptyFolderHereAndListsTheInstalledFolderOnce) {
  TempDir here;
  TempDir installed;
  const std::string none = "Installed games, in " + installed.path.string() +
                           ": none\nType a game's name at the runner's prompt to play it.\n";
  EXPECT_EQ(game_list_text(here.path, installed.path), none);
  installed.write("DEMO.QAV", game_with_intro("GULL ROCK LIGHT. Go."));
  // With the same folder in both places, its games must appear under the installed heading alone.
  const std::string text = game_list_text(installed.path, installed.path);
  EXPECT_EQ(text.find("Games here"), std::string::npos) << text;
  EXPECT_NE(text.find("  demo      Gull Rock Light\n"), std::string::npos) << text;
}

TEST(GameList, TheProgramListsTheGamesOfItsFolderAndTakesNoGameBeside) {
  TempDir here;
  here.write("CAVE.QAV", game_with_intro("THE CAVE. Go."));
  // The folder is the program's third argument here, and only the game's own line is checked.
  const auto listed = testing::run_program({"--list-games"}, "", here.path);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("  cave      The Cave\n"), std::string::npos) << listed.out;
  const auto with_game = testing::run_program({"--list-games", "CAVE.QAV"}, "", here.path);
  EXPECT_EQ(with_game.exit_code, 2);
  EXPECT_NE(with_game.err.find("excludes"), std::string::npos) << with_game.err;
}

}  // namespace
}  // namespace tamblewick
