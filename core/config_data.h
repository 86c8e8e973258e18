// The settings and account record ("config.data").
#pragma once

#include <cstdint>
#include <string>

namespace qf {

struct ConfigData {
  float music = 0.6f;
  float sound = 0.6f;
  int language = 0;
  std::string siteURL;
  std::string userToken;
  std::string username;
  std::string email;  ///< the signed-in account's address, shown while its name is the default one
  int adLimit = 0;
  int point = 0;
  int userID = 0;
  std::int64_t notice = 0;
  bool tipsActive = true;
  bool adTip = true;
  float lifetime = 0.0f;
  int speed = 1;  ///< days run at 1, 2, 4, 8 or 16 times the normal pace
  /// Which random events open a box: 0 every one; 1 only those that change money or staff; 2 only
  /// those that change money; 3 none (news and notices only). Under 2 and 3 a resignation is a
  /// notice too. Any other value counts as 0.
  int eventPopUp = 0;
  float uiScale = 1.0f;  ///< the interface size the player chose (1 = as designed)
  // Where the window was when the game last closed, in the screen's own pixels (width 0: never kept).
  int windowX = 0;
  int windowY = 0;
  int windowWidth = 0;
  int windowHeight = 0;
  bool windowMaximized = false;

  // Whether a random event that changes money (or staff) opens a box under the pop-up setting.
  bool EventOpensBox(bool changesMoney, bool changesStaff) const {
    switch (eventPopUp) {
      case 1: return changesMoney || changesStaff;
      case 2: return changesMoney;
      case 3: return false;
      default: return true;
    }
  }
  // A resignation opens a box unless the setting keeps to money events or to none.
  bool ResignationOpensBox() const { return eventPopUp != 2 && eventPopUp != 3; }

  // Factory settings.
  void ResetData() {
    music = 0.6f;
    sound = 0.6f;
    language = 1;
    adLimit = 0;
  }
};

}  // namespace qf
