// The full-screen "video" of the rewarded-ad stand-in: an animated billboard drawn with QPainter,
// a countdown of the impression's length, a skip that forfeits the reward, a close once complete.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

class QPushButton;

namespace qf::ads {

// The game's look for the video's own texts and buttons, handed in by the game's window layer.
struct AdPlayerLooks {
  QSize windowSize{405, 720};  ///< a top-level player's size
  int touchHeight = 44;        ///< the close button's height; the skip button is 8 px lower
  QColor accentDark{0x0B, 0x4F, 0x46};
  QColor text{0x1D, 0x2B, 0x27};
  int smallPx = 12;
  int largePx = 16;
  int titlePx = 19;
  // The game's font at a pixel size; asked at every paint, so it follows a change of language.
  std::function<QFont(int pixelSize, QFont::Weight weight)> font;
};

class AdPlayer final : public QWidget {
  Q_OBJECT

 public:
  struct Creative {
    std::string title;
    std::string advertiser;
    int palette = 0;
    double durationSeconds = 15;
  };
  using TextFn = std::function<std::string(std::string_view key)>;

  // Covers `host` (and follows its size); a top-level window when `host` is null.
  AdPlayer(QWidget* host, Creative creative, double skipAfterSeconds, TextFn text, AdPlayerLooks looks);
  ~AdPlayer() override;

  // The viewer asks to skip (forfeiting the reward) or to close after completion. The SDK decides.
  std::function<void()> onSkip;
  // Captions with a count (see DesktopAdSdkOptions::countText).
  std::function<std::string(std::string_view, long long)> countText;
  std::function<void()> onClose;

  // The SDK has counted the impression as complete.
  void SetCompleted(bool rewarded, int amount);

  double ElapsedSeconds() const;
  double RemainingSeconds() const;
  bool completed() const { return completed_; }
  // The line below the card: what the viewer has earned, or that it is being counted ("" while the
  // video runs); `remaining` is the seconds of video left.
  QString BannerText(double remaining) const;
  QPushButton* skipButton() const { return skip_; }
  QPushButton* closeButton() const { return close_; }
  const Creative& creative() const { return creative_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tick();
  void PlaceButtons();
  QString Text(std::string_view key) const;
  QFont Font(int pixelSize, QFont::Weight weight) const;

  Creative creative_;
  double skipAfter_;
  TextFn text_;
  AdPlayerLooks looks_;
  QElapsedTimer clock_;
  QTimer frames_;
  QPushButton* skip_ = nullptr;
  QPushButton* close_ = nullptr;
  bool completed_ = false;
  bool rewarded_ = false;
  int amount_ = 0;
  bool asked_ = false;  ///< skip or close pressed: wait for the SDK
};

}  // namespace qf::ads
