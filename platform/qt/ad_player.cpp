// Drawing and controls of the rewarded-ad stand-in's video.
#include "platform/qt/ad_player.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <array>
#include <cmath>

namespace qf::ads {
namespace {

struct Palette {
  QColor top;
  QColor bottom;
  QColor accent;
};

// Eight looks for the server's palette numbers; the first two are the game's own greens and orange.
const std::array<Palette, 8> kPalettes = {{
    {QColor(0x10, 0x70, 0x5F), QColor(0x0B, 0x4F, 0x46), QColor(0xF5, 0x90, 0x2F)},
    {QColor(0xF5, 0x90, 0x2F), QColor(0xC9, 0x62, 0x12), QColor(0xFF, 0xF4, 0xE0)},
    {QColor(0x1F, 0x4E, 0x79), QColor(0x0F, 0x2C, 0x47), QColor(0xF5, 0xC5, 0x42)},
    {QColor(0x8E, 0x3B, 0x5E), QColor(0x5C, 0x1F, 0x3B), QColor(0xFF, 0xD3, 0x6E)},
    {QColor(0x2E, 0x8B, 0x57), QColor(0x1B, 0x5E, 0x3A), QColor(0xFF, 0xF3, 0xC4)},
    {QColor(0xC4, 0x45, 0x36), QColor(0x8A, 0x2A, 0x20), QColor(0xFF, 0xE1, 0xA8)},
    {QColor(0x5B, 0x4B, 0x8A), QColor(0x37, 0x2B, 0x5E), QColor(0x9F, 0xE3, 0xCF)},
    {QColor(0xD9, 0xB3, 0x6C), QColor(0xA5, 0x7F, 0x3A), QColor(0x1F, 0x6F, 0x5C)},
}};

// Wraps any number into 0 to 7, negatives included: -3 % 8 is -3 in C++, adding 8 gives 5, and the
// second remainder brings sums of 8 and above back down.
const Palette& PaletteOf(int n) {
  const int i = ((n % 8) + 8) % 8;
  return kPalettes[static_cast<std::size_t>(i)];
}

// Cubic ease that starts fast and settles: 0.5 gives 1 - 0.125 = 0.875. The clamp holds the result
// at 1 once the time is past.
double EaseOut(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x);
}

constexpr int kMargin = 14;

}  // namespace

// Starts the video at once: the clock runs from here, and both buttons stay hidden until Tick or
// SetCompleted shows them. The callbacks are set after construction, so the button handlers test
// them at the click.
AdPlayer::AdPlayer(QWidget* host, Creative creative, double skipAfterSeconds, TextFn text, AdPlayerLooks looks)
    : QWidget(host),
      creative_(std::move(creative)),
      skipAfter_(skipAfterSeconds),
      text_(std::move(text)),
      looks_(std::move(looks)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  if (!host) {
    setWindowTitle(Text("Ad.sponsored"));
    resize(looks_.windowSize);
  }
  // The painted copy, for screen readers.
  setAccessibleName(Text("Ad.sponsored") + QStringLiteral(": ") + Text(creative_.advertiser));
  setAccessibleDescription(Text(creative_.title));

  skip_ = new QPushButton(Text("Ad.skip"), this);
  skip_->setObjectName(QStringLiteral("adSkip"));
  skip_->setCursor(Qt::PointingHandCursor);
  skip_->setStyleSheet(
      QStringLiteral("QPushButton#adSkip { background: rgba(0,0,0,110); color: white; border: 1px solid "
                     "rgba(255,255,255,140); border-radius: 16px; padding: 0 14px; font-size: 13px; }"));
  skip_->setMinimumHeight(looks_.touchHeight - 8);
  skip_->hide();
  connect(skip_, &QPushButton::clicked, this, [this] {
    // asked_ is never reset, so the player sends at most one request; once completed, leaving goes
    // through the close button instead.
    if (asked_ || completed_) return;
    asked_ = true;
    skip_->setEnabled(false);
    if (onSkip) onSkip();
  });

  close_ = new QPushButton(Text("Ad.close"), this);
  close_->setObjectName(QStringLiteral("adClose"));
  close_->setCursor(Qt::PointingHandCursor);
  close_->setStyleSheet(
      QStringLiteral("QPushButton#adClose { background: white; color: %1; border: none; border-radius: "
                     "22px; padding: 0 22px; font-size: 15px; font-weight: bold; }")
          .arg(looks_.accentDark.name(QColor::HexRgb)));
  close_->setMinimumHeight(looks_.touchHeight);
  close_->hide();
  connect(close_, &QPushButton::clicked, this, [this] {
    // A skip that was already sent counts as this request too: the SDK keeps it while the outcome
    // is pending and closes the player afterwards.
    if (asked_) return;
    asked_ = true;
    close_->setEnabled(false);
    if (onClose) onClose();
  });

  if (host) {
    // A child widget is not resized along with its parent, so the player watches the host's events
    // to keep covering it.
    host->installEventFilter(this);
    setGeometry(host->rect());
  }
  clock_.start();
  connect(&frames_, &QTimer::timeout, this, &AdPlayer::Tick);
  // About 30 frames a second. The pictures depend on clock_, not on the number of ticks, so late
  // ticks don't slow the video.
  frames_.start(33);
  PlaceButtons();
  show();
  raise();
  setFocus();
}

