// The rival ranking and its rows.
#include "ui/panels/top_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/data_manager.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::Text;

namespace {
constexpr int kSelfGap = 12;  // sets the player's own row apart from the ten
}  // namespace

TopCompanyPrefab::TopCompanyPrefab(QWidget* parent) : BasePrefab(parent) {
  // Margins painted in the ranking's background: a redraw repaints the row alone.
  setAttribute(Qt::WA_OpaquePaintEvent);
  priceCaption_ = Text("Overall.rankPrice");
  playCaption_ = Text("Overall.rankPlayers");
}

// Binds the row to a company, or to none. Take comes before UpdateTurn because UpdateTurn may Drop
// the row again for a null or worthless company, and that decision has to stand last.
void TopCompanyPrefab::SetData(std::shared_ptr<TopCompany> topCompany) {
  topCompany_ = std::move(topCompany);
  Take();
  const bool self = topCompany_ && topCompany_->isSelf;
  // Repaints separately, since the frame and marker can change while all the texts stay equal and
  // UpdateTurn sees nothing to redraw.
  if (self != isSelfImage_) {
    isSelfImage_ = self;
    update();
  }
  UpdateTurn();
}

// Gives the row up when its company is missing or its price is zero or less. Otherwise it compares
// each text with what was last drawn, so that a day without changes costs no formatting,
// description or repaint.
void TopCompanyPrefab::UpdateTurn() {
  if (!topCompany_ || topCompany_->price <= 0) {
    Drop();
    return;
  }
  bool changed = false;
  // The player's own company shows its name as typed.
  const QString name = topCompany_->isSelf ? Q(topCompany_->name) : panels::ShownName(topCompany_->name);
  if (name != nameText_) {
    nameText_ = name;
    changed = true;
  }
  // The empty check covers the first fill, when the remembered number could equal the real one by
  // chance and leave the text blank.
  if (priceText_.isEmpty() || drawnPrice_ != topCompany_->price) {
    drawnPrice_ = topCompany_->price;
    priceText_ = Q(panels::BigNumber(drawnPrice_));
    changed = true;
  }
  if (playText_.isEmpty() || drawnPlay_ != topCompany_->play) {
    drawnPlay_ = topCompany_->play;
    playText_ = Q(panels::BigNumber(drawnPlay_));
    changed = true;
  }
  if (changed) {
    Describe();
    update();
  }
}

void TopCompanyPrefab::SetRank(int rank) {
  if (rank_ == rank) return;
  rank_ = rank;
  Describe();
  update();
}

void TopCompanyPrefab::Describe() {
  // The painted texts as one line for screen readers.
  setAccessibleName(QString::number(rank_) + QStringLiteral(". ") + nameText_ + QStringLiteral(", ") + priceCaption_ +
                    QLatin1Char(' ') + priceText_ + QStringLiteral(", ") + playCaption_ + QLatin1Char(' ') + playText_);
}

