// The market economy's daily drift and the rivals' daily change in the ranking.
#include "core/world.h"

#include "core/data_manager.h"
#include "core/safe_math.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

namespace {
Random& Rng() { return DataManager::instance->random(); }
SaveData& Save() { return *DataManager::instance->save; }
}  // namespace

World::World(int economyBase) : economy(SatAdd(economyBase, Rng().Range(0, 999))) {}

void World::NewTurn() {
  EconomyChange();
  cool += 1;
  if (cool >= 2) {
    cool = 0;
    Save().AppendHistory("economy", economy, 64);
  }
}

void World::EconomyChange() {
  if (economyTurn == 0 || economyTarget == EconomyTarget::UNKNOW) {
    economyTarget = Rng().RangeF(0, 100) >= 50 ? EconomyTarget::Down : EconomyTarget::Up;
    if (economyTurn == 0) economyTurn = Rng().Range(10, 30);
  }
  economyTurn -= 1;
  if (economyTarget == EconomyTarget::Up) {
    economy = SatAdd(economy, Rng().Range(-3, 6));
  } else if (economyTarget == EconomyTarget::Down) {
    economy = SatAdd(economy, Rng().Range(-6, 3));
  }
  if (economy <= 7999) {
    economy = 8000;
    economyTarget = EconomyTarget::Up;
    economyTurn = 30;
    DataManager::instance->log().Error("啥情况，经济崩溃了");
  }
}

void World::ResetEconomy(EconomyTarget newEconomyTarget, int economyAdd, int turn) {
  economyTarget = newEconomyTarget;
  economyTurn = turn != 0 ? turn : Rng().Range(10, 30);
  economy = SatAdd(economy, economyAdd);
}

void TopCompany::SetData(const std::string& nameArg, int priceArg, bool isSelfArg) {
  name = nameArg;
  if (isSelfArg) {
    isSelf = true;
    const Company& c = *Save().company;
    price = TruncToInt(c.GetPrice());
    play = c.GetPlayer();
    return;
  }
  if (priceArg == 0) priceArg = Rng().Range(142000, 2785000);
  price = priceArg;
  const float r = Rng().RangeF(0.03f, 0.08f);
  play = TruncToInt(float(price) * 1.48f - r * float(price));
}

bool TopCompany::NewTurn() {
  SaveData& s = Save();
  if (isSelf) price = TruncToInt(s.company->GetPrice());
  price = SatAdd(price, 1);
  if (price <= 99999 && !isSelf) {
    for (auto it = s.companys.begin(); it != s.companys.end(); ++it) {
      if (it->get() == this) {
        std::shared_ptr<TopCompany> last = std::move(*it);  // released as this call returns
        s.companys.erase(it);
        break;
      }
    }
    return false;
  }
  int a = Rng().Range(1000, 3000);
  const int b = Rng().Range(1, 100);
  if (b <= 85) {
    switch (s.world->economyTarget) {
      case World::EconomyTarget::Up: a += 500; break;
      case World::EconomyTarget::Down: a -= Rng().Range(500, 1500); break;
      case World::EconomyTarget::UNKNOW: a += Rng().Range(-500, 500); break;
    }
    price = SatAdd(price, a);
  } else if (b <= 94) {
    price = SatAdd(price, (long long)a + Rng().Range(-5000, 5000));
  } else {
    price = SatAdd(price, (long long)a + Rng().Range(-30000, 30000));
  }
  const float r = Rng().RangeF(0.03f, 0.12f);
  play = TruncToInt(float(price) * 1.55f - r * float(price));
  return true;
}

}  // namespace qf
