// The rewarded-ad component and its SDK listeners.
#include "online/ad_object.h"

#include <QTimer>
#include <algorithm>
#include <mutex>

#include "core/data_manager.h"
#include "platform/log.h"

namespace qf {

// Keeps one rewarded video loaded ahead of time, shows it on request and fetches the next,
// retrying with growing waits when a load fails. LoadRewardAd gives the SDK a listener that ends
// in Loaded or LoadFailed, and Loaded attaches the playback and download listeners to the video.
// The listeners share an Inbox instead of pointing at the component, so they can outlive it. Load
// results call the component directly, while playback and download events are queued onto its
// thread. A finished video leads to Completed and a closed one to Closed, and either can start the
// next load.
class AdObject::Inbox {
 public:
  explicit Inbox(AdObject* target) : target_(target) {}
  // From any thread: runs `f` on the target's thread in a later turn of its loop.
  void Post(std::function<void(AdObject&)> f) {
    // Held across the queueing below, so Close() in the destructor has to wait and the target
    // cannot vanish halfway through.
    std::lock_guard<std::mutex> lock(m_);
    if (!target_) return;
    AdObject* t = target_;
    // With the target as context, Qt drops the queued call if the object is destroyed before its
    // turn comes.
    QMetaObject::invokeMethod(
        t, [t, f = std::move(f)] { f(*t); }, Qt::QueuedConnection);
  }
  // On the target's thread only.
  AdObject* target() {
    std::lock_guard<std::mutex> lock(m_);
    return target_;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_);
    target_ = nullptr;
  }

 private:
  std::mutex m_;
  AdObject* target_;
};

namespace {

void LogDebug(AdObject::Inbox& inbox, std::string line);

}  // namespace

// Load results; the SDK delivers them on the frame thread.
class RewardVideoAdListener final : public ads::RewardVideoAdListener {
 public:
  explicit RewardVideoAdListener(std::shared_ptr<AdObject::Inbox> example) : example(std::move(example)) {}
  void OnError(int, const std::string& message) override {
    if (AdObject* a = example->target()) a->LoadFailed(message);
  }
  void OnRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd> ad) override {
    if (AdObject* a = example->target()) a->Loaded(std::move(ad));
  }
  void OnRewardVideoCached() override {
    if (AdObject* a = example->target(); a && a->log()) a->log()->Debug("OnRewardVideoCached");
  }
  std::shared_ptr<AdObject::Inbox> example;
};

// Playback events of one shown video; they arrive on the SDK's thread and are handed over.
class RewardAdInteractionListener final : public ads::RewardAdInteractionListener {
 public:
  // The ad is held weakly because this listener is handed to that same ad; owning it here could
  // keep both alive for good.
  RewardAdInteractionListener(std::shared_ptr<AdObject::Inbox> example, std::weak_ptr<ads::RewardVideoAd> ad)
      : example(std::move(example)), ad_(std::move(ad)) {}
  void OnAdShow() override { Line("rewardVideoAd show"); }
  void OnAdVideoBarClick() override { Line("rewardVideoAd bar click"); }
  void OnVideoSkip() override { Line("rewardVideoAd skip"); }
  void OnVideoError() override {
    example->Post([](AdObject& a) {
      if (a.log()) a.log()->Error("rewardVideoAd error");
    });
  }
  void OnRewardVerify(bool verified, int amount, const std::string& name) override {
    Line("rewardVideoAd verify:" + std::string(verified ? "True" : "False") + " amount:" + std::to_string(amount) +
         " name:" + name);
  }
  void OnVideoComplete() override {
    example->Post([](AdObject& a) {
      if (a.log()) a.log()->Debug("rewardVideoAd complete");
      a.Completed();
    });
  }
  void OnAdClose() override {
    // Copied into the queued call, which may run after this listener is gone. shown_ owns the
    // video while it plays, so lock() still finds it then.
    std::weak_ptr<ads::RewardVideoAd> ad = ad_;
    example->Post([ad](AdObject& a) {
      if (a.log()) a.log()->Debug("rewardVideoAd close");
      a.Closed(ad.lock());
    });
  }
  std::shared_ptr<AdObject::Inbox> example;

