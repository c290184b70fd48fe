// Maze generation on the growing-tree generator that picks a random entry: ours against a brute
// version that keeps the cells to visit in a plain list and scans it for every neighbour check, as
// the rules word it. Both draw from the shared generator; their mazes are compared equal first.
#include "engine/base/random.h"
#include "match/maze_generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds a 64x64 maze twice from one seed, through match::RandomTreeMazeGenerator and through
// BruteRandomTree, and ends with exit code 1 unless every cell agrees. It then times both, 31 runs
// each, and prints the medians and their ratio. Both sides share the global engine::Random state,
// so each run starts with InitState, and the mazes can match only while both make their draws in
// the same order.
constexpr int kSize = 64;
constexpr int kSeed = 20240611;

// A true side flag is a wall. The wall between two cells is stored in both, as right in one and
// left in the other, or as front and back.
struct BruteCell {
    bool visited = false, right = false, front = false, left = false, back = false, goal = false;
};

// The move is the step that led into the cell, so its parent lies the opposite way: 1 pairs with
// 3, and 2 with 4.
struct BruteEntry {
    int row, column, move; // move: 0 start, 1 right, 2 front, 3 left, 4 back
};

// Each pass either lists one new cell or erases one with no free neighbour. A cell is listed only
// while unvisited and unlisted, so it enters once: 64x64 cells take 4095 additions after the start
// and 4096 removals, 8191 passes in all.
std::vector<BruteCell> BruteRandomTree(int rows, int columns) {
    std::vector<BruteCell> cells(static_cast<std::size_t>(rows * columns));
    const auto at = [&](int r, int c) -> BruteCell& {
        return cells[static_cast<std::size_t>(r * columns + c)];
    };
    std::vector<BruteEntry> list;
    const auto inList = [&](int r, int c) {
        for (const auto& e : list) {
            if (e.row == r && e.column == c) {
                return true;
            }
        }
        return false;
    };
    std::array<int, 4> moves{};
    const int r0 = engine::Random::Range(0, rows);
    const int c0 = engine::Random::Range(0, columns);
    list.push_back({r0, c0, 0});
    while (!list.empty()) {
        const std::size_t index =
            static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())));
        const BruteEntry e = list[index];
        BruteCell& cell = at(e.row, e.column);
        int count = 0;
        // A free neighbour becomes a candidate; otherwise this side gets a wall, except towards
        // the parent: after move 3 (left) the parent is on the right, so the right stays open.
        // Walls go up only on the first visit, because on a later one a child listed in between
        // would look taken and its passage would be closed.
        if (e.column + 1 < columns && !at(e.row, e.column + 1).visited && !inList(e.row, e.column + 1)) {
            moves[count++] = 1;
        } else if (e.move != 3 && !cell.visited) {
            cell.right = true;
            if (e.column + 1 < columns) {
                at(e.row, e.column + 1).left = true;
            }
        }
        if (e.row + 1 < rows && !at(e.row + 1, e.column).visited && !inList(e.row + 1, e.column)) {
            moves[count++] = 2;
        } else if (e.move != 4 && !cell.visited) {
            cell.front = true;
            if (e.row + 1 < rows) {
                at(e.row + 1, e.column).back = true;
            }
        }
        if (e.column - 1 >= 0 && !at(e.row, e.column - 1).visited && !inList(e.row, e.column - 1)) {
            moves[count++] = 3;
        } else if (e.move != 1 && !cell.visited) {
            cell.left = true;
            if (e.column - 1 >= 0) {
                at(e.row, e.column - 1).right = true;
            }
        }
        if (e.row - 1 >= 0 && !at(e.row - 1, e.column).visited && !inList(e.row - 1, e.column)) {
            moves[count++] = 4;
        } else if (e.move != 2 && !cell.visited) {
            cell.back = true;
            if (e.row - 1 >= 0) {
                at(e.row - 1, e.column).front = true;
            }
        }
        // A cell with no way on at its first visit is a dead end and becomes a goal. This has to
        // run before visited is set, or no cell would qualify.
        if (count == 0 && !cell.visited) {
            cell.goal = true;
        }
        cell.visited = true;
        if (count == 0) {
            list.erase(std::find_if(list.begin(), list.end(), [&](const BruteEntry& x) {
                return x.row == e.row && x.column == e.column && x.move == e.move;
            }));
            continue;
        }
        // Candidates sit in the order right, front, left, back, and that order decides what a draw
        // means: with 1 and 4 stored, a draw of 1 steps back. The current cell stays listed and
        // may branch again later.
        switch (moves[static_cast<std::size_t>(engine::Random::Range(0, count))]) {
        case 1:
            list.push_back({e.row, e.column + 1, 1});
            break;
        case 2:
            list.push_back({e.row + 1, e.column, 2});
            break;
        case 3:
            list.push_back({e.row, e.column - 1, 3});
            break;
        default:
            list.push_back({e.row - 1, e.column, 4});
            break;
        }
    }
    return cells;
}

bool Same(const match::MazeGenerator& ours, const std::vector<BruteCell>& brute) {
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            const auto& a = ours.GetMazeCell(r, c);
            const auto& b = brute[static_cast<std::size_t>(r * kSize + c)];
            if (a.isVisited != b.visited || a.wallRight != b.right || a.wallFront != b.front ||
                a.wallLeft != b.left || a.wallBack != b.back || a.isGoal != b.goal) {
                return false;
            }
        }
    }
    return true;
}

// Takes a copy, so the caller's order survives the sort. Needs at least one value; 31 values give
// index 15, the true middle.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class F> double MicrosecondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    engine::Random::InitState(kSeed);
    match::RandomTreeMazeGenerator check(kSize, kSize);
    check.GenerateMaze();
    // Seeding again rewinds the draws that GenerateMaze used up.
    engine::Random::InitState(kSeed);
    if (!Same(check, BruteRandomTree(kSize, kSize))) {
        std::printf("maze generation 64x64 RandomTree: outputs differ\n");
        return 1;
    }
    // Paired, alternating runs so that a busy stretch of the machine weighs on both sides alike.
    constexpr int kRuns = 31;
    std::vector<double> ours, brute;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(MicrosecondsOf([] {
            engine::Random::InitState(kSeed);
            match::RandomTreeMazeGenerator maze(kSize, kSize);
            maze.GenerateMaze();
        }));
        brute.push_back(MicrosecondsOf([] {
            engine::Random::InitState(kSeed);
            auto cells = BruteRandomTree(kSize, kSize);
            if (cells.empty()) {
                std::abort();
            }
        }));
    }
    const double o = Median(ours);
    const double b = Median(brute);
    // A ratio below 1 means the match generator was the faster one.
    std::printf("maze generation 64x64 RandomTree: ours %.1f us, brute %.1f us, ratio %.3f\n", o, b, o / b);
    return 0;
}