void TopCompanyPrefab::paintEvent(QPaintEvent*) {
  using namespace theme;
  QPainter p(this);
  p.fillRect(rect().adjusted(-1, -1, 1, 1), kBackground);  // every pixel, also at a fractional size
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(kSpaceXS, kSpaceXS, -kSpaceXS, -kSpaceXS);
  p.setPen(QPen(isSelfImage_ ? kAccent : kDivider, isSelfImage_ ? 1.5 : 1.0));
  p.setBrush(isSelfImage_ ? QColor(0xFF, 0xF4, 0xE6) : kSurface);
  p.drawRoundedRect(card, kRadiusM, kRadiusM);

  // Rank badge: the podium in green, the rest in a light tint.
  const QRectF badge(card.left() + kSpaceM, card.center().y() - 15, 30, 30);
  p.setPen(Qt::NoPen);
  p.setBrush(rank_ >= 1 && rank_ <= 3 ? kPrimary : kPrimaryLight);
  p.drawEllipse(badge);
  p.setPen(rank_ >= 1 && rank_ <= 3 ? kTextOnPrimary : kPrimaryDark);
  p.setFont(Font(kFontBody, QFont::Bold));
  p.drawText(badge, Qt::AlignCenter, QString::number(rank_));

  qreal x = badge.right() + kSpaceM;
  const qreal right = card.right() - kSpaceM;
  const qreal lineTop = card.top() + kSpaceS;
  if (isSelfImage_) {
    const qreal dpr = devicePixelRatioF();
    // The marker is rendered once and kept; it is rendered again only when the pixel ratio
    // changes, for example on a screen with another scale.
    if (marker_.isNull() || markerDpr_ != dpr) {
      marker_ = SvgPixmap(QStringLiteral(":/images/self-marker.svg"), QSize(22, 22), dpr);
      markerDpr_ = dpr;
    }
    p.drawPixmap(QPointF(x, lineTop + 2), marker_);
    x += 22 + kSpaceXS;
  }
  const QFont nameFont = Font(kFontLarge, QFont::Bold);
  p.setFont(nameFont);
  p.setPen(kText);
  const QFontMetrics nfm(nameFont);
  p.drawText(QRectF(x, lineTop, right - x, 26), Qt::AlignLeft | Qt::AlignVCenter,
             nfm.elidedText(nameText_, Qt::ElideRight, int(right - x)));

  // Second line: valuation and players, caption in grey, figure in bold.
  const qreal numbersTop = lineTop + 30;
  // Measured from the badge again, not from x, which the marker may have pushed right, so the
  // figures line up in every row.
  const qreal left = badge.right() + kSpaceM;
  const qreal half = (right - left) / 2;
  const QFont capFont = Font(kFontSmall);
  const QFont figFont = Font(kFontBody, QFont::Bold);
  const QFontMetrics cfm(capFont);
  auto figure = [&](qreal x0, const QString& caption, const QString& value, const QColor& color) {
    p.setFont(capFont);
    p.setPen(kTextMuted);
    const int cw = cfm.horizontalAdvance(caption);
    p.drawText(QRectF(x0, numbersTop, cw + 1, 24), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setFont(figFont);
    p.setPen(color);
    const qreal vx = x0 + cw + kSpaceXS;
    p.drawText(QRectF(vx, numbersTop, std::max<qreal>(half - cw - kSpaceS, 0), 24), Qt::AlignLeft | Qt::AlignVCenter,
               value);
  };
  figure(left, priceCaption_, priceText_, kAccentDark);
  figure(left + half, playCaption_, playText_, kPrimaryDark);
}

TopPanel::TopPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, true);
  setObjectName(QStringLiteral("topPanel"));
  // Lies over the overview's pages and covers them down to the bottom edge.
  setStyleSheet(QStringLiteral("#topPanel { background: %1; border-top: 1px solid %2; }")
                    .arg(theme::Css(theme::kBackground), theme::Css(theme::kDivider)));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(theme::kSpaceS, theme::kSpaceS, theme::kSpaceS, 0);
  box->setSpacing(theme::kSpaceXS);
  title_ = theme::MakeLabel(Text("Overall.ranking"), theme::Role::Subtitle, this, false);
  title_->setContentsMargins(theme::kSpaceS, 0, 0, 0);
  box->addWidget(title_);
  listContent_ = new panels::ListContent;
  listContent_->setFixedHeight(panels::kTopContentHeight);
  listContent_->onResize = [this] { LayoutRows(); };
  box->addWidget(panels::MakeListArea(listContent_, this), 1);
}

void TopPanel::Start() {
  RefreshDay();
  DataManager::instance->RegisterDayEvent(
      "TopPanel", [this] { RefreshDay(); }, life_);
}

