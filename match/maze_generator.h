#pragma once

#include "engine/base/math.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace match {

// The generators. Every client builds the maze from the shared seed alone, so each generator's
// sequence of draws from engine::Random is part of the contract between clients: the same seed, grid
// and generator must draw the same numbers in the same order on every machine.
enum class MazeGenerationAlgorithm : std::uint8_t {
    PureRecursive = 0,
    RecursiveTree = 1,
    RandomTree = 2,
    OldestTree = 3,
    RecursiveDivision = 4,
};

std::string ToString(MazeGenerationAlgorithm value);
std::optional<MazeGenerationAlgorithm> ParseMazeGenerationAlgorithm(std::string_view name);

// The move by which a cell was reached: right is column + 1, front is row + 1.
enum class MazeDirection : std::uint8_t {
    Start = 0,
    Right = 1,
    Front = 2,
    Left = 3,
    Back = 4,
};

struct MazeCell {
    bool isVisited = false;
    bool wallRight = false;
    bool wallFront = false;
    bool wallLeft = false;
    bool wallBack = false;
    bool isGoal = false;
};

// A grid of cells [row, column] whose walls a subclass decides.
class MazeGenerator {
public:
    // Negative counts are taken as their absolute value and 0 as 1.
    MazeGenerator(int rows, int columns);
    virtual ~MazeGenerator() = default;

    virtual void GenerateMaze() = 0;

    // Logs the coordinates and throws std::out_of_range outside the grid.
    MazeCell& GetMazeCell(int row, int column);
    const MazeCell& GetMazeCell(int row, int column) const;

    int RowCount() const { return rowCount_; }
    int ColumnCount() const { return columnCount_; }

protected:
    // Unchecked, for the generators' own walks, which stay inside the grid.
    MazeCell& Cell(int row, int column) {
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount_) +
                      static_cast<std::size_t>(column)];
    }

    int rowCount_;
    int columnCount_;

private:
    std::vector<MazeCell> cells_;
};

// Depth first from cell (0, 0). The walk keeps its own stack, so a large grid cannot exhaust the
// thread's stack; it draws exactly as the recursive walk would.
class RecursiveMazeGenerator : public MazeGenerator {
public:
    using MazeGenerator::MazeGenerator;
    void GenerateMaze() override;
};

// Growing tree: a list of cells to visit, from which `GetCellInRange` picks the next one.
class TreeMazeGenerator : public MazeGenerator {
public:
    struct TreeMazeCellEntry {
        int row = 0;
        int column = 0;
        MazeDirection moveMade = MazeDirection::Start;
    };

    TreeMazeGenerator(int rows, int columns);
    void GenerateMaze() override;
    // Whether the cell waits in the list of cells to visit.
    bool IsCellInList(int row, int column) const;

protected:
    // An index in [0, max], where max is the index of the newest entry.
    virtual int GetCellInRange(int max) = 0;

private:
    // The list keeps its order, which the pickers rely on. A cell enters it at most once, so a
    // per-cell flag answers whether it waits there without scanning the list. An entry is packed as
    // cell index * 8 + move, so that dropping one from the middle moves a third of the bytes.
    std::vector<std::uint32_t> cellsToVisit_;
    std::vector<std::uint8_t> inList_;
};

// Always the newest entry.
class RecursiveTreeMazeGenerator : public TreeMazeGenerator {
public:
    using TreeMazeGenerator::TreeMazeGenerator;

protected:
    int GetCellInRange(int max) override { return max; }
};

// A random entry: one draw per step, before the candidate draw.
class RandomTreeMazeGenerator : public TreeMazeGenerator {
public:
    using TreeMazeGenerator::TreeMazeGenerator;

protected:
    int GetCellInRange(int max) override;
};

// Always the oldest entry.
class OldestTreeMazeGenerator : public TreeMazeGenerator {
public:
    using TreeMazeGenerator::TreeMazeGenerator;

protected:
    int GetCellInRange(int) override { return 0; }
};

// Recursive division, breadth first over a queue of regions. Marks no goal.
class QueueMazeGenerator : public MazeGenerator {
public:
    struct MazeRegion {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
    };

    using MazeGenerator::MazeGenerator;
    void GenerateMaze() override;

private:
    void DivideVertically(const MazeRegion& region, std::vector<MazeRegion>& queue);
    void DivideHorizontally(const MazeRegion& region, std::vector<MazeRegion>& queue);
};

std::unique_ptr<MazeGenerator> CreateMazeGenerator(MazeGenerationAlgorithm algorithm, int rows, int columns);

// What the maze spawner places, in spawner-local coordinates; yaw in degrees about the vertical axis.
struct MazePiece {
    enum class Kind : std::uint8_t { Wall, Goal, Pillar };
    Kind kind = Kind::Wall;
    engine::Vector3 localPosition;
    float yaw = 0.0f;
};

struct MazePlacementSettings {
    float cellWidth = 5.0f;
    float cellHeight = 5.0f;
    bool addGaps = true;
    // (column, row) pairs whose own walls and goal are not placed; the generator still uses them.
    std::vector<std::pair<int, int>> excludedCells;
    bool pillars = false;
    bool goals = false;
};

// The walls of every cell row by row (right, front, left, back), its goal, then the pillars at every
// grid corner, excluded cells included.
std::vector<MazePiece> PlaceMaze(const MazeGenerator& generator, const MazePlacementSettings& settings);

} // namespace match
