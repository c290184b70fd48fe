/*
 * Builds maze grids with several algorithms and turns a finished grid into wall, goal and pillar
 * placements. CreateMazeGenerator picks a generator, its GenerateMaze sets the wall and goal flags
 * in the shared row-major cell array, and PlaceMaze then reads those flags, so generation has to
 * run before placement. Two generators carve by walking from cell to unvisited cell, one along a
 * single path and one from a list whose next entry is chosen by GetCellInRange. The third starts
 * with the outer walls and keeps splitting regions with walls that have one opening. Throughout,
 * right means a higher column and front a higher row.
 */
#include "match/maze_generator.h"

#include "engine/base/log.h"
#include "engine/base/random.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace match {
namespace {

// The position of a name is the numeric value of its enumerator: ToString indexes by it and
// ParseMazeGenerationAlgorithm casts it back, so a new algorithm must take the same place in both.
constexpr std::array<std::string_view, 5> kAlgorithmNames{"PureRecursive", "RecursiveTree", "RandomTree",
                                                          "OldestTree", "RecursiveDivision"};

// Keeps a grid from being empty: a negative count is used by its magnitude and zero becomes 1, so
// -4 gives 4 rows and 0 gives one.
int GridCount(int count) {
    const int magnitude = count < 0 ? -count : count;
    return magnitude == 0 ? 1 : magnitude;
}

} // namespace

// A value beyond the table comes back as its number in text, which keeps the error log in
// CreateMazeGenerator readable for an unknown algorithm.
std::string ToString(MazeGenerationAlgorithm value) {
    const auto index = static_cast<std::size_t>(value);
    return index < kAlgorithmNames.size() ? std::string(kAlgorithmNames[index]) : std::to_string(index);
}

// The match is exact, including case; an unknown name gives nullopt rather than a default
// algorithm.
std::optional<MazeGenerationAlgorithm> ParseMazeGenerationAlgorithm(std::string_view name) {
    for (std::size_t i = 0; i < kAlgorithmNames.size(); ++i) {
        if (kAlgorithmNames[i] == name) {
            return static_cast<MazeGenerationAlgorithm>(i);
        }
    }
    return std::nullopt;
}

// The cells are sized from the counts GridCount has corrected, not from the arguments: a request
// for 0 by -3 makes 1 row of 3 cells.
MazeGenerator::MazeGenerator(int rows, int columns)
    : rowCount_(GridCount(rows)), columnCount_(GridCount(columns)),
      cells_(static_cast<std::size_t>(rowCount_) * static_cast<std::size_t>(columnCount_)) {}

// Shares the range check and indexing of the const overload. Casting the const away is allowed
// because this overload runs only on a non-const generator.
MazeCell& MazeGenerator::GetMazeCell(int row, int column) {
    return const_cast<MazeCell&>(std::as_const(*this).GetMazeCell(row, column));
}

// Cells are stored row after row: with 4 columns, row 2, column 1 is index 2 * 4 + 1 = 9. A
// position outside the grid is logged and then throws, since a column that is too large could
// otherwise land on a cell of the next row.
const MazeCell& MazeGenerator::GetMazeCell(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) {
        engine::Log::Error("Maze cell out of range: row " + std::to_string(row) + ", column " +
                           std::to_string(column));
        throw std::out_of_range("maze cell out of range");
    }
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount_) +
                  static_cast<std::size_t>(column)];
}

