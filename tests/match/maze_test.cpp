/*
 * Checks the maze generators against stored mazes, against structural rules over several sizes and
 * seeds, and at their edges: odd sizes, indexes outside the grid, a very large grid. Generate
 * reseeds the shared random generator before building, so a maze depends on its arguments and not
 * on what ran earlier. Flags and Row turn cells into text for comparison. The last tests cover
 * what is built on a maze: its placement as wall, pillar and goal pieces, and generation from a
 * shared seed.
 */
#include "match/maze_generator.h"

#include "engine/base/log.h"
#include "engine/base/random.h"
#include "match/maze_spawner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <numeric>
#include <sstream>

namespace {

using match::MazeCell;
using match::MazeGenerationAlgorithm;
using match::MazeGenerator;

// One character per flag at a fixed position, '-' when unset: a visited cell with only left and
// back walls reads "v--lb-". The golden fixture stores rows in this order, so changing it here
// breaks the comparison.
std::string Flags(const MazeCell& cell) {
    std::string out;
    out += cell.isVisited ? 'v' : '-';
    out += cell.wallRight ? 'r' : '-';
    out += cell.wallFront ? 'f' : '-';
    out += cell.wallLeft ? 'l' : '-';
    out += cell.wallBack ? 'b' : '-';
    out += cell.isGoal ? 'g' : '-';
    return out;
}

std::string Row(const MazeGenerator& maze, int row) {
    std::string out;
    for (int column = 0; column < maze.ColumnCount(); ++column) {
        out += (column ? " " : "") + Flags(maze.GetMazeCell(row, column));
    }
    return out;
}

// The draws taken since `seed` was set: the shared generator's next value is found that many draws
// into a fresh sequence.
int DrawsSince(int seed) {
    // Reading this value advances the shared generator, so ask once per seeding: a second call
    // would report one draw more.
    const std::uint32_t next = engine::Random::Generator().Next();
    engine::XorShift128 fresh(static_cast<std::uint32_t>(seed));
    // With no draws taken the first fresh value matches and the answer is 0; after three draws the
    // fourth value matches and it is 3. No match within the limit gives -1, which is no possible
    // count.
    for (int draws = 0; draws < 100000; ++draws) {
        if (fresh.Next() == next) {
            return draws;
        }
    }
    return -1;
}

// Seeds before the generator is created, so draws made by its constructor and by GenerateMaze both
// count in DrawsSince. A draw slipped in between would shift the sequence and change the maze.
std::unique_ptr<MazeGenerator> Generate(MazeGenerationAlgorithm algorithm, int seed, int rows, int columns) {
    engine::Random::InitState(seed);
    auto maze = match::CreateMazeGenerator(algorithm, rows, columns);
    maze->GenerateMaze();
    return maze;
}

constexpr MazeGenerationAlgorithm kAll[] = {
    MazeGenerationAlgorithm::PureRecursive, MazeGenerationAlgorithm::RecursiveTree,
    MazeGenerationAlgorithm::RandomTree, MazeGenerationAlgorithm::OldestTree,
    MazeGenerationAlgorithm::RecursiveDivision};

// Every cell's flags and the draw count, against mazes built by a separate implementation of the
// same rules with its own generator (tests/match/maze_reference.py).
TEST(MazeTest, EveryGeneratorMatchesTheReferenceCellForCellAndDrawForDraw) {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/tests/match/fixtures/maze_golden.json");
    ASSERT_TRUE(in) << "missing golden fixture";
    std::stringstream text;
    text << in.rdbuf();
    const auto golden = nlohmann::json::parse(text.str());
    // Pins the number of cases, so an emptied fixture can't pass by looping over nothing.
    ASSERT_EQ(golden["cases"].size(), 100u);
    for (const auto& c : golden["cases"]) {
        const auto algorithm = match::ParseMazeGenerationAlgorithm(c["algorithm"].get<std::string>());
        ASSERT_TRUE(algorithm);
        const int seed = c["seed"];
        const int rows = c["rows"];
        const int columns = c["columns"];
        SCOPED_TRACE(c["algorithm"].get<std::string>() + " seed " + std::to_string(seed) + " " +
                     std::to_string(rows) + "x" + std::to_string(columns));
        const auto maze = Generate(*algorithm, seed, rows, columns);
        // Has to come before anything else draws. The value DrawsSince itself takes does no harm,
        // as the next case seeds again.
        EXPECT_EQ(DrawsSince(seed), c["draws"].get<int>());
        ASSERT_EQ(maze->RowCount(), rows);
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(Row(*maze, row), c["cells"][row].get<std::string>()) << "row " << row;
        }
    }
}