 private:
  void Line(std::string line) { LogDebug(*example, std::move(line)); }
  std::weak_ptr<ads::RewardVideoAd> ad_;
};

// Download progress of an ad that offers an app; on the SDK's thread, handed over for the log.
class AppDownloadListener final : public ads::AppDownloadListener {
 public:
  explicit AppDownloadListener(std::shared_ptr<AdObject::Inbox> example) : example(std::move(example)) {}
  void OnIdle() override {}
  void OnDownloadActive(std::int64_t, std::int64_t, const std::string&, const std::string&) override {
    LogDebug(*example, "下载中，点击下载区域暂停");
  }
  void OnDownloadPaused(std::int64_t, std::int64_t, const std::string&, const std::string&) override {
    LogDebug(*example, "下载暂停，点击下载区域继续");
  }
  void OnDownloadFailed(std::int64_t, std::int64_t, const std::string&, const std::string&) override {
    example->Post([](AdObject& a) {
      if (a.log()) a.log()->Error("下载失败，点击下载区域重新下载");
    });
  }
  void OnDownloadFinished(std::int64_t, const std::string&, const std::string&) override {
    LogDebug(*example, "下载完成");
  }
  void OnInstalled(const std::string&, const std::string&) override {
    LogDebug(*example, "安装完成，点击下载区域打开");
  }
  std::shared_ptr<AdObject::Inbox> example;
};

namespace {

void LogDebug(AdObject::Inbox& inbox, std::string line) {
  inbox.Post([line = std::move(line)](AdObject& a) {
    if (Log* l = a.log()) l->Debug(line);
  });
}

}  // namespace

AdObject::AdObject(std::shared_ptr<ads::AdSdk> sdk, QObject* parent)
    : QObject(parent), sdk_(std::move(sdk)), inbox_(std::make_shared<Inbox>(this)) {
  if (sdk_) {
    // The SDK may keep this handler longer than the component lives. Both checks count: the inbox
    // may be gone, or still held by a listener but already closed.
    std::weak_ptr<Inbox> inbox = inbox_;
    sdk_->Init([inbox](bool success, const std::string& message) {
      if (auto i = inbox.lock())
        if (AdObject* a = i->target()) a->callbackmethod(success, message);
    });
  }
}

AdObject::~AdObject() {
  inbox_->Close();  // from here on the SDK's thread can hand nothing more to this object
}

Log* AdObject::log() const { return DataManager::instance ? &DataManager::instance->log() : nullptr; }

void AdObject::callbackmethod(bool success, const std::string& message) {
  if (Log* l = log()) {
    l->Debug(std::string(17, '`') + "初始化" + std::string(6, '`') + (success ? "True" : "False") + "-----" + message);
  }
}

ads::AdNative& AdObject::AdNative() {
  if (!adNative_) adNative_ = sdk_->CreateAdNative();
  sdk_->RequestPermissionIfNecessary();
  return *adNative_;
}

// Keeps 1 <= first <= most, since a wait of 0 would stay 0 when doubled: (0, 0) gives 1 and 1,
// (500, 100) gives 500 and 500. A retry timer already running keeps its old wait.
void AdObject::SetRetryDelays(int firstMs, int mostMs) {
  firstRetryMs_ = std::max(1, firstMs);
  mostRetryMs_ = std::max(firstRetryMs_, mostMs);
  retryMs_ = firstRetryMs_;
}

void AdObject::ReadyChanged() {
  if (onReadyChanged) onReadyChanged();
}

