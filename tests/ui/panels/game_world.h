// A real game core on test doubles with a new game in play, and a phone-sized window for panels.
#pragma once

#include <QApplication>
#include <QWidget>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/data_manager.h"
#include "core/game_store.h"
#include "core/support_manager.h"
#include "tests/support/fake_platform.h"
#include "ui/theme.h"

namespace qf::testing {

inline std::string ReadAsset(const std::string& name) {
  std::ifstream in(std::string(QF_ASSETS_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns the core services and one new game; `window` is a 405x720 parent for the panel under test.
class GameWorld : public FakePlatform {
 public:
  explicit GameWorld(int language = 1) {
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(&store), ReadAsset("i18/en.json"), ReadAsset("i18/zh-Hans.json"));
    if (language != dm->config.language) {
      dm->config.language = language;
      dm->InitI18();
    }
    dm->InitSave();
    if (Dialog* input = sm->Top()) sm->SureInput(input->id, language == 2 ? "青枫广告" : "Maple Ads");
    if (Dialog* welcome = sm->Top()) sm->CloseAlert(welcome->id);
    window = std::make_unique<QWidget>();
    window->resize(theme::kWindowWidth, theme::kWindowHeight);
  }
  ~GameWorld() {
    window.reset();
    dm.reset();
    sm.reset();
  }
  void CloseAll() { CloseAllDialogs(*sm); }
  // Adds a member of staff directly to the game lists (skill counted, as hiring does).
  std::shared_ptr<Employee> Staff(Section section, int salary, int skill, int age) {
    auto e = Person("员工", dm->save->employees, section, salary, skill, age);
    e->status = Employee::Status::WORKING;
    return e;
  }
  std::shared_ptr<Employee> Applicant(Section section, int salary, int skill, int age) {
    return Person("求职者", dm->save->applicant, section, salary, skill, age);
  }
  // Appends a person named after the list and its place in it.
  static std::shared_ptr<Employee> Person(const std::string& name, std::vector<std::shared_ptr<Employee>>& list,
                                          Section section, int salary, int skill, int age) {
    auto e = std::make_shared<Employee>();
    e->name = name + std::to_string(list.size() + 1);
    e->section = section;
    e->salary = salary;
    e->skill = skill;
    e->age = age;
    list.push_back(e);
    return e;
  }
  SaveData& save() { return *dm->save; }
  Company& company() { return *dm->save->company; }

  NullGameStore store;
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<DataManager> dm;
  std::unique_ptr<QWidget> window;
};

}  // namespace qf::testing