// Rebuilds the ranking on one call, then only refreshes figures on the next three: cool_ goes 3,
// 2, 1, 0 and the call after that rebuilds. In between, the rows keep their companies and order
// even if prices overtake each other.
void TopPanel::RefreshDay() {
  DataManager& dm = *DataManager::instance;
  if (cool_ <= 0) {
    cool_ = 3;
    dm.save->SortRanking();
    auto& companys = dm.save->companys;
    // The old rows are handed back before new ones are requested, so the pool can serve them
    // again.
    for (auto it = list_.rbegin(); it != list_.rend(); ++it) (*it)->Release();
    list_.clear();
    const std::size_t n = std::min<std::size_t>(10, companys.size());
    for (std::size_t i = 0; i < n; ++i) {
      // A worthless company makes SetData drop the row at once, and the next request can return
      // that same row. list_ may therefore hold one row twice; ShownRows filters that out.
      TopCompanyPrefab* row = GetTopCompanyPrefab();
      list_.push_back(row);
      row->SetData(companys[i]);
    }
    for (TopCompanyPrefab* row : pool_) row->Settle();
    // The player's own company, when it is not among the ten, follows them with its own rank.
    selfRank_ = 0;
    std::shared_ptr<TopCompany> self;
    int ranked = 0;
    // Counts only companies with a positive price, matching the ranks LayoutRows gives the visible
    // rows. If the player is at index 12 and one company before it is worth 0, the rank is 12, not
    // 13. A player inside the first n entries leaves self empty and selfRank_ at 0.
    for (std::size_t i = 0; i < companys.size() && !self; ++i) {
      if (!companys[i] || companys[i]->price <= 0) continue;
      ++ranked;
      if (companys[i]->isSelf && i >= n) {
        self = companys[i];
        selfRank_ = ranked;
      }
    }
    if (self) {
      // Made on first need and then kept. It stays outside pool_, so GetTopCompanyPrefab cannot
      // hand it to another company.
      if (!selfRow_) selfRow_ = new TopCompanyPrefab(listContent_);
      selfRow_->SetData(self);
    } else if (selfRow_) {
      selfRow_->Drop();
    }
    const bool selfShown = selfRow_ && !selfRow_->free();
    listContent_->setFixedHeight(panels::kTopContentHeight + (selfShown ? panels::kTopRowHeight + kSelfGap : 0));
  } else {
    for (TopCompanyPrefab* row : list_) row->UpdateTurn();
    if (selfRow_ && !selfRow_->free()) selfRow_->UpdateTurn();
    cool_ -= 1;
  }
  // Needed after the light refresh too, because UpdateTurn may have dropped a row and the rest
  // must close up.
  LayoutRows();
}

// Returns the first free row, or adds ten hidden ones and returns the last. The row is not marked
// as taken here; SetData does that, so give it data before asking for another.
TopCompanyPrefab* TopPanel::GetTopCompanyPrefab() {
  for (TopCompanyPrefab* row : pool_)
    if (row->free()) return row;
  for (int i = 0; i < 10; ++i) {
    auto* row = new TopCompanyPrefab(listContent_);
    row->hide();
    pool_.push_back(row);
  }
  return pool_.back();
}

// Keeps list order, skips free rows and lists a row once even if list_ holds it twice. Without
// that, one row would be placed in two positions and leave a gap.
std::vector<TopCompanyPrefab*> TopPanel::ShownRows() const {
  std::vector<TopCompanyPrefab*> shown;
  for (TopCompanyPrefab* row : list_)
    if (!row->free() && std::find(shown.begin(), shown.end(), row) == shown.end()) shown.push_back(row);
  return shown;
}

void TopPanel::LayoutRows() {
  // A row whose company dropped out is free and takes no place; the others close up.
  const int w = listContent_->width();
  // Serves as position from 0 and, once incremented, as rank from 1. If the third company drops
  // out, the fourth moves to twice the row height and shows rank 3.
  int rank = 0;
  for (TopCompanyPrefab* row : ShownRows()) {
    const QRect g(0, rank * panels::kTopRowHeight, w, panels::kTopRowHeight);
    if (row->geometry() != g) row->setGeometry(g);
    row->SetRank(++rank);
  }
  if (selfRow_ && !selfRow_->free()) {
    // The player's row sits below the full height reserved for the ten, so it does not move when
    // fewer rows are shown.
    const QRect g(0, panels::kTopContentHeight + kSelfGap, w, panels::kTopRowHeight);
    if (selfRow_->geometry() != g) selfRow_->setGeometry(g);
    selfRow_->SetRank(selfRank_);
  }
}

}  // namespace qf
