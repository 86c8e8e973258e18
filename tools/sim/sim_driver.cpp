#include "tools/sim/sim_driver.h"

#include <stdexcept>

namespace qf::sim {

Game::Game(std::uint64_t seed, Options options) : random_(seed), options_(options) {
  if (DataManager::instance || SupportManager::instance) throw std::logic_error("one game at a time");
  support_ = std::make_unique<SupportManager>();
  Services s;
  s.random = &random_;
  s.log = &log_;
  s.host = &host_;
  s.store = &store_;
  s.analytics = &analytics_;
  data_ = std::make_unique<DataManager>(s, "", "");
  data_->FirstFrame();
}

Game::~Game() {
  // Torn down in the reverse of the order of construction.
  data_.reset();
  support_.reset();
}

void Game::NewGame() {
  lastEnding_ = 0;
  data_->InitSave();
  // The naming box: keep the default name; then the welcome box starts the game.
  while (Dialog* d = support_->Top()) {
    if (d->kind == DialogKind::InputConfirm) {
      support_->SureInput(d->id, "青枫广告");
    } else {
      AnswerDialogs();
    }
  }
}

void Game::AnswerDialogs() {
  while (Dialog* d = support_->Top()) {
    switch (d->kind) {
      case DialogKind::Alert:
      case DialogKind::ScrollAlert: support_->CloseAlert(d->id); break;
      case DialogKind::Confirm:
      case DialogKind::InputConfirm: support_->CancelConfirm(d->id); break;
    }
  }
}

// The player's presses go through the same commands the screens use.
void Game::PlayerActions() {
  SaveData& s = *data_->save;
  if (options_.hireAll) {
    while (!s.applicant.empty()) data_->Execute(cmd::Hire{s.applicant.front()});
  }
  if (options_.upgrade && s.company->upgradeDay == 0) {
    int best = 0;
    float bestPrice = 0;
    for (int id = 1; id <= 5; ++id) {
      if (data_->Check(cmd::StartUpgrade{id})) continue;
      const float p = Company::UpgradePrice(s.company->upgrade[id]);
      if (best == 0 || p < bestPrice) {
        best = id;
        bestPrice = p;
      }
    }
    if (best) data_->Execute(cmd::StartUpgrade{best});
  }
}

void Game::Day() {
  data_->FrameStep(DataManager::ONE_DAY);
  if (data_->save->lastDay.ending) lastEnding_ = data_->save->lastDay.ending;
  if (onDayStepped) onDayStepped();
  AnswerDialogs();
  if (!Ended()) PlayerActions();
}

}  // namespace qf::sim
