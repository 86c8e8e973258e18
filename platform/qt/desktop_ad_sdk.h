// The rewarded-video SDK on the desktop: a stand-in that loads impressions from the ad network's
// stand-in routes on the game server, plays its own animated video, and reports completion back to
// the network, which credits the account through its signed server-side callback.
#pragma once

#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ad_sdk.h"
#include "platform/qt/ad_player.h"

class QWidget;

namespace qf::ads {

struct DesktopAdSdkOptions {
  std::string baseUrl;    ///< the server's base address, ending with '/'
  QSslConfiguration tls;  ///< trust for that server; peers are always verified
  int requestTimeLimitMs = 30000;
  double skipAfterSeconds = 5;                        ///< when the viewer may skip (forfeiting the reward)
  std::function<QWidget*()> hostWindow;               ///< the window the video covers; null: its own window
  std::function<std::string(std::string_view)> text;  ///< captions of the video by text key
  /// A caption with a count in it, its words agreeing with the count ("+1 point", "+10 points");
  /// when unset, the count replaces "{0}" in `text`'s caption.
  std::function<std::string(std::string_view, long long)> countText;
  AdPlayerLooks looks;  ///< the video's texts and buttons in the game's look
  /// The wait before asking again when the network sheds a completion with 503; doubled for each
  /// further ask. A Retry-After of the reply takes its place.
  int completeRetryDelayMs = 1000;
};

class DesktopAdSdk final : public AdSdk {
 public:
  explicit DesktopAdSdk(DesktopAdSdkOptions options);
  ~DesktopAdSdk() override;
  DesktopAdSdk(const DesktopAdSdk&) = delete;
  DesktopAdSdk& operator=(const DesktopAdSdk&) = delete;

  void Init(std::function<void(bool success, const std::string& message)> done) override;
  std::shared_ptr<AdNative> CreateAdNative() override;
  void RequestPermissionIfNecessary() override {}  // a desktop grants an ad nothing to ask for

  // The video on screen now, if any (for tests and screenshots).
  AdPlayer* ActivePlayer() const;

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qf::ads