// Right is the next column and front the next row. The step must be one cell along one axis; (0,
// 0) would fall through to wallBack.
bool WallToward(const MazeCell& cell, int dRow, int dColumn) {
    if (dColumn == 1) {
        return cell.wallRight;
    }
    if (dColumn == -1) {
        return cell.wallLeft;
    }
    return dRow == 1 ? cell.wallFront : cell.wallBack;
}

TEST(MazeTest, EveryMazeIsClosedOutsideAndItsPassagesFormASpanningTree) {
    for (const auto algorithm : kAll) {
        for (const auto& [rows, columns] : {std::pair{1, 1}, {2, 3}, {9, 4}, {16, 16}}) {
            for (const int seed : {3, -40, 777}) {
                SCOPED_TRACE(match::ToString(algorithm) + " " + std::to_string(rows) + "x" +
                             std::to_string(columns) + " seed " + std::to_string(seed));
                const auto maze = Generate(algorithm, seed, rows, columns);
                for (int r = 0; r < rows; ++r) {
                    EXPECT_TRUE(maze->GetMazeCell(r, 0).wallLeft);
                    EXPECT_TRUE(maze->GetMazeCell(r, columns - 1).wallRight);
                }
                for (int c = 0; c < columns; ++c) {
                    EXPECT_TRUE(maze->GetMazeCell(0, c).wallBack);
                    EXPECT_TRUE(maze->GetMazeCell(rows - 1, c).wallFront);
                }
                // Union-find over the open passages: a tree has cells - 1 of them and no cycle.
                std::vector<int> parent(static_cast<std::size_t>(rows * columns));
                // Cells are numbered r * columns + c, so (1, 2) in a 2x3 grid is 5. Each cell
                // starts as the root of its own set.
                std::iota(parent.begin(), parent.end(), 0);
                const auto find = [&](int i) {
                    while (parent[static_cast<std::size_t>(i)] != i) {
                        i = parent[static_cast<std::size_t>(i)] =
                            parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
                    }
                    return i;
                };
                int passages = 0;
                bool cycle = false;
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < columns; ++c) {
                        // Looking only right and front visits each neighbouring pair once; all
                        // four directions would count passages twice.
                        for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}}) {
                            if (r + dr >= rows || c + dc >= columns) {
                                continue;
                            }
                            const auto& a = maze->GetMazeCell(r, c);
                            const auto& b = maze->GetMazeCell(r + dr, c + dc);
                            // A wall stored on either side closes the passage, so the two cells
                            // needn't agree. The second check looks back from b, hence the negated
                            // step.
                            if (WallToward(a, dr, dc) || WallToward(b, -dr, -dc)) {
                                continue;
                            }
                            ++passages;
                            const int x = find(r * columns + c);
                            const int y = find((r + dr) * columns + c + dc);
                            // Cells that already share a root were connected before, so this
                            // passage closes a loop. Both roots are found before the merge below;
                            // looked up after it, they would always agree.
                            cycle = cycle || x == y;
                            parent[static_cast<std::size_t>(x)] = y;
                        }
                    }
                }
                // A 2x3 grid needs exactly 5 passages. With no cycle, that count also proves that
                // all cells are connected, since a cut-off part would leave fewer.
                EXPECT_EQ(passages, rows * columns - 1);
                EXPECT_FALSE(cycle);
                // Goals are dead ends; recursive division marks none.
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < columns; ++c) {
                        const auto& cell = maze->GetMazeCell(r, c);
                        if (algorithm == MazeGenerationAlgorithm::RecursiveDivision) {
                            EXPECT_FALSE(cell.isGoal);
                        } else if (cell.isGoal && rows * columns > 1) {
                            // Three walls leave one opening. A 1x1 maze is exempt because its only
                            // cell has four.
                            EXPECT_EQ(cell.wallRight + cell.wallFront + cell.wallLeft + cell.wallBack, 3);
                        }
                    }
                }
            }
        }
    }
}

TEST(MazeTest, CountsAreMadePositiveAndACellOutsideTheGridIsLoggedAndRefused) {
    match::RecursiveMazeGenerator maze(-3, 0);
    EXPECT_EQ(maze.RowCount(), 3);
    EXPECT_EQ(maze.ColumnCount(), 1);
    // Has to exist before the bad lookups to catch their log lines. Row 3 is the first index past
    // a three-row grid.
    engine::LogCapture log;
    EXPECT_THROW(maze.GetMazeCell(3, 0), std::out_of_range);
    EXPECT_THROW(maze.GetMazeCell(0, -1), std::out_of_range);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Maze cell out of range: row 3, column 0"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Maze cell out of range: row 0, column -1"));
}