// Walks depth first from cell 0, 0, with the path kept in a vector, so a large grid uses heap
// memory instead of deep call nesting. Each pass extends the path by one unvisited neighbour or
// steps back by one, and the walk ends once the path is empty.
void RecursiveMazeGenerator::GenerateMaze() {
    struct Visit {
        int row;
        int column;
        MazeDirection moveMade;
    };
    // One frame per cell on the current path; returning to a frame repeats its checks, as the
    // recursive walk does after each call returns.
    std::vector<Visit> path{{0, 0, MazeDirection::Start}};
    std::array<MazeDirection, 4> moves{};
    while (!path.empty()) {
        // A copy, because the push_back further down can reallocate the path and would invalidate
        // a reference into it.
        const Visit visit = path.back();
        const int row = visit.row;
        const int column = visit.column;
        int count = 0;
        MazeCell& cell = Cell(row, column);
        // Each side is either a possible move or, on the cell's first visit only, a wall. The side
        // the walk came in by is spared: after a Left move the cell just left lies to the right,
        // so the right stays open. Walls are set on this cell alone, not on the neighbour's
        // matching side.
        if (column + 1 < columnCount_ && !Cell(row, column + 1).isVisited) {
            moves[count++] = MazeDirection::Right;
        } else if (visit.moveMade != MazeDirection::Left && !cell.isVisited) {
            cell.wallRight = true;
        }
        if (row + 1 < rowCount_ && !Cell(row + 1, column).isVisited) {
            moves[count++] = MazeDirection::Front;
        } else if (visit.moveMade != MazeDirection::Back && !cell.isVisited) {
            cell.wallFront = true;
        }
        if (column > 0 && !Cell(row, column - 1).isVisited) {
            moves[count++] = MazeDirection::Left;
        } else if (visit.moveMade != MazeDirection::Right && !cell.isVisited) {
            cell.wallLeft = true;
        }
        if (row > 0 && !Cell(row - 1, column).isVisited) {
            moves[count++] = MazeDirection::Back;
        } else if (visit.moveMade != MazeDirection::Front && !cell.isVisited) {
            cell.wallBack = true;
        }
        // A goal is a cell that was already a dead end when first reached. Cells that run out of
        // moves after the walk returns to them are visited by then and don't count.
        if (count == 0 && !cell.isVisited) {
            cell.isGoal = true;
        }
        cell.isVisited = true;
        if (count == 0) {
            path.pop_back();
            continue;
        }
        switch (moves[static_cast<std::size_t>(engine::Random::Range(0, count))]) {
        case MazeDirection::Right:
            path.push_back({row, column + 1, MazeDirection::Right});
            break;
        case MazeDirection::Front:
            path.push_back({row + 1, column, MazeDirection::Front});
            break;
        case MazeDirection::Left:
            path.push_back({row, column - 1, MazeDirection::Left});
            break;
        default:
            path.push_back({row - 1, column, MazeDirection::Back});
            break;
        }
    }
}

// The base constructor has already corrected the counts, so the flags are sized from the members
// to match the cells one to one.
TreeMazeGenerator::TreeMazeGenerator(int rows, int columns)
    : MazeGenerator(rows, columns),
      inList_(static_cast<std::size_t>(rowCount_) * static_cast<std::size_t>(columnCount_), 0) {}

bool TreeMazeGenerator::IsCellInList(int row, int column) const {
    return inList_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount_) +
                   static_cast<std::size_t>(column)] != 0;
}

