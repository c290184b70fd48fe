#!/usr/bin/env python3
"""Reference maze generators, written on their own from the maze rules, with their own xorshift128.

Writes tests/match/fixtures/maze_golden.json: for each generator, seed and grid, every cell's flags and
the number of draws taken. The C++ suite builds the same mazes and compares. Run it again only when a
rule itself changes:  python3 tests/match/maze_reference.py
"""
import json
import os
import sys

MASK = 0xFFFFFFFF


class XorShift128:
    def __init__(self, seed):
        s0 = seed & MASK
        s1 = (s0 * 1812433253 + 1) & MASK
        s2 = (s1 * 1812433253 + 1) & MASK
        s3 = (s2 * 1812433253 + 1) & MASK
        self.s = [s0, s1, s2, s3]
        self.draws = 0

    def next(self):
        s0, s1, s2, s3 = self.s
        t = (s0 ^ (s0 << 11)) & MASK
        s3n = (s3 ^ (s3 >> 19) ^ t ^ (t >> 8)) & MASK
        self.s = [s1, s2, s3, s3n]
        self.draws += 1
        return s3n

    def range(self, lo, hi):
        value = self.next()
        if hi <= lo:
            return lo
        return lo + value % (hi - lo)


START, RIGHT, FRONT, LEFT, BACK = 0, 1, 2, 3, 4


def new_cell():
    return {"visited": False, "right": False, "front": False, "left": False, "back": False, "goal": False}


def grid(rows, columns):
    rows = abs(rows) or 1
    columns = abs(columns) or 1
    return rows, columns, [[new_cell() for _ in range(columns)] for _ in range(rows)]


def pure_recursive(rng, rows, columns):
    rows, columns, cells = grid(rows, columns)

    def visit(row, column, move):
        while True:
            moves = []
            c = cells[row][column]
            if column + 1 < columns and not cells[row][column + 1]["visited"]:
                moves.append(RIGHT)
            elif move != LEFT and not c["visited"]:
                c["right"] = True
            if row + 1 < rows and not cells[row + 1][column]["visited"]:
                moves.append(FRONT)
            elif move != BACK and not c["visited"]:
                c["front"] = True
            if column > 0 and not cells[row][column - 1]["visited"]:
                moves.append(LEFT)
            elif move != RIGHT and not c["visited"]:
                c["left"] = True
            if row > 0 and not cells[row - 1][column]["visited"]:
                moves.append(BACK)
            elif move != FRONT and not c["visited"]:
                c["back"] = True
            if not moves and not c["visited"]:
                c["goal"] = True
            c["visited"] = True
            if not moves:
                return
            pick = moves[rng.range(0, len(moves))]
            if pick == RIGHT:
                visit(row, column + 1, RIGHT)
            elif pick == FRONT:
                visit(row + 1, column, FRONT)
            elif pick == LEFT:
                visit(row, column - 1, LEFT)
            else:
                visit(row - 1, column, BACK)

    visit(0, 0, START)
    return cells


def growing_tree(rng, rows, columns, picker):
    rows, columns, cells = grid(rows, columns)
    to_visit = []

    def in_list(row, column):
        return any(e[0] == row and e[1] == column for e in to_visit)

    def open_cell(row, column):
        return not cells[row][column]["visited"] and not in_list(row, column)

    r0 = rng.range(0, rows)
    c0 = rng.range(0, columns)
    to_visit.append((r0, c0, START))
    while to_visit:
        entry = to_visit[picker(rng, len(to_visit) - 1)]
        row, column, move = entry
        moves = []
        c = cells[row][column]
        if column + 1 < columns and open_cell(row, column + 1):
            moves.append(RIGHT)
        elif move != LEFT and not c["visited"]:
            c["right"] = True
            if column + 1 < columns:
                cells[row][column + 1]["left"] = True
        if row + 1 < rows and open_cell(row + 1, column):
            moves.append(FRONT)
        elif move != BACK and not c["visited"]:
            c["front"] = True
            if row + 1 < rows:
                cells[row + 1][column]["back"] = True
        if column - 1 >= 0 and open_cell(row, column - 1):
            moves.append(LEFT)
        elif move != RIGHT and not c["visited"]:
            c["left"] = True
            if column - 1 >= 0:
                cells[row][column - 1]["right"] = True
        if row - 1 >= 0 and open_cell(row - 1, column):
            moves.append(BACK)
        elif move != FRONT and not c["visited"]:
            c["back"] = True
            if row - 1 >= 0:
                cells[row - 1][column]["front"] = True
        if not moves and not c["visited"]:
            c["goal"] = True
        c["visited"] = True
        if moves:
            pick = moves[rng.range(0, len(moves))]
            if pick == RIGHT:
                to_visit.append((row, column + 1, RIGHT))
            elif pick == FRONT:
                to_visit.append((row + 1, column, FRONT))
            elif pick == LEFT:
                to_visit.append((row, column - 1, LEFT))
            else:
                to_visit.append((row - 1, column, BACK))
        else:
            to_visit.remove(entry)
    return cells


