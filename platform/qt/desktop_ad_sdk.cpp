// The desktop rewarded-video SDK stand-in: network work and playback events on the SDK's own
// thread, load results and the video itself on the frame thread.
#include "platform/qt/desktop_ad_sdk.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/http_types.h"
#include "platform/qt/ad_player.h"
#include "platform/qt/qt_http_client.h"
#include "wire/form.h"
#include "wire/names.h"
#include "wire/records.h"

namespace qf::ads {
namespace {

constexpr double kLongestAdSeconds = 600;
constexpr int kCompletionMarginMs = 250;
constexpr int kCompletionRetries = 3;      ///< asks after a 503 before the outcome counts
constexpr int kLongestRetryWaitMs = 5000;  ///< the most of a Retry-After the completion honours

struct Impression {
  std::string id;
  double duration = 15;
  std::string title;
  std::string advertiser;
  int palette = 0;
};

// A load reply of the ad network, checked: nothing unless every member is as the network sends it.
std::optional<Impression> ReadImpression(const std::string& body) {
  auto reply = wire::DecodeAdImpression(body);
  if (!reply) return std::nullopt;
  const double d = reply->duration;
  if (!std::isfinite(d) || d < 0 || d > kLongestAdSeconds || reply->impression_id.empty()) return std::nullopt;
  Impression imp;
  imp.id = std::move(reply->impression_id);
  imp.duration = d;
  imp.title = std::move(reply->title);
  imp.advertiser = std::move(reply->advertiser);
  imp.palette = static_cast<int>(((reply->palette % 8) + 8) % 8);
  return imp;
}

std::string ServerMessage(const HttpResult& r) {
  const auto refusal = wire::DecodeForbiddenMessage(r.body);
  if (refusal && !refusal->message.empty()) return r.error + ": " + refusal->message;
  return r.error;
}

}  // namespace

// One loaded ad, shared by the frame thread (showing) and the SDK thread (its playback).
struct AdState {
  Impression imp;

  std::mutex m;  ///< guards the two listeners
  std::shared_ptr<RewardAdInteractionListener> listener;
  std::shared_ptr<AppDownloadListener> download;

  // Frame thread only.
  bool shown = false;
  bool disposed = false;
  // Becomes null by itself when the widget is destroyed, so posted calls test it before use.
  QPointer<AdPlayer> player;

  // SDK thread only.
  enum class Phase { Ready, Playing, Completing, Completed, Closed } phase = Phase::Ready;
  // Set by a press that arrives while the completion report is awaiting its reply; the reply
  // handler then finishes the ad.
  bool closeWanted = false;
  QPointer<QTimer> timer;

  // Calls the playback listener on the calling (SDK) thread.
  template <typename F>
  void Tell(F&& f) {
    // The lock is held during the callback, so a replaced listener is no longer running once its
    // setter returns. A listener must not call a setter of the same ad from inside a callback,
    // because the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m);
    if (listener) f(*listener);
  }
};

class Worker;

class DesktopAdSdk::Impl {
 public:
  explicit Impl(DesktopAdSdkOptions o);
  ~Impl();

  void PostToFrame(std::function<void()> f) {
    QMetaObject::invokeMethod(frame_.get(), std::move(f), Qt::QueuedConnection);
  }
  void PostToSdk(std::function<void()> f);
  void Show(const std::shared_ptr<AdState>& state);
  void Dismiss(const std::shared_ptr<AdState>& state);
  AdPlayer* ActivePlayer() const;

  DesktopAdSdkOptions options;
  // Filled in by DesktopAdSdk after construction, since no shared_ptr owns the object while its
  // constructor runs. Loaded ads get a copy, so holding an ad does not keep the SDK alive.
  std::weak_ptr<Impl> self;
  Worker* worker() const { return worker_; }

