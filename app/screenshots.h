// The hidden screenshot mode: renders each screen and dialog in both languages into PNG files.
#pragma once

#include <string>

namespace qf {

class Game;

// Writes "<dir>/<screen>-<en|zh>.png" for every screen and dialog. False if a file cannot be written.
bool TakeScreenshots(Game& game, const std::string& dir);

}  // namespace qf
