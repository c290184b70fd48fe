#!/usr/bin/env bash
# Remakes the menu pictures of docs/ (main-menu.png, games-browser.png, settings.png,
# skins-inventory.png, case-opening.png): the menu is
# drawn in a real window under a private Xvfb against an in-process test game server.
set -euo pipefail
./build/menu_screenshots docs "${1:-1280x720}"