def recursive_division(rng, rows, columns):
    rows, columns, cells = grid(rows, columns)
    for row in range(rows):
        cells[row][0]["left"] = True
        cells[row][columns - 1]["right"] = True
    for column in range(columns):
        cells[0][column]["back"] = True
        cells[rows - 1][column]["front"] = True
    queue = [(0, columns, rows, 0)]
    while queue:
        left, right, top, bottom = queue.pop(0)
        width = right - left
        height = top - bottom
        if width > 1 and height > 1:
            if width > height:
                vertical = True
            elif height > width:
                vertical = False
            else:
                vertical = rng.range(0, 100) >= 43
        elif width > 1:
            vertical = True
        elif height > 1:
            vertical = False
        else:
            continue
        if vertical:
            d = rng.range(left, right - 1)
            for row in range(bottom, top):
                cells[row][d]["right"] = True
                cells[row][d + 1]["left"] = True
            g = rng.range(bottom, top)
            cells[g][d]["right"] = False
            if d + 1 < right:
                cells[g][d + 1]["left"] = False
            queue.append((left, d + 1, top, bottom))
            queue.append((d + 1, right, top, bottom))
        else:
            d = rng.range(bottom, top - 1)
            for column in range(left, right):
                cells[d][column]["front"] = True
                cells[d + 1][column]["back"] = True
            g = rng.range(left, right)
            cells[d][g]["front"] = False
            if d + 1 < top:
                cells[d + 1][g]["back"] = False
            queue.append((left, right, d + 1, bottom))
            queue.append((left, right, top, d + 1))
    return cells


GENERATORS = {
    "PureRecursive": pure_recursive,
    "RecursiveTree": lambda rng, r, c: growing_tree(rng, r, c, lambda g, top: top),
    "RandomTree": lambda rng, r, c: growing_tree(rng, r, c, lambda g, top: g.range(0, top + 1)),
    "OldestTree": lambda rng, r, c: growing_tree(rng, r, c, lambda g, top: 0),
    "RecursiveDivision": recursive_division,
}

SEEDS = [0, 1, 1234, -987654321, 2147483647]
GRIDS = [(1, 1), (2, 3), (7, 5), (12, 12)]


def flags(cell):
    # One letter per flag, in the order of the cell record; "-" for a flag that is not set.
    order = [("visited", "v"), ("right", "r"), ("front", "f"), ("left", "l"), ("back", "b"), ("goal", "g")]
    return "".join(letter if cell[name] else "-" for name, letter in order)


def main():
    sys.setrecursionlimit(10000)
    cases = []
    for name, generate in GENERATORS.items():
        for seed in SEEDS:
            for rows, columns in GRIDS:
                rng = XorShift128(seed)
                cells = generate(rng, rows, columns)
                cases.append({
                    "algorithm": name,
                    "seed": seed,
                    "rows": rows,
                    "columns": columns,
                    "draws": rng.draws,
                    "cells": [" ".join(flags(cell) for cell in row) for row in cells],
                })
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "maze_golden.json")
    with open(out, "w") as f:
        json.dump({"cases": cases}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