 private:
  std::unique_ptr<QObject> frame_;  ///< context on the frame thread for posted work
  QThread thread_;
  Worker* worker_ = nullptr;
  // Entries turn null as players are destroyed; the next Show removes them.
  std::vector<QPointer<AdPlayer>> players_;
};

class DesktopRewardVideoAd final : public RewardVideoAd {
 public:
  DesktopRewardVideoAd(std::weak_ptr<DesktopAdSdk::Impl> impl, std::shared_ptr<AdState> state)
      : impl_(std::move(impl)), state_(std::move(state)) {}
  void SetRewardAdInteractionListener(std::shared_ptr<RewardAdInteractionListener> l) override {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->listener = std::move(l);
  }
  void SetDownloadListener(std::shared_ptr<AppDownloadListener> l) override {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->download = std::move(l);
  }
  void ShowRewardVideoAd() override {
    auto impl = impl_.lock();
    if (!impl || state_->shown || state_->disposed) return;  // an impression is shown once
    state_->shown = true;
    impl->Show(state_);
  }
  void Dispose() override {
    // Has an effect only before showing; an ad already on screen runs to its normal end.
    if (!state_->shown) state_->disposed = true;
  }

 private:
  std::weak_ptr<DesktopAdSdk::Impl> impl_;
  std::shared_ptr<AdState> state_;
};

// Lives on the SDK thread: talks to the ad network and runs each impression's clock.
class Worker final : public QObject {
 public:
  explicit Worker(DesktopAdSdk::Impl& impl) : impl_(impl) {}

  // Posted by Impl's constructor once the thread has started, so the client is created on the
  // thread that uses it.
  void Setup() { client_ = std::make_unique<QtHttpClient>(impl_.options.tls); }
  // Must run on the SDK thread, because a QTimer can only be stopped from its own thread. Requests
  // are dropped before the client that made them, and afterwards Request does nothing.
  void Teardown() {
    for (QTimer* t : findChildren<QTimer*>()) t->stop();
    pending_.clear();
    client_.reset();
  }

  void Load(const AdSlot& slot, const std::shared_ptr<RewardVideoAdListener>& listener) {
    wire::Form f;
    f.AddField(wire::field::kSlot, slot.codeId);
    f.AddField(wire::field::kUserId, slot.userID);
    std::weak_ptr<DesktopAdSdk::Impl> weak = impl_.self;
    Request(wire::path::kAdLoad, f, [this, listener, weak](const HttpResult& r) {
      std::optional<Impression> imp;
      int code = 0;
      std::string message;
      if (r.outcome == HttpOutcome::Success) {
        imp = ReadImpression(r.body);
        if (!imp) {
          code = -2;
          message = "the ad network's reply is not an impression";
        }
      } else {
        code = r.outcome == HttpOutcome::HttpError ? r.status : -1;
        message = ServerMessage(r);
      }
      impl_.PostToFrame([listener, weak, imp, code, message] {
        if (!imp) {
          listener->OnError(code, message);
          return;
        }
        auto state = std::make_shared<AdState>();
        state->imp = *imp;
        listener->OnRewardVideoAdLoad(std::make_shared<DesktopRewardVideoAd>(weak, state));
        listener->OnRewardVideoCached();  // the video is drawn here: nothing to fetch
      });
    });
  }

  // Show posts this after creating the player and before any press can be posted, so the ad is
  // Playing by the time Skip sees it. A repeated start is ignored.
  void Start(const std::shared_ptr<AdState>& s) {
    if (s->phase != AdState::Phase::Ready) return;
    s->phase = AdState::Phase::Playing;
    s->Tell([](RewardAdInteractionListener& l) { l.OnAdShow(); });
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The network times the impression from when it served it, by its own clock; a coarse timer
    // may fire early, so ours is precise and waits a little longer.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, s] { Complete(s); });
    // Rounds up to whole milliseconds before adding the margin: 15 s waits 15250 ms, and 7.2504 s
    // waits 7251 + 250 = 7501 ms.
    timer->start(static_cast<int>(std::ceil(s->imp.duration * 1000.0)) + kCompletionMarginMs);
    s->timer = timer;
  }

  void Skip(const std::shared_ptr<AdState>& s) {
    switch (s->phase) {
      case AdState::Phase::Playing: {
        StopTimer(*s);
        s->phase = AdState::Phase::Closed;
        wire::Form f;
        f.AddField(wire::field::kImpressionId, s->imp.id);
        Request(wire::path::kAdSkip, f, [](const HttpResult&) {});
        s->Tell([](RewardAdInteractionListener& l) { l.OnVideoSkip(); });
        Finish(s);
        break;
      }
      case AdState::Phase::Completing:
        s->closeWanted = true;  // it ran its length: the close follows the reward
        break;
      case AdState::Phase::Completed: Finish(s); break;
      default: break;
    }
  }