// Grows the maze from a random cell. Each pass takes one listed cell, adds one open neighbour or
// drops the cell if it has none, and stops when the list is empty. GetCellInRange alone decides
// which cell is next, and so the character of the maze.
void TreeMazeGenerator::GenerateMaze() {
    std::array<MazeDirection, 4> moves{};
    const int startRow = engine::Random::Range(0, rowCount_);
    const int startColumn = engine::Random::Range(0, columnCount_);
    const auto append = [this](int row, int column, MazeDirection move) {
        const std::uint32_t cellIndex =
            static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(columnCount_) +
            static_cast<std::uint32_t>(column);
        // Packs an entry into one number, with the move in the low three bits. With 10 columns,
        // row 2, column 3 is cell 23, stored as 184 plus the move; reading it back, 184 >> 3 is
        // 23, and 23 / 10 and 23 % 10 give 2 and 3.
        cellsToVisit_.push_back(cellIndex << 3 | static_cast<std::uint32_t>(move));
        inList_[cellIndex] = 1;
    };
    // A cell is listed at most once, so one slot per cell is enough.
    cellsToVisit_.reserve(inList_.size());
    append(startRow, startColumn, MazeDirection::Start);
    while (!cellsToVisit_.empty()) {
        const int last = static_cast<int>(cellsToVisit_.size()) - 1;
        // GetCellInRange can be overridden, so its answer is clamped to a valid index before use.
        const auto index = static_cast<std::size_t>(std::clamp(GetCellInRange(last), 0, last));
        const std::uint32_t packed = cellsToVisit_[index];
        const std::uint32_t cellIndex = packed >> 3;
        const TreeMazeCellEntry entry{static_cast<int>(cellIndex / static_cast<std::uint32_t>(columnCount_)),
                                      static_cast<int>(cellIndex % static_cast<std::uint32_t>(columnCount_)),
                                      static_cast<MazeDirection>(packed & 7u)};
        const int row = entry.row;
        const int column = entry.column;
        int count = 0;
        MazeCell& cell = Cell(row, column);
        // A cell can be listed but not yet visited. It already has a cell leading into it, so
        // moving there again would list it twice and make a loop.
        const auto open = [&](int r, int c) { return !Cell(r, c).isVisited && !IsCellInList(r, c); };
        if (column + 1 < columnCount_ && open(row, column + 1)) {
            moves[count++] = MazeDirection::Right;
        } else if (entry.moveMade != MazeDirection::Left && !cell.isVisited) {
            // The wall is set on both sides because the neighbour may have had its first visit
            // while this cell was still open to it; it gets no walls of its own on later visits.
            cell.wallRight = true;
            if (column + 1 < columnCount_) {
                Cell(row, column + 1).wallLeft = true;
            }
        }
        if (row + 1 < rowCount_ && open(row + 1, column)) {
            moves[count++] = MazeDirection::Front;
        } else if (entry.moveMade != MazeDirection::Back && !cell.isVisited) {
            cell.wallFront = true;
            if (row + 1 < rowCount_) {
                Cell(row + 1, column).wallBack = true;
            }
        }
        if (column - 1 >= 0 && open(row, column - 1)) {
            moves[count++] = MazeDirection::Left;
        } else if (entry.moveMade != MazeDirection::Right && !cell.isVisited) {
            cell.wallLeft = true;
            if (column - 1 >= 0) {
                Cell(row, column - 1).wallRight = true;
            }
        }
        if (row - 1 >= 0 && open(row - 1, column)) {
            moves[count++] = MazeDirection::Back;
        } else if (entry.moveMade != MazeDirection::Front && !cell.isVisited) {
            cell.wallBack = true;
            if (row - 1 >= 0) {
                Cell(row - 1, column).wallFront = true;
            }
        }
        if (count == 0 && !cell.isVisited) {
            cell.isGoal = true;
        }
        cell.isVisited = true;
        if (count == 0) {
            // Erasing shifts the later entries down, so the list stays in the order of adding:
            // index 0 is the oldest, the last index the newest.
            cellsToVisit_.erase(cellsToVisit_.begin() + static_cast<std::ptrdiff_t>(index));
            inList_[cellIndex] = 0;
            continue;
        }
        switch (moves[static_cast<std::size_t>(engine::Random::Range(0, count))]) {
        case MazeDirection::Right:
            append(row, column + 1, MazeDirection::Right);
            break;
        case MazeDirection::Front:
            append(row + 1, column, MazeDirection::Front);
            break;
        case MazeDirection::Left:
            append(row, column - 1, MazeDirection::Left);
            break;
        default:
            append(row - 1, column, MazeDirection::Back);
            break;
        }
    }
}

