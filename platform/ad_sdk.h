// What the game needs of a mobile rewarded-video SDK: initialise, an ad loader, permissions, slot
// descriptions, loading with a listener, and the loaded ad with its playback listener.
//
// Threads: the completion of Init and every load result arrive on the frame thread (the SDK posts
// them to its dispatcher there). Playback events arrive on the SDK's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qf::ads {

enum class Orientation { VERTICAL = 0, HORIZONTAL = 1 };

struct AdSlot {
  std::string codeId;
  bool supportDeepLink = true;
  int imageAcceptedWidth = 0;
  int imageAcceptedHeight = 0;
  std::string userID;
  std::string mediaExtra;
  Orientation orientation = Orientation::VERTICAL;
  float expressViewWidth = 0;
  float expressViewHeight = 0;
  int adCount = 1;
  int nativeAdType = 0;
};

// Playback events of a shown rewarded video; called on the SDK's thread. OnAdClose comes last.
class RewardAdInteractionListener {
 public:
  virtual ~RewardAdInteractionListener() = default;
  virtual void OnAdShow() = 0;
  virtual void OnAdVideoBarClick() = 0;
  virtual void OnAdClose() = 0;
  virtual void OnVideoComplete() = 0;
  virtual void OnVideoError() = 0;
  virtual void OnRewardVerify(bool rewardVerify, int rewardAmount, const std::string& rewardName) = 0;
  virtual void OnVideoSkip() = 0;
};

// Progress of an app download that an ad offers; called on the SDK's thread.
class AppDownloadListener {
 public:
  virtual ~AppDownloadListener() = default;
  virtual void OnIdle() = 0;
  virtual void OnDownloadActive(std::int64_t totalBytes, std::int64_t currBytes, const std::string& fileName,
                                const std::string& appName) = 0;
  virtual void OnDownloadPaused(std::int64_t totalBytes, std::int64_t currBytes, const std::string& fileName,
                                const std::string& appName) = 0;
  virtual void OnDownloadFailed(std::int64_t totalBytes, std::int64_t currBytes, const std::string& fileName,
                                const std::string& appName) = 0;
  virtual void OnDownloadFinished(std::int64_t totalBytes, const std::string& fileName, const std::string& appName) = 0;
  virtual void OnInstalled(const std::string& fileName, const std::string& appName) = 0;
};

// A loaded rewarded video. Shown at most once.
class RewardVideoAd {
 public:
  virtual ~RewardVideoAd() = default;
  virtual void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> listener) = 0;
  virtual void SetDownloadListener(std::shared_ptr<AppDownloadListener> listener) = 0;
  virtual void ShowRewardVideoAd() = 0;
  // Releases what the SDK holds for an ad that will not be shown; a showing ad plays to its close.
  virtual void Dispose() = 0;
};

// The outcome of one load: exactly one of OnError and OnRewardVideoAdLoad; on the frame thread.
class RewardVideoAdListener {
 public:
  virtual ~RewardVideoAdListener() = default;
  virtual void OnError(int code, const std::string& message) = 0;
  virtual void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) = 0;
  virtual void OnRewardVideoCached() = 0;
};

class AdNative {
 public:
  virtual ~AdNative() = default;
  virtual void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener) = 0;
};

class AdSdk {
 public:
  virtual ~AdSdk() = default;
  virtual void Init(std::function<void(bool success, const std::string& message)> done) = 0;
  virtual std::shared_ptr<AdNative> CreateAdNative() = 0;
  virtual void RequestPermissionIfNecessary() = 0;
};

}  // namespace qf::ads
