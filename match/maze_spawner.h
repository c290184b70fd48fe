#pragma once

#include "match/map_layout.h"
#include "match/maze_generator.h"

#include <memory>

namespace match {

// Runs the map's generator over its grid. Unless the maze is fully random the shared generator is
// seeded with `seed` immediately before: other code may have drawn from it since the match began, and
// every client must start the maze from the same state.
std::unique_ptr<MazeGenerator> GenerateSharedMaze(const MapMaze& maze, int seed);

} // namespace match