// The upper bound of Range is excluded, so max + 1 lets the last entry be drawn too.
int RandomTreeMazeGenerator::GetCellInRange(int max) {
    return engine::Random::Range(0, max + 1);
}

// Starts from an open grid with an outer border and splits regions until each is a single cell.
// Every split leaves one opening, so all cells stay connected. It marks no goals.
void QueueMazeGenerator::GenerateMaze() {
    for (int row = 0; row < rowCount_; ++row) {
        Cell(row, 0).wallLeft = true;
        Cell(row, columnCount_ - 1).wallRight = true;
    }
    for (int column = 0; column < columnCount_; ++column) {
        Cell(0, column).wallBack = true;
        Cell(rowCount_ - 1, column).wallFront = true;
    }
    // First in, first out: a vector read from a moving head keeps the regions in order.
    std::vector<MazeRegion> queue{{0, columnCount_, rowCount_, 0}};
    // The size is read again on each pass because dividing a region appends its two halves to the
    // queue.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        // Copied out of the queue, since the divide methods append to it and still read the region
        // after the first push_back.
        const MazeRegion region = queue[head];
        const int width = region.right - region.left;
        const int height = region.top - region.bottom;
        if (width > 1 && height > 1) {
            bool vertical = width > height;
            if (width == height) {
                // A square has no longer side, so chance decides: 57 of the 100 possible draws
                // split it vertically. Other regions are cut across their longer side.
                vertical = engine::Random::Range(0, 100) >= 43;
            }
            if (vertical) {
                DivideVertically(region, queue);
            } else {
                DivideHorizontally(region, queue);
            }
        } else if (width > 1) {
            DivideVertically(region, queue);
        } else if (height > 1) {
            DivideHorizontally(region, queue);
        }
    }
}

void QueueMazeGenerator::DivideVertically(const MazeRegion& region, std::vector<MazeRegion>& queue) {
    // Right and top are exclusive, so d stops at right - 2 and both halves keep at least one
    // column. For columns 0 to 5 and d = 1, the wall stands between columns 1 and 2, and the
    // halves are 0 to 2 and 2 to 5.
    const int d = engine::Random::Range(region.left, region.right - 1);
    for (int row = region.bottom; row < region.top; ++row) {
        Cell(row, d).wallRight = true;
        Cell(row, d + 1).wallLeft = true;
    }
    // One row of the new wall is opened again, on both of its sides. In a region one row high that
    // is the only row, so no wall remains and the corridor stays passable.
    const int gap = engine::Random::Range(region.bottom, region.top);
    Cell(gap, d).wallRight = false;
    if (d + 1 < region.right) {
        Cell(gap, d + 1).wallLeft = false;
    }
    queue.push_back({region.left, d + 1, region.top, region.bottom});
    queue.push_back({d + 1, region.right, region.top, region.bottom});
}

// The same split along rows: the wall runs between rows d and d + 1, with its opening at a random
// column.
void QueueMazeGenerator::DivideHorizontally(const MazeRegion& region, std::vector<MazeRegion>& queue) {
    const int d = engine::Random::Range(region.bottom, region.top - 1);
    for (int column = region.left; column < region.right; ++column) {
        Cell(d, column).wallFront = true;
        Cell(d + 1, column).wallBack = true;
    }
    const int gap = engine::Random::Range(region.left, region.right);
    Cell(d, gap).wallFront = false;
    if (d + 1 < region.top) {
        Cell(d + 1, gap).wallBack = false;
    }
    queue.push_back({region.left, region.right, d + 1, region.bottom});
    queue.push_back({region.left, region.right, region.top, d + 1});
}