  void Close(const std::shared_ptr<AdState>& s) { Skip(s); }

 private:
  void Complete(const std::shared_ptr<AdState>& s) {
    if (s->phase != AdState::Phase::Playing) return;
    StopTimer(*s);
    s->phase = AdState::Phase::Completing;
    SendCompletion(s, 0);
  }

  // Reports that the impression ran its length; `retries` asks went before and were shed.
  void SendCompletion(const std::shared_ptr<AdState>& s, int retries) {
    wire::Form f;
    f.AddField(wire::field::kImpressionId, s->imp.id);
    // The network credits the account by its own signed callback to the game server; we only
    // report that the impression ran its length.
    Request(wire::path::kAdComplete, f, [this, s, retries](const HttpResult& r) {
      // A 503 is shed before the network acts on it, so the impression is still open and asking
      // again is safe. Any other failure (a timeout too) may have reached it and stands.
      if (r.status == 503 && retries < kCompletionRetries) {
        RetryCompletion(s, retries, r.retryAfterSeconds);
        return;
      }
      bool rewarded = false;
      int amount = 0;
      if (r.outcome == HttpOutcome::Success) {
        if (const auto outcome = wire::DecodeAdOutcome(r.body); outcome && outcome->rewarded) {
          rewarded = true;
          const std::int64_t v = outcome->points;
          amount = v < 0 ? 0 : v > 1000000000 ? 1000000000 : static_cast<int>(v);
        }
      }
      s->phase = AdState::Phase::Completed;
      s->Tell([&](RewardAdInteractionListener& l) { l.OnRewardVerify(rewarded, amount, "points"); });
      s->Tell([](RewardAdInteractionListener& l) { l.OnVideoComplete(); });
      impl_.PostToFrame([s, rewarded, amount] {
        if (s->player) s->player->SetCompleted(rewarded, amount);
      });
      if (s->closeWanted) Finish(s);
    });
  }

  // Asks again after a wait that doubles with each ask, or as long as the server said (within
  // bounds). The phase stays Completing meanwhile, so a close waits for the outcome as before; the
  // timer is the worker's child, so it dies with the worker.
  void RetryCompletion(const std::shared_ptr<AdState>& s, int retries, int retryAfterSeconds) {
    const int waitMs = retryAfterSeconds > 0 ? std::min(retryAfterSeconds, kLongestRetryWaitMs / 1000) * 1000
                                             : std::max(impl_.options.completeRetryDelayMs, 0) * (1 << retries);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, s, retries] {
      StopTimer(*s);
      SendCompletion(s, retries + 1);
    });
    timer->start(waitMs);
    s->timer = timer;
  }

  void Finish(const std::shared_ptr<AdState>& s) {
    StopTimer(*s);
    s->phase = AdState::Phase::Closed;
    s->Tell([](RewardAdInteractionListener& l) { l.OnAdClose(); });
    // A raw pointer is enough because the call is queued on frame_, which this Impl owns; Qt
    // discards queued calls whose context object is destroyed.
    DesktopAdSdk::Impl* impl = &impl_;
    impl_.PostToFrame([impl, s] { impl->Dismiss(s); });
  }

  static void StopTimer(AdState& s) {
    if (s.timer) {
      s.timer->stop();
      // Complete runs inside this timer's own timeout signal, so deletion waits for the event
      // loop.
      s.timer->deleteLater();
    }
    s.timer = nullptr;
  }

  void Request(std::string_view path, const wire::Form& form, std::function<void(HttpResult)> done) {
    if (!client_) return;
    PreparedRequest r;
    r.method = "POST";
    r.url = impl_.options.baseUrl + std::string(path);
    r.body = form.Encode();
    r.headers = {{"Content-Type", std::string(wire::kFormContentType)}, {"Accept", "application/json"}};
    r.timeLimitMs = impl_.options.requestTimeLimitMs;
    const int id = ++next_;
    pending_[id] = client_->Send(r, [this, id, done = std::move(done)](HttpResult res) {
      auto finished = std::move(pending_[id]);  // released once this callback returns
      pending_.erase(id);
      done(std::move(res));
    });
  }

  DesktopAdSdk::Impl& impl_;
  std::unique_ptr<QtHttpClient> client_;
  std::map<int, std::unique_ptr<PendingRequest>> pending_;
  int next_ = 0;
};

