#include "match/maze_spawner.h"

#include "engine/random.h"

namespace match {

std::unique_ptr<MazeGenerator> GenerateSharedMaze(const MapMaze& maze, int seed) {
    if (!maze.fullRandom) {
        engine::Random::InitState(seed);
    }
    auto generator = CreateMazeGenerator(maze.algorithm, maze.rows, maze.columns);
    if (generator) {
        generator->GenerateMaze();
    }
    return generator;
}

} // namespace match