TEST(MazeTest, AHundredThousandCellsBuildWithoutDeepRecursion) {
    // That is 102400 cells: one stack frame per cell could exhaust the stack, so call depth must
    // not grow with the maze.
    const auto maze = Generate(MazeGenerationAlgorithm::PureRecursive, 5, 320, 320);
    EXPECT_TRUE(maze->GetMazeCell(319, 319).isVisited);
}

// A grid whose walls the test sets by hand.
class FixedMaze : public MazeGenerator {
public:
    using MazeGenerator::MazeGenerator;
    void GenerateMaze() override {}
};

TEST(MazeTest, PlacementSkipsAnExcludedCellButKeepsItsPillarsAndPutsGoalsInTheSpawnersSpace) {
    FixedMaze maze(2, 2);
    maze.GetMazeCell(0, 0).wallLeft = true;
    maze.GetMazeCell(0, 0).wallBack = true;
    // With all flags set, anything placed from this cell would add pieces and fail the size check.
    maze.GetMazeCell(0, 1) = {true, true, true, true, true, true}; // excluded below
    maze.GetMazeCell(1, 0).wallFront = true;
    maze.GetMazeCell(1, 0).isGoal = true;
    maze.GetMazeCell(1, 1).wallRight = true;
    match::MazePlacementSettings settings;
    settings.cellWidth = 4;
    settings.cellHeight = 2;
    settings.addGaps = true;
    settings.excludedCells = {{1, 0}}; // column 1, row 0
    settings.pillars = true;
    settings.goals = true;
    const auto pieces = match::PlaceMaze(maze, settings);

    using Kind = match::MazePiece::Kind;
    struct Expected {
        Kind kind;
        float x, y, z, yaw;
    };
    // Gaps add 0.2 to the cell step, so x advances by 4.2 per column and z by 2.2 per row, while
    // walls stay half a cell from the centre: 2 in x, 1 in z. Order counts too: cells row by row,
    // a goal after its cell's walls, then the pillars.
    std::vector<Expected> expected{
        {Kind::Wall, -2.0f, 0, 0, 270},         {Kind::Wall, 0, 0, -1.0f, 180}, // cell (0, 0)
        {Kind::Wall, 0, 0, 2.2f + 1.0f, 0},     {Kind::Goal, 0, 1, 2.2f, 0},    // cell (1, 0)
        {Kind::Wall, 4.2f + 2.0f, 0, 2.2f, 90},                                 // cell (1, 1)
    };
    // A 2x2 grid has 3x3 corners, the excluded cell's included. Corner (2, 2) lies at x = 8.4 - 2
    // = 6.4 and z = 4.4 - 1 = 3.4, and the total comes to 5 + 9 = 14 pieces.
    for (int i = 0; i <= 2; ++i) {
        for (int j = 0; j <= 2; ++j) {
            expected.push_back({Kind::Pillar, 4.2f * static_cast<float>(j) - 2.0f, 0,
                                2.2f * static_cast<float>(i) - 1.0f, 0});
        }
    }
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].kind, expected[i].kind);
        EXPECT_NEAR(pieces[i].localPosition.x, expected[i].x, 1e-5);
        EXPECT_NEAR(pieces[i].localPosition.y, expected[i].y, 1e-5);
        EXPECT_NEAR(pieces[i].localPosition.z, expected[i].z, 1e-5);
        EXPECT_FLOAT_EQ(pieces[i].yaw, expected[i].yaw);
    }
}

TEST(MazeTest, TheSharedSeedIsSetRightBeforeGenerationSoEarlierDrawsChangeNothing) {
    match::MapMaze layout;
    layout.rows = 6;
    layout.columns = 5;
    for (const auto algorithm : kAll) {
        layout.algorithm = algorithm;
        SCOPED_TRACE(match::ToString(algorithm));
        const auto first = match::GenerateSharedMaze(layout, 99);
        // Moves the shared generator on, so a second maze built without a fresh seed would start
        // elsewhere in the sequence.
        for (int i = 0; i < 17; ++i) {
            engine::Random::Range(0, 1000);
        }
        const auto second = match::GenerateSharedMaze(layout, 99);
        const auto other = match::GenerateSharedMaze(layout, 100);
        bool differs = false;
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(Row(*first, r), Row(*second, r));
            // One differing row is enough; it rules out a maze that ignores the seed.
            differs = differs || Row(*first, r) != Row(*other, r);
        }
        EXPECT_TRUE(differs);
    }
}

} // namespace
