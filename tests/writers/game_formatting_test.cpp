// Games formatted on several threads reach the file in game order, with the
// counters of every range added up, whatever the ranges and threads.
#include "writers/game_formatting.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "test_support.h"

namespace quern {
namespace {

// Totals that format_game adds to and format_games returns. Both fields start at zero and both
// must be added in operator+=, or the sum over several ranges would fall short of the
// single-threaded one.
struct Counters {
  int odd = 0;
  long long bytes = 0;
  Counters& operator+=(const Counters& other) {
    odd += other.odd;
    bytes += other.bytes;
    return *this;
  }
};

// The number in each name is the game's position, which the formatting functions read back:
// "game57" is game 57. A count of zero gives a datfile without games.
DatFile numbered_games(size_t count) {
  DatFile dat;
  for (size_t i = 0; i < count; ++i) {
    GameRecord game;
    game.name = "game" + std::to_string(i);
    dat.games.push_back(std::move(game));
  }
  return dat;
}

// Each game's text has a length of its own; every third game is longer
// than a chunk, written a line at a time, so that chunks are handed on
// inside a game and a range's worker waits for the writer.
void format_game(TextSink& sink, const GameRecord& game, Counters& counters) {
  // Skips the four letters of "game"; stoul throws if no number follows them.
  const size_t number = std::stoul(game.name.substr(4));
  // Game 5 gets 5 lines, game 10 gets 3 and game 7 none beyond its heading. Game 0 and other
  // multiples of three get an eighth of k_chunk_size in lines, and as each line has at least 17
  // bytes, that comes to about two chunks or more.
  const size_t lines = number % 3 == 0 ? TextSink::k_chunk_size / 8 + number : number % 7;
  // Text and byte count grow together here, so counters.bytes must equal what reaches the file.
  // The sink is asked for its buffer each time instead of a reference being held across
  // flush_if_full.
  auto put = [&](const std::string& text) {
    sink.buffer() += text;
    counters.bytes += static_cast<long long>(text.size());
  };
  put(game.name + ":\n");
  for (size_t line = 0; line < lines; ++line) {
    put("\tline " + std::to_string(line) + " of " + game.name + "\n");
    sink.flush_if_full();
  }
  counters.odd += number % 2 == 1 ? 1 : 0;
}

struct Written {
  std::string text;
  Counters counters;
};

// Writes the games between a head and a tail line, which shows that formatted text lands after
// earlier writes and before later ones. The file is closed before it is read back, because its
// text need not be at path until then.
Written write_games(const DatFile& dat, const FormatPlan& plan) {
  testing::TempDir dir;
  const std::string path = dir.file("out.dat");
  Console console;
  OutputFile file;
  EXPECT_TRUE(file.open(path, "w", {}, console));
  file.write("head\n");
  Written written;
  written.counters = format_games<Counters>(file, dat, plan, format_game);
  file.write("tail\n");
  EXPECT_TRUE(file.close());
  written.text = testing::read_file(path);
  return written;
}

TEST(GameFormatting, EveryCutOfTheGamesWritesWhatOneThreadWrites) {
  struct Case {
    size_t games;
    unsigned threads;
    size_t games_per_range;
  };
  // The cases cover no games, one game, fewer games than threads, and ranges just below, equal to
  // and just above the number of games. Others leave a short last range: 7 games in threes make
  // ranges of 3, 3 and 1.
  const Case cases[] = {
      {0, 4, 1},    {1, 4, 1},   {2, 8, 1},  {3, 8, 1},   {5, 4, 2},   {7, 3, 3},
      {10, 2, 4},   {10, 4, 9},  {10, 4, 10}, {10, 4, 11}, {40, 8, 1},  {40, 5, 7},
      {40, 16, 40}, {41, 3, 20}, {64, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.games << " games, " << c.threads << " threads, " << c.games_per_range
                                    << " per range");
    const DatFile dat = numbered_games(c.games);
    const Written one = write_games(dat, FormatPlan{});
    const Written many = write_games(dat, FormatPlan{c.threads, c.games_per_range});
    EXPECT_EQ(many.text.size(), one.text.size());
    // Compared as a bool because EXPECT_EQ would print both texts on failure, and these can be
    // many chunks long.
    EXPECT_TRUE(many.text == one.text);
    EXPECT_EQ(many.counters.odd, one.counters.odd);
    // Games count from 0, so half of them, rounded down, are odd: among 5 games, 1 and 3 give 2.
    EXPECT_EQ(many.counters.odd, static_cast<int>(c.games / 2));
    EXPECT_EQ(many.counters.bytes, one.counters.bytes);
    // The extra 10 bytes are "head\n" and "tail\n", five each, which write_games adds outside the
    // counters.
    EXPECT_EQ(one.text.size(), static_cast<size_t>(one.counters.bytes) + 10);
  }
}

// A comparison of two equal lists writes nothing for most games: ranges
// without text must not keep the writer from letting the later ones start.
TEST(GameFormatting, RangesWithoutTextDoNotHoldTheLaterOnesBack) {
  struct Case {
    size_t silent_before;  // games before this one write nothing
    size_t every;          // after it, every this many games writes
    unsigned threads;
    size_t games_per_range;
  };
  // In turn: silence up to game 150 with two thread and range settings, text only from games 0,
  // 40, 80, 120 and 160, text only from the last game, and no text at all.
  const Case cases[] = {{150, 1, 2, 1}, {150, 1, 8, 3}, {0, 40, 4, 1}, {199, 1, 3, 2}, {200, 1, 8, 1}};
  const DatFile dat = numbered_games(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "silent before " << c.silent_before << ", every " << c.every << ", "
                                    << c.threads << " threads, " << c.games_per_range << " per range");
    auto format = [&](TextSink& sink, const GameRecord& game, Counters& counters) {
      const size_t number = std::stoul(game.name.substr(4));
      if (number >= c.silent_before && number % c.every == 0) format_game(sink, game, counters);
    };
    // Unlike write_games, this adds no head or tail, so a run in which no game writes must leave
    // an empty file. The last check relies on that.
    auto write = [&](const FormatPlan& plan) {
      testing::TempDir dir;
      const std::string path = dir.file("out.dat");
      Console console;
      OutputFile file;
      EXPECT_TRUE(file.open(path, "w", {}, console));
      format_games<Counters>(file, dat, plan, format);
      EXPECT_TRUE(file.close());
      return testing::read_file(path);
    };
    const std::string one = write(FormatPlan{});
    EXPECT_EQ(write(FormatPlan{c.threads, c.games_per_range}), one);
    EXPECT_EQ(one.empty(), c.silent_before >= 200);
  }
}

TEST(GameFormatting, PlansShareTheGamesOnlyWhenThereIsSomethingToShare) {
  struct Case {
    size_t games;
    unsigned threads;
    unsigned planned_threads;
  };
  // A plan never uses more threads than there are games, so 2 games with 8 threads available give
  // 2, and none or one game gives a single thread.
  const Case cases[] = {
      {0, 8, 1}, {1, 8, 1}, {2, 8, 2}, {3, 8, 3}, {100000, 1, 1}, {100000, 8, 8}, {100000, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.games << " games, " << c.threads << " threads");
    const FormatPlan plan = plan_formatting(c.games, c.threads);
    EXPECT_EQ(plan.threads, c.planned_threads);
    if (plan.threads > 1) {
      EXPECT_GE(plan.games_per_range, 1u);
      // enough ranges for every thread
      EXPECT_GE((c.games + plan.games_per_range - 1) / plan.games_per_range, plan.threads);
    }
  }
}

TEST(GameFormatting, AFailureInAWorkerReachesTheCallerAndTheFileIsNotPlaced) {
  const DatFile dat = numbered_games(200);
  // Fails at the first game, in the middle and at the last. In ranges of 3, game 57 opens its
  // range, while game 199 ends the short last range of two games.
  for (size_t failing : {size_t{0}, size_t{57}, size_t{199}}) {
    for (unsigned threads : {1u, 2u, 4u}) {
      SCOPED_TRACE(::testing::Message() << "game " << failing << " fails, " << threads << " threads");
      testing::TempDir dir;
      const std::string path = dir.file("out.dat");
      // The earlier content makes a premature replacement visible.
      testing::write_file(path, "the user's file\n");
      Console console;
      OutputFile file;
      // ASSERT ends the test here, since the steps below need an open file.
      ASSERT_TRUE(file.open(path, "w", {}, console));
      const FormatPlan plan = threads > 1 ? FormatPlan{threads, 3} : FormatPlan{};
      auto format = [&](TextSink& sink, const GameRecord& game, Counters& counters) {
        if (game.name == "game" + std::to_string(failing)) throw std::bad_alloc();
        format_game(sink, game, counters);
      };
      EXPECT_THROW(format_games<Counters>(file, dat, plan, format), std::bad_alloc);
      // Checked while the output file is still open and has not been closed, so the path must hold
      // its old content after the exception.
      EXPECT_EQ(testing::read_file(path), "the user's file\n");
    }
  }
}

// Memory that runs out only while several threads format (their text held
// ahead of the writing) gives way to one thread: the same file, the same
// counters, nothing counted twice.
TEST(GameFormatting, MemoryThatRunsOutOnSeveralThreadsGivesWayToOne) {
  const DatFile dat = numbered_games(200);
  const Written one = write_games(dat, FormatPlan{});
  for (size_t failing : {size_t{0}, size_t{57}, size_t{199}}) {
    SCOPED_TRACE(::testing::Message() << "game " << failing << " fails on a worker");
    const std::thread::id caller = std::this_thread::get_id();
    auto format = [&](TextSink& sink, const GameRecord& game, Counters& counters) {
      if (game.name == "game" + std::to_string(failing) && std::this_thread::get_id() != caller) {
        throw std::bad_alloc();
      }
      format_game(sink, game, counters);
    };
    testing::TempDir dir;
    const std::string path = dir.file("out.dat");
    Console console;
    OutputFile file;
    ASSERT_TRUE(file.open(path, "w", {}, console));
    file.write("head\n");
    const Counters counters = format_games<Counters>(file, dat, FormatPlan{4, 3}, format);
    file.write("tail\n");
    ASSERT_TRUE(file.close());
    EXPECT_TRUE(testing::read_file(path) == one.text);
    EXPECT_EQ(counters.odd, one.counters.odd);
    EXPECT_EQ(counters.bytes, one.counters.bytes);
  }
}

}  // namespace
}  // namespace quern