void AdObject::LoadRewardAd() {
  if (rewardAd_) {
    rewardAd_->Dispose();
    rewardAd_.reset();
  }
  // Told after the old video is dropped, and also when there is no SDK to load another.
  ReadyChanged();
  if (!sdk_) return;
  // Set before the request, so a result delivered from inside the call is not overwritten.
  loading_ = true;
  ads::AdSlot slot;
  slot.codeId = kRewardSlot;
  slot.supportDeepLink = true;
  slot.imageAcceptedWidth = 1080;
  slot.imageAcceptedHeight = 1920;
  // The account signed in now; a guest loads with 0.
  loadedFor_ = DataManager::instance ? DataManager::instance->config.userID : 0;
  slot.userID = std::to_string(loadedFor_);
  slot.mediaExtra = "";
  slot.orientation = ads::Orientation::HORIZONTAL;
  AdNative().LoadRewardVideoAd(slot, std::make_shared<RewardVideoAdListener>(inbox_));
}

void AdObject::Loaded(std::shared_ptr<ads::RewardVideoAd> ad) {
  if (Log* l = log()) l->Debug("OnRewardVideoAdLoad");
  ad->SetRewardAdInteractionListener(std::make_shared<RewardAdInteractionListener>(inbox_, ad));
  ad->SetDownloadListener(std::make_shared<AppDownloadListener>(inbox_));
  // Moved only now, because the listeners above still needed `ad`; the state is complete before
  // ReadyChanged tells anyone.
  rewardAd_ = std::move(ad);
  loading_ = false;
  retryMs_ = firstRetryMs_;
  ReadyChanged();
}

void AdObject::LoadFailed(const std::string& message) {
  if (Log* l = log()) l->Error("OnRewardError: " + message);
  loading_ = false;
  // The player is never left without an ad for good: try again, waiting longer after each failure
  // so that an unreachable server is not hammered.
  if (retryPending_) return;
  retryPending_ = true;
  // Taken before the doubling. With the defaults the waits run 2000, 4000, 8000, 16000, 32000 and
  // then 60000, as 64000 is over the cap.
  const int wait = retryMs_;
  retryMs_ = std::min(mostRetryMs_, retryMs_ * 2);
  QTimer::singleShot(wait, this, [this] {
    retryPending_ = false;
    // Something else may have started a load or brought a video during the wait; the retry then
    // lapses.
    if (!rewardAd_ && !loading_) LoadRewardAd();
  });
  ReadyChanged();
}

// Without a loaded video the new callback is dropped and no load is started; a callback from an
// earlier show stays in place.
void AdObject::ShowRewardAd(std::function<void()> callback) {
  if (!rewardAd_) {
    if (Log* l = log()) l->Error("请先加载广告");
    return;
  }
  callback_ = std::move(callback);
  if (!shown_ && DataManager::instance) shownHold_ = DataManager::instance->HoldClock();  // the video covers the game
  // A second owner, so the video and its clock hold last until Closed even after Completed has let
  // go of rewardAd_.
  shown_ = rewardAd_;
  rewardAd_->ShowRewardVideoAd();
}

// The next load is started first, so the callback already finds the old video gone.
void AdObject::Completed() {
  LoadRewardAd();
  if (callback_) callback_();
}

// After a full play Completed has already begun the next load, so only shown_ and the clock are
// released here. After a skip rewardAd_ is still this video, so it is dropped and a new load
// starts.
void AdObject::Closed(const std::shared_ptr<ads::RewardVideoAd>& ad) {
  if (ad) ad->Dispose();
  const bool dropped = ad && rewardAd_ == ad;
  if (dropped) rewardAd_.reset();
  if (shown_ && shown_ == ad) {
    shown_.reset();
    shownHold_.Release();
  }
  // A skipped, failed or closed video leaves no ad behind: the next one is loaded at once.
  if (!rewardAd_ && !loading_ && !retryPending_) {
    // LoadRewardAd reports the change itself; the other branch reports only when a load or retry
    // is already under way.
    LoadRewardAd();
  } else if (dropped) {
    ReadyChanged();
  }
}

void AdObject::DisposeAds() {
  if (rewardAd_) rewardAd_->Dispose();
  // Noted before the reset, so listeners are told only when there was a video to lose.
  const bool had = rewardAd_ != nullptr;
  rewardAd_.reset();
  if (had) ReadyChanged();
}

}  // namespace qf
