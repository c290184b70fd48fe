/*
 * Rebuilds the maze as box objects under the spawner. The block array of the map gives the origin
 * and the grid size, the generator decides the walls, and PlaceMaze turns them into pieces that
 * become one MapBox each. The old children go first, and the spawner moves before anything is
 * created under it, because the pieces are in its local coordinates.
 */
#include "match/maze_spawner.h"

#include "core/game_session_state.h"
#include "engine/base/handle.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/world/game_object.h"
#include "match/map_objects.h"
#include "match/map_references.h"

namespace match {

std::unique_ptr<MazeGenerator> GenerateSharedMaze(const MapMaze& maze, int seed) {
    // A fully random maze ignores the seed and draws from whatever state the shared generator is
    // in.
    if (!maze.fullRandom) {
        engine::Random::InitState(seed);
    }
    auto generator = CreateMazeGenerator(maze.algorithm, maze.rows, maze.columns);
    // A null generator is passed on, so callers must check the result.
    if (generator) {
        generator->GenerateMaze();
    }
    return generator;
}

namespace {

constexpr float kWallHeight = 3.0f;
constexpr float kWallThickness = 0.3f;
constexpr float kPillarSize = 0.5f;

} // namespace

void MazeSpawner::GenerateMaze() {
    // The loop ends only because each immediate destruction lowers the child count at once.
    while (gameObject()->childCount() > 0) {
        engine::GameObject::DestroyImmediate(gameObject()->GetChild(gameObject()->childCount() - 1));
    }
    MapReferences* references = MapReferences::Instance();
    if (references == nullptr || references->mazeBlocks.empty() || references->mazeBlocks.front().empty() ||
        !references->mazeBlocks.front().front()) {
        engine::Log::Error("Couldn't get map references!");
        return;
    }
    const engine::Vector3 origin = references->mazeBlocks.front().front()->transform()->position();
    transform()->SetPosition({origin.x, 0.0f, origin.z});
    MapMaze maze;
    // The outer list holds the columns and each inner list the rows. Only the first column is
    // measured: 4 lists, the first with 6 blocks, give a grid of 4 columns and 6 rows.
    maze.columns = static_cast<int>(references->mazeBlocks.size());
    maze.rows = static_cast<int>(references->mazeBlocks.front().size());
    maze.algorithm = algorithm;
    maze.fullRandom = fullRandom;
    mazeGenerator = GenerateSharedMaze(maze, core::GameSessionState::mazeSeed.load());
    if (!mazeGenerator) {
        return;
    }
    for (const MazePiece& piece : PlaceMaze(*mazeGenerator, placement)) {
        MapBox box;
        box.yaw = piece.yaw;
        switch (piece.kind) {
        case MazePiece::Kind::Wall:
            box.size = {placement.cellWidth, kWallHeight, kWallThickness};
            box.material = "Map/Maze";
            break;
        case MazePiece::Kind::Pillar:
            box.size = {kPillarSize, kWallHeight, kPillarSize};
            box.material = "Map/Maze";
            break;
        case MazePiece::Kind::Goal:
            box.size = {1.0f, 0.2f, 1.0f};
            box.material = "Map/MazeGoal";
            box.solid = false;
            break;
        }
        // Boxes stand on their centre: walls and pillars rise from the ground.
        box.center = piece.localPosition;
        // With a wall height of 3 the lift is 1.5, which puts the bottom of the box at the piece's
        // own y. A goal stays centred on it.
        if (piece.kind != MazePiece::Kind::Goal) {
            box.center.y += kWallHeight / 2.0f;
        }
        engine::GameObject* object = CreateBoxObject(box, gameObject(),
                                                     piece.kind == MazePiece::Kind::Wall   ? "MazeWall"
                                                     : piece.kind == MazePiece::Kind::Goal ? "MazeGoal"
                                                                                           : "MazePillar");
        (void)object;
    }
}

} // namespace match