// Returns null, after logging, for a value outside the enumeration, so callers must check the
// result before using it.
std::unique_ptr<MazeGenerator> CreateMazeGenerator(MazeGenerationAlgorithm algorithm, int rows, int columns) {
    switch (algorithm) {
    case MazeGenerationAlgorithm::PureRecursive:
        return std::make_unique<RecursiveMazeGenerator>(rows, columns);
    case MazeGenerationAlgorithm::RecursiveTree:
        return std::make_unique<RecursiveTreeMazeGenerator>(rows, columns);
    case MazeGenerationAlgorithm::RandomTree:
        return std::make_unique<RandomTreeMazeGenerator>(rows, columns);
    case MazeGenerationAlgorithm::OldestTree:
        return std::make_unique<OldestTreeMazeGenerator>(rows, columns);
    case MazeGenerationAlgorithm::RecursiveDivision:
        return std::make_unique<QueueMazeGenerator>(rows, columns);
    }
    engine::Log::Error("Unknown maze generation algorithm " + ToString(algorithm));
    return nullptr;
}

// Positions are relative to the centre of cell 0, 0, with columns along x and rows along z. An
// edge flagged by both of its cells yields two walls, turned half a circle from each other.
std::vector<MazePiece> PlaceMaze(const MazeGenerator& generator, const MazePlacementSettings& settings) {
    std::vector<MazePiece> pieces;
    const float gap = settings.addGaps ? 0.2f : 0.0f;
    const float halfWidth = settings.cellWidth / 2.0f;
    const float halfHeight = settings.cellHeight / 2.0f;
    // Excluded cells are stored column first, the reverse of the row, column order used elsewhere
    // here.
    const auto excluded = [&](int row, int column) {
        return std::find(settings.excludedCells.begin(), settings.excludedCells.end(),
                         std::pair<int, int>{column, row}) != settings.excludedCells.end();
    };
    for (int row = 0; row < generator.RowCount(); ++row) {
        for (int column = 0; column < generator.ColumnCount(); ++column) {
            // Skipping a cell drops its own walls and goal only; a neighbour's wall on the shared
            // edge is still placed, and so are the pillars.
            if (excluded(row, column)) {
                continue;
            }
            const MazeCell& cell = generator.GetMazeCell(row, column);
            // With cells 4 wide and gaps on, column 2 is centred at 2 * 4.2 = 8.4. Its right wall
            // stands at 10.4 and the left wall of column 3 at 12.6 - 2 = 10.6, which leaves the
            // 0.2 gap between them.
            const float x = static_cast<float>(column) * (settings.cellWidth + gap);
            const float z = static_cast<float>(row) * (settings.cellHeight + gap);
            if (cell.wallRight) {
                pieces.push_back({MazePiece::Kind::Wall, {x + halfWidth, 0.0f, z}, 90.0f});
            }
            if (cell.wallFront) {
                pieces.push_back({MazePiece::Kind::Wall, {x, 0.0f, z + halfHeight}, 0.0f});
            }
            if (cell.wallLeft) {
                pieces.push_back({MazePiece::Kind::Wall, {x - halfWidth, 0.0f, z}, 270.0f});
            }
            if (cell.wallBack) {
                pieces.push_back({MazePiece::Kind::Wall, {x, 0.0f, z - halfHeight}, 180.0f});
            }
            // Goals sit in their cell like the walls around them, in the spawner's own space.
            if (cell.isGoal && settings.goals) {
                pieces.push_back({MazePiece::Kind::Goal, {x, 1.0f, z}, 0.0f});
            }
        }
    }
    if (settings.pillars) {
        // Pillars stand on cell corners, one more per direction than there are cells, hence the
        // inclusive bounds: 2 rows of 3 cells get 3 * 4 = 12.
        for (int i = 0; i <= generator.RowCount(); ++i) {
            for (int j = 0; j <= generator.ColumnCount(); ++j) {
                pieces.push_back({MazePiece::Kind::Pillar,
                                  {(settings.cellWidth + gap) * static_cast<float>(j) - halfWidth, 0.0f,
                                   (settings.cellHeight + gap) * static_cast<float>(i) - halfHeight},
                                  0.0f});
            }
        }
    }
    return pieces;
}

} // namespace match