class DesktopAdNative final : public AdNative {
 public:
  explicit DesktopAdNative(std::weak_ptr<DesktopAdSdk::Impl> impl) : impl_(std::move(impl)) {}
  void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<RewardVideoAdListener> listener) override {
    auto impl = impl_.lock();
    if (!impl || !listener) return;
    // The raw pointer may travel with the call, which is queued on the Worker itself and dropped
    // if the Worker goes first.
    Worker* w = impl->worker();
    impl->PostToSdk([w, slot, listener] { w->Load(slot, listener); });
  }

 private:
  std::weak_ptr<DesktopAdSdk::Impl> impl_;
};

// frame_ belongs to the thread that runs this constructor, which makes that thread the frame
// thread.
DesktopAdSdk::Impl::Impl(DesktopAdSdkOptions o) : options(std::move(o)), frame_(std::make_unique<QObject>()) {
  thread_.setObjectName(QStringLiteral("ad-sdk"));
  worker_ = new Worker(*this);
  worker_->moveToThread(&thread_);
  thread_.start();
  Worker* w = worker_;
  PostToSdk([w] { w->Setup(); });
}

DesktopAdSdk::Impl::~Impl() {
  for (auto& p : players_) delete p.data();
  Worker* w = worker_;
  QMetaObject::invokeMethod(
      worker_, [w] { w->Teardown(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  delete worker_;  // its thread has ended: nothing else can touch it now
}

void DesktopAdSdk::Impl::PostToSdk(std::function<void()> f) {
  QMetaObject::invokeMethod(worker_, std::move(f), Qt::QueuedConnection);
}

void DesktopAdSdk::Impl::Show(const std::shared_ptr<AdState>& state) {
  AdPlayer::Creative c{state->imp.title, state->imp.advertiser, state->imp.palette, state->imp.duration};
  QWidget* host = options.hostWindow ? options.hostWindow() : nullptr;
  auto* player = new AdPlayer(host, c, options.skipAfterSeconds, options.text, options.looks);
  player->countText = options.countText;
  state->player = player;
  players_.erase(std::remove_if(players_.begin(), players_.end(), [](const QPointer<AdPlayer>& p) { return !p; }),
                 players_.end());
  players_.emplace_back(player);
  Worker* w = worker_;
  player->onSkip = [this, w, state] { PostToSdk([w, state] { w->Skip(state); }); };
  player->onClose = [this, w, state] { PostToSdk([w, state] { w->Close(state); }); };
  PostToSdk([w, state] { w->Start(state); });
}

void DesktopAdSdk::Impl::Dismiss(const std::shared_ptr<AdState>& state) {
  if (state->player) state->player->deleteLater();
  state->player = nullptr;
}

// Searches from the newest player back, skipping those already destroyed.
AdPlayer* DesktopAdSdk::Impl::ActivePlayer() const {
  for (auto it = players_.rbegin(); it != players_.rend(); ++it)
    if (*it) return it->data();
  return nullptr;
}

DesktopAdSdk::DesktopAdSdk(DesktopAdSdkOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  impl_->self = impl_;
}

DesktopAdSdk::~DesktopAdSdk() = default;

// Reports success without contacting the network, and through the queue, so `done` runs after Init
// has returned.
void DesktopAdSdk::Init(std::function<void(bool, const std::string&)> done) {
  if (!done) return;
  impl_->PostToFrame([done] { done(true, "desktop rewarded-video stand-in ready"); });
}

std::shared_ptr<AdNative> DesktopAdSdk::CreateAdNative() { return std::make_shared<DesktopAdNative>(impl_); }

AdPlayer* DesktopAdSdk::ActivePlayer() const { return impl_->ActivePlayer(); }

}  // namespace qf::ads
