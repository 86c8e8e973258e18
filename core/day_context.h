// What the day step and the game's operations work on: the game, its draws, the dialogs, the log,
// the texts and the settings. Built once by the game's owner at each entry point and handed down.
#pragma once

#include <string>
#include <string_view>

#include "i18/i18.h"

namespace qf {

class DataManager;
class Draws;
class Log;
class SaveData;
class SupportManager;
struct ConfigData;

struct DayContext {
  SaveData& game;
  const Draws& draws;
  SupportManager& dialogs;
  Log& log;
  const I18& texts;
  const ConfigData& config;
  // The notifications, the screens and the record of past lives; null where a model is tested alone.
  DataManager* owner = nullptr;

  const std::string& GetText(std::string_view key) const { return texts.GetText(key); }
  std::string Text(const BuiltinText& text) const { return texts.Text(text); }
};

}  // namespace qf