AdPlayer::~AdPlayer() {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
}

QFont AdPlayer::Font(int pixelSize, QFont::Weight weight) const {
  if (looks_.font) return looks_.font(pixelSize, weight);
  QFont f = font();
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

QString AdPlayer::Text(std::string_view key) const {
  // Without a lookup, or when it answers with an empty string, the key itself is shown, so copy
  // that is no known key can still appear as it was sent.
  if (!text_) return QString::fromUtf8(key.data(), qsizetype(key.size()));
  const std::string t = text_(key);
  return QString::fromStdString(t.empty() ? std::string(key) : t);
}

// Once completed, the outcome decides the line; before that it stays empty until the countdown
// hits zero, then says the reward is being checked while the SDK waits for the network.
QString AdPlayer::BannerText(double remaining) const {
  if (completed_) {
    if (!rewarded_) return Text("Ad.noReward");
    if (countText) return QString::fromStdString(countText("Ad.rewarded", amount_));
    return Text("Ad.rewarded").replace(QStringLiteral("{0}"), QString::number(amount_));
  }
  return remaining <= 0 ? Text("Ad.checking") : QString();
}

double AdPlayer::ElapsedSeconds() const { return double(clock_.elapsed()) / 1000.0; }

double AdPlayer::RemainingSeconds() const { return std::max(0.0, creative_.durationSeconds - ElapsedSeconds()); }

void AdPlayer::SetCompleted(bool rewarded, int amount) {
  completed_ = true;
  rewarded_ = rewarded;
  amount_ = amount;
  skip_->hide();
  close_->show();
  close_->raise();
  PlaceButtons();
  update();
}

// With skipAfter_ at 5 and a 15 second video the skip shows from second 5 until second 15; if
// skipAfter_ is not below the duration it never shows.
void AdPlayer::Tick() {
  // Real rewarded videos let the viewer out early only after a few seconds, and never once the
  // countdown has run out (the reward is being counted then).
  const bool canSkip = !completed_ && ElapsedSeconds() >= skipAfter_ && RemainingSeconds() > 0;
  if (skip_->isVisible() != canSkip) {
    skip_->setVisible(canSkip);
    PlaceButtons();
  }
  update();
}

// Sizes come first because the positions use them. A close button 90 px wide is widened to 120 and
// lands at x = 142 in a 405 px window; its bottom stays 16 px above the tag.
void AdPlayer::PlaceButtons() {
  skip_->adjustSize();
  skip_->move(kMargin, kMargin + 2);
  close_->adjustSize();
  close_->resize(std::max(close_->width(), 120), close_->height());
  close_->move((width() - close_->width()) / 2, height() - close_->height() - 46);
}

void AdPlayer::resizeEvent(QResizeEvent*) { PlaceButtons(); }

bool AdPlayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    raise();
  }
  // The event is only observed: handing it to the base class lets the host still handle its own
  // resize.
  return QWidget::eventFilter(watched, event);
}

