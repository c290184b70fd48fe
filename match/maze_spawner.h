#pragma once

#include "engine/world/singleton.h"
#include "match/map_layout.h"
#include "match/maze_generator.h"

#include <memory>

namespace match {

// Runs the map's generator over its grid. Unless the maze is fully random the shared generator is
// seeded with `seed` immediately before: other code may have drawn from it since the match began, and
// every client must start the maze from the same state.
std::unique_ptr<MazeGenerator> GenerateSharedMaze(const MapMaze& maze, int seed);

// Builds the map's maze when the match starts: clears the previous one, lays the grid over the map's
// maze blocks, lets the generator decide every cell's walls from the shared seed and places walls,
// goals and pillars under itself. A scene singleton of the map scene that has a maze.
class MazeSpawner : public engine::Singleton<MazeSpawner> {
public:
    MazeGenerationAlgorithm algorithm = MazeGenerationAlgorithm::PureRecursive;
    bool fullRandom = false;
    MazePlacementSettings placement;
    // The generator of the last build.
    std::unique_ptr<MazeGenerator> mazeGenerator;

    void GenerateMaze();
};

} // namespace match
