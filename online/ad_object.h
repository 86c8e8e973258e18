// The game's one rewarded-ad component: loads a rewarded video for the signed-in account, shows
// it, and after a video that played to its end loads the next one and runs the caller's action.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "core/clock_hold.h"
#include "platform/ad_sdk.h"

namespace qf {

class Log;

class AdObject final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kRewardSlot = "564034622";

  // Asks `sdk` to initialise, with callbackmethod as its completion handler.
  explicit AdObject(std::shared_ptr<ads::AdSdk> sdk, QObject* parent = nullptr);
  ~AdObject() override;

  // Completion of the SDK's initialisation: logged, nothing else depends on it.
  void callbackmethod(bool success, const std::string& message);
  // The SDK's ad loader, made on first use; every access asks for missing permissions.
  ads::AdNative& AdNative();
  void LoadRewardAd();
  void ShowRewardAd(std::function<void()> callback);
  void DisposeAds();

  const std::shared_ptr<ads::RewardVideoAd>& rewardAd() const { return rewardAd_; }
  bool loading() const { return loading_; }
  // The account number the latest load asked for (0 for a guest).
  int loadedForUser() const { return loadedFor_; }
  // Told on the frame thread whenever an ad becomes ready or stops being ready.
  std::function<void()> onReadyChanged;
  // The wait before the first retry of a failed load; it doubles with each failure up to `most`.
  void SetRetryDelays(int firstMs, int mostMs);
  int nextRetryMs() const { return retryMs_; }
  bool hasCallback() const { return static_cast<bool>(callback_); }
  bool showing() const { return static_cast<bool>(shown_); }
  Log* log() const;  ///< the game's log, when the game object exists

  // Hands work from the SDK's thread to this object's (the frame) thread. Thread-safe; once the
  // object is gone, posted work is dropped.
  class Inbox;

 private:
  friend class RewardVideoAdListener;
  friend class RewardAdInteractionListener;
  void Loaded(std::shared_ptr<ads::RewardVideoAd> ad);
  void LoadFailed(const std::string& message);
  void ReadyChanged();
  void Completed();
  void Closed(const std::shared_ptr<ads::RewardVideoAd>& ad);

  std::shared_ptr<ads::AdSdk> sdk_;
  std::shared_ptr<ads::AdNative> adNative_;
  std::shared_ptr<ads::RewardVideoAd> rewardAd_;
  std::shared_ptr<ads::RewardVideoAd> shown_;  ///< the video on screen
  ClockHold shownHold_;                        ///< the clock stands while the video is on screen
  std::function<void()> callback_;
  std::shared_ptr<Inbox> inbox_;
  bool loading_ = false;
  int loadedFor_ = 0;
  int firstRetryMs_ = 2000;
  int mostRetryMs_ = 60000;
  int retryMs_ = 2000;
  bool retryPending_ = false;
};

}  // namespace qf