// Draws each frame from scratch, back to front, from the elapsed seconds; no animation state is
// kept between frames, and reordering the blocks would hide some of them.
void AdPlayer::paintEvent(QPaintEvent*) {
  const Palette& pal = PaletteOf(creative_.palette);
  const double t = ElapsedSeconds();
  const double w = width();
  const double h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient bg(0, 0, 0, h);
  bg.setColorAt(0, pal.top);
  bg.setColorAt(1, pal.bottom);
  p.fillRect(rect(), bg);

  // Slowly turning rays behind the billboard.
  const QPointF centre(w / 2, h * 0.46);
  p.save();
  p.translate(centre);
  p.rotate(std::fmod(t * 12.0, 360.0));
  QColor ray = QColor(255, 255, 255, 22);
  const double reach = std::hypot(w, h);
  for (int i = 0; i < 12; ++i) {
    QPainterPath wedge;
    wedge.moveTo(0, 0);
    wedge.arcTo(QRectF(-reach, -reach, 2 * reach, 2 * reach), i * 30.0, 12.0);
    wedge.closeSubpath();
    p.fillPath(wedge, ray);
  }
  p.restore();

  // Rising bubbles.
  for (int i = 0; i < 16; ++i) {
    // Speed, column and size come from the index, so each bubble keeps its own path without stored
    // state: bubble 1 has 37 % 23 = 14 and rises 32 px a second.
    const double speed = 18.0 + (i * 37 % 23);
    const double x = std::fmod(i * 97.0 + 13.0, 100.0) / 100.0 * w + std::sin(t * 0.9 + i) * 10.0;
    // y runs from h + 30 up to -30 and wraps; with radii of at most 21 the jump happens out of
    // sight.
    const double y = h + 30.0 - std::fmod(t * speed + i * 53.0, h + 60.0);
    const double r = 5.0 + (i % 5) * 4.0;
    QColor c = (i % 3 == 0) ? pal.accent : QColor(255, 255, 255);
    c.setAlpha(i % 3 == 0 ? 70 : 40);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), r, r);
  }

  // The billboard slides in, then bobs gently.
  const double cardW = w * 0.80;
  const double cardH = std::min(h * 0.48, cardW * 1.15);
  // Starts one window width to the right and reaches its place after 0.8 seconds; at 0.4 seconds
  // an eighth of the width is left.
  const double slide = (1.0 - EaseOut(t / 0.8)) * w;
  const double bob = std::sin(t * 1.7) * 8.0;
  const QRectF card(centre.x() - cardW / 2 + slide, centre.y() - cardH / 2 + bob, cardW, cardH);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawRoundedRect(card.translated(0, 6), 20, 20);
  p.setBrush(Qt::white);
  p.drawRoundedRect(card, 20, 20);

  // The product: a tilting gift box with a bow, on a tinted stage.
  const QRectF stage(card.left(), card.top(), card.width(), card.height() * 0.55);
  QPainterPath stageClip;
  stageClip.addRoundedRect(card, 20, 20);
  p.save();
  // The clip rounds the stage's upper corners like the card's. Set before the translate and
  // rotate, it stays put while the box tilts.
  p.setClipPath(stageClip);
  QLinearGradient sg(stage.topLeft(), stage.bottomLeft());
  sg.setColorAt(0, pal.top.lighter(135));
  sg.setColorAt(1, pal.top);
  p.fillRect(stage, sg);
  const double box = stage.height() * 0.46;
  p.translate(stage.center() + QPointF(0, std::sin(t * 2.3) * 6.0));
  p.rotate(std::sin(t * 1.3) * 8.0);
  p.setPen(QPen(pal.bottom, 2.0));
  p.setBrush(pal.accent);
  p.drawRoundedRect(QRectF(-box / 2, -box / 2 + box * 0.12, box, box * 0.88), 8, 8);
  p.setBrush(pal.accent.darker(115));
  p.drawRoundedRect(QRectF(-box * 0.58, -box / 2, box * 1.16, box * 0.26), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(-box * 0.07, -box / 2, box * 0.14, box));
  p.drawEllipse(QRectF(-box * 0.34, -box * 0.78, box * 0.32, box * 0.3));
  p.drawEllipse(QRectF(box * 0.02, -box * 0.78, box * 0.32, box * 0.3));
  p.restore();

  // A shine sweeps across the card every few seconds.
  p.save();
  p.setClipPath(stageClip);
  const double phase = std::fmod(t, 2.8) / 2.8;
  // In each 2.8 second cycle the start of the band moves two card widths; a quarter of the way
  // through it is at the card's left edge.
  const double sx = card.left() - card.width() * 0.5 + phase * card.width() * 2.0;
  QLinearGradient shine(sx, card.top(), sx + card.width() * 0.35, card.bottom());
  shine.setColorAt(0, QColor(255, 255, 255, 0));
  shine.setColorAt(0.5, QColor(255, 255, 255, 90));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(card, shine);
  p.restore();

  // The advertiser's copy, looked up as a text key: the game gives its own network's sample copy in
  // the player's language; any other copy shows as sent.
  const QRectF copy(card.left() + 16, stage.bottom() + 10, card.width() - 32, card.bottom() - stage.bottom() - 20);
  p.setPen(pal.bottom);
  p.setFont(Font(looks_.smallPx, QFont::Bold));
  p.drawText(copy, Qt::AlignHCenter | Qt::AlignTop, Text(creative_.advertiser));
  p.setPen(looks_.text);
  p.setFont(Font(looks_.titlePx, QFont::Bold));
  p.drawText(copy.adjusted(0, 24, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Text(creative_.title));

  // "Sponsored" tag.
  p.setFont(Font(looks_.smallPx, QFont::Normal));
  const QString tag = Text("Ad.sponsored");
  const QRectF tagRect(kMargin, h - 30, p.fontMetrics().horizontalAdvance(tag) + 16, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 90));
  p.drawRoundedRect(tagRect, 10, 10);
  p.setPen(Qt::white);
  p.drawText(tagRect, Qt::AlignCenter, tag);

  // Countdown ring with the seconds left.
  const double remaining = RemainingSeconds();
  // Keeps the divisions below defined for a video of zero length, which then shows a full progress
  // bar.
  const double duration = std::max(0.001, creative_.durationSeconds);
  const QRectF ring(w - kMargin - 40, kMargin + 2, 40, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawEllipse(ring);
  if (!completed_) {
    p.setPen(QPen(pal.accent, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: 90 * 16 is twelve o'clock, and with 5 of 15
    // seconds left the span is 1920, or 120 degrees.
    p.drawArc(ring.adjusted(4, 4, -4, -4), 90 * 16, int(std::lround(360.0 * 16.0 * remaining / duration)));
  }
  p.setPen(Qt::white);
  p.setFont(Font(looks_.largePx, QFont::Bold));
  // Rounding up shows 1 until the last moment, so 0 appears only when the time has run out.
  p.drawText(ring, Qt::AlignCenter, completed_ ? QStringLiteral("✓") : QString::number(int(std::ceil(remaining))));

  // Progress along the bottom edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawRect(QRectF(0, h - 4, w, 4));
  p.setBrush(pal.accent);
  p.drawRect(QRectF(0, h - 4, w * std::clamp(1.0 - remaining / duration, 0.0, 1.0), 4));

  const QString banner = BannerText(remaining);
  if (!banner.isEmpty()) {
    p.setFont(Font(looks_.largePx, QFont::Bold));
    // Placed from the card's bottom edge, so the line bobs with it.
    const QRectF b(kMargin * 2, card.bottom() + 18, w - kMargin * 4, 40);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(b, 20, 20);
    p.setPen(Qt::white);
    p.drawText(b, Qt::AlignCenter, banner);
  }
}

}  // namespace qf::ads
