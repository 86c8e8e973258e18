// Drawing the dialog stack: one sheet per open dialog, stacked in opening order, top one interactive.
#include "ui/dialog_layer.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "ui/flick.h"
#include "ui/line_breaks.h"
#include "ui/scroll_rule.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::ui {

namespace {
constexpr int kMaxBoxWidth = 440;
constexpr int kBoxPadding = theme::kSpaceXL - 4;
constexpr int kScrollBarRoom = 10;       // the thin scroll bar and its margin beside the scrolling text
constexpr double kMaxScrollShare = 0.5;  // a scrolling body takes at most half the screen's height

QString Text(const std::string& s) { return QString::fromStdString(s); }

QString OkCaption() {
  if (DataManager::instance && DataManager::instance->i18) {
    const std::string& ok = DataManager::instance->i18->GetText("Alert.ok");
    if (!ok.empty()) return Text(ok);
  }
  return QStringLiteral("OK");
}

int BoxWidthFor(int sheetWidth) { return std::max(160, std::min(kMaxBoxWidth, sheetWidth - 2 * theme::kSpaceXL)); }
}  // namespace

DialogSheet::DialogSheet(const Dialog& dialog, QWidget* parent)
    : QWidget(parent), id_(dialog.id), kind_(int(dialog.kind)), destructive_(dialog.destructive) {
  setObjectName(QStringLiteral("dialogSheet"));
  if (QWidget* before = QApplication::focusWidget(); before && !(parent && parent->isAncestorOf(before)))
    focusBefore_ = before;
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);

  box_ = new QFrame(this);
  box_->setObjectName(QStringLiteral("dialogBox"));
  theme::SetRole(box_, theme::Role::Dialog);

  auto* v = new QVBoxLayout(box_);
  v->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding - 4);
  v->setSpacing(theme::kSpaceM);

  title_ = theme::MakeLabel(KeepTogether(Text(dialog.title)), theme::Role::Subtitle, box_);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  title_->setAlignment(Qt::AlignHCenter);
  title_->setVisible(!dialog.title.empty());
  v->addWidget(title_);

  if (dialog.kind == DialogKind::ScrollAlert) {
    scaled_ = new ScaledText(KeepTogether(Text(dialog.info)));
    scaled_->setObjectName(QStringLiteral("dialogInfo"));
    scaled_->setFont(theme::Font(theme::kFontBody));
    scaled_->setAccessibleName(Text(dialog.info));
  } else {
    info_ = theme::MakeLabel(KeepTogether(Text(dialog.info)), theme::Role::Body);
    info_->setObjectName(QStringLiteral("dialogInfo"));
    info_->setTextInteractionFlags(Qt::NoTextInteraction);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // The body always lies in a scrolling area: for a scrolling alert its content height follows
  // the 13.5 rule; for the other boxes it is the text's own height, and the area scrolls only
  // when a long text (a story passage) would not fit on the screen.
  body_ = new QScrollArea(box_);
  body_->setObjectName(dialog.kind == DialogKind::ScrollAlert ? QStringLiteral("dialogScroll")
                                                              : QStringLiteral("dialogBody"));
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_->setWidgetResizable(true);
  MakeFlickable(body_);
  content_ = new QWidget();
  content_->setObjectName(QStringLiteral("dialogInfoContent"));
  auto* cv = new QVBoxLayout(content_);
  cv->setContentsMargins(0, 0, dialog.kind == DialogKind::ScrollAlert ? kScrollBarRoom : 0, 0);
  cv->setSpacing(0);
  if (scaled_) {
    cv->addWidget(scaled_);
  } else {
    cv->addWidget(info_, 0, Qt::AlignTop);
  }
  body_->setWidget(content_);
  body_->setVisible(!dialog.info.empty());
  v->addWidget(body_);

  if (!dialog.rows.empty()) {
    // The comparison: one row per figure, the two sides in their own columns.
    auto* table = new QWidget(box_);
    table->setObjectName(QStringLiteral("dialogCompare"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(theme::kSpaceM);
    grid->setVerticalSpacing(theme::kSpaceXS);
    for (int c = 0; c < 2; ++c) {
      auto* heading = theme::MakeLabel(Text(dialog.columns[std::size_t(c)]), theme::Role::Subtitle, table);
      heading->setObjectName(QStringLiteral("compareHeading%1").arg(c));
      grid->addWidget(heading, 0, c + 1);
    }
    for (std::size_t r = 0; r < dialog.rows.size(); ++r) {
      const auto& row = dialog.rows[r];
      for (int c = 0; c < 3; ++c) {
        auto* cell = theme::MakeLabel(KeepTogether(Text(row[std::size_t(c)])),
                                      c == 0 ? theme::Role::Muted : theme::Role::Body, table);
        cell->setObjectName(QStringLiteral("compareCell%1_%2").arg(r).arg(c));
        grid->addWidget(cell, int(r) + 1, c);
      }
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    v->addWidget(table);
  }

  if (dialog.kind == DialogKind::InputConfirm) {
    input_ = new QLineEdit(box_);
    input_->setObjectName(QStringLiteral("dialogInput"));
    theme::SetRole(input_, theme::Role::Input);
    input_->setPlaceholderText(Text(dialog.placeholder));
    // Typed names may be Chinese: the platform's input method must reach the field.
    input_->setAttribute(Qt::WA_InputMethodEnabled, true);
    input_->setInputMethodHints(Qt::ImhNone);
    connect(input_, &QLineEdit::returnPressed, this, &DialogSheet::PressSure);
    v->addWidget(input_);
  }

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(theme::kSpaceM);
  if (dialog.kind == DialogKind::Confirm || dialog.kind == DialogKind::InputConfirm) {
    // A box that destroys something looks the part: the safe answer is the main button, the
    // destroying one is drawn in red.
    cancel_ = theme::MakeButton(Text(dialog.cancel),
                                destructive_ ? theme::Role::PrimaryButton : theme::Role::SecondaryButton, box_);
    cancel_->setObjectName(QStringLiteral("dialogCancel"));
    sure_ = theme::MakeButton(Text(dialog.sure), destructive_ ? theme::Role::DangerButton : theme::Role::PrimaryButton,
                              box_);
    connect(cancel_, &QPushButton::clicked, this, &DialogSheet::PressCancel);
    buttons->addWidget(cancel_, 1);
  } else {
    sure_ = theme::MakeButton(OkCaption(), theme::Role::PrimaryButton, box_);
  }
  sure_->setObjectName(QStringLiteral("dialogSure"));
  connect(sure_, &QPushButton::clicked, this, &DialogSheet::PressSure);
  buttons->addWidget(sure_, 1);
  v->addSpacing(theme::kSpaceXS);
  v->addLayout(buttons);
  v->addSpacing(theme::kSpaceXS);
}

void DialogSheet::SetTop(bool top) {
  top_ = top;
  update();
  if (top) {
    FocusFirst();
    // A screen built in the same frame (the new game's naming box opens as the screen changes)
    // may take the focus after this; the box takes it back once the event loop has run.
    QPointer<DialogSheet> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->top_) self->FocusFirst();
    });
  }
}

// Presses go through the stack's own press entries, which ignore a dialog that has only just
// appeared.
void DialogSheet::FocusFirst() {
  QWidget* target = input_ ? static_cast<QWidget*>(input_) : destructive_ && cancel_ ? cancel_ : sure_;
  if (!target) return;
  if (QWidget* now = QApplication::focusWidget(); now && box_->isAncestorOf(now) && now != target && top_) {
    return;  // the player has moved on to another button of this box
  }
  target->setFocus(Qt::OtherFocusReason);
}

bool DialogSheet::focusNextPrevChild(bool next) {
  // Tab walks the box's own controls round and round; what lies beneath the box is out of reach.
  if (!top_ || !isVisible()) return QWidget::focusNextPrevChild(next);
  std::vector<QWidget*> chain;
  for (QWidget* w : {static_cast<QWidget*>(input_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(sure_)})
    if (w && w->isVisibleTo(this)) chain.push_back(w);
  if (chain.empty()) return QWidget::focusNextPrevChild(next);
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  std::ptrdiff_t i = at == chain.end() ? -1 : at - chain.begin();
  const auto n = std::ptrdiff_t(chain.size());
  i = at == chain.end() ? (next ? 0 : n - 1) : ((i + (next ? 1 : -1)) % n + n) % n;
  chain[std::size_t(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void DialogSheet::PressSure() {
  SupportManager* sm = SupportManager::instance;
  if (!sm || !top_) return;
  sm->PressSure(id_, input_ ? input_->text().toStdString() : std::string());
}

void DialogSheet::PressCancel() {
  SupportManager* sm = SupportManager::instance;
  if (!sm || !top_) return;
  sm->PressCancel(id_);
}

QString DialogSheet::infoText() const { return scaled_ ? scaled_->text() : info_->text(); }

QScrollArea* DialogSheet::scroll() const { return DialogKind(kind_) == DialogKind::ScrollAlert ? body_ : nullptr; }
QWidget* DialogSheet::infoContent() const { return DialogKind(kind_) == DialogKind::ScrollAlert ? content_ : nullptr; }

void DialogSheet::Fit() {
  const int boxWidth = BoxWidthFor(width());
  const int textWidth = boxWidth - 2 * kBoxPadding;
  const int available = std::max(160, height() - 2 * theme::kSpaceXL);
  int contentHeight = 0;
  int viewport = 0;
  if (DialogKind(kind_) == DialogKind::ScrollAlert) {
    // The rule: the text's preferred height in text units over 13.5.
    const int most = std::max(120, int(height() * kMaxScrollShare));
    contentHeight = ScrollContentHeight(scaled_->PreferredHeight(textWidth - kScrollBarRoom));
    if (contentHeight > most) {
      // The scroll bar that then shows takes its width from the text.
      const int bar = body_->verticalScrollBar()->sizeHint().width();
      contentHeight = ScrollContentHeight(scaled_->PreferredHeight(textWidth - kScrollBarRoom - bar));
    }
    viewport = std::min(contentHeight, most);
  } else if (!info_->text().isEmpty()) {
    contentHeight = info_->heightForWidth(textWidth);
    viewport = contentHeight;
  }
  content_->setFixedHeight(contentHeight);
  body_->setFixedHeight(viewport);
  int boxHeight = box_->layout()->totalHeightForWidth(boxWidth);
  if (boxHeight > available && body_->isVisible()) {
    // Too tall for the screen: the body gives up the difference and scrolls.
    viewport = std::max(60, viewport - (boxHeight - available));
    body_->setFixedHeight(viewport);
    boxHeight = box_->layout()->totalHeightForWidth(boxWidth);
  }
  box_->setGeometry((width() - boxWidth) / 2, std::max(theme::kSpaceS, (height() - boxHeight) / 2), boxWidth,
                    boxHeight);
}

void DialogSheet::keyPressEvent(QKeyEvent* event) {
  // Enter answers the box on top with its main button, as a tap on it would, unless the focus
  // sits on the other one; in a box that destroys something the main button is Cancel. Escape
  // (the back key) cancels, or closes a box that has only one button.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (cancel_ && (cancel_->hasFocus() || (destructive_ && !sure_->hasFocus()))) PressCancel();
      else PressSure();
      return;
    case Qt::Key_Escape:
    case Qt::Key_Back:
      ConsumeBackKey();
      if (event->isAutoRepeat()) return;
      if (cancel_) PressCancel();
      else PressSure();
      return;
    default: break;
  }
  QWidget::keyPressEvent(event);
}

void DialogSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fit();
}

void DialogSheet::paintEvent(QPaintEvent*) {
  if (!top_) return;  // one dim layer, under the top box only
  QPainter p(this);
  p.fillRect(rect(), theme::kBackdrop);
}

DialogLayer::DialogLayer(QWidget* canvas) : QWidget(canvas), canvas_(canvas) {
  setObjectName(QStringLiteral("dialogLayer"));
  setAttribute(Qt::WA_NoSystemBackground);
  canvas->installEventFilter(this);
  setGeometry(canvas->rect());
  hide();
  if (SupportManager::instance) {
    listener_ = SupportManager::instance->AddChangeListener([this] { Sync(); });
    noticeListener_ = SupportManager::instance->AddNoticeListener([this](const std::string& text, float seconds) {
      if (canvas_ && canvas_ == DialogCanvas()) ShowRemind(Text(text), seconds);
    });
  }
  Sync();
}

DialogLayer::~DialogLayer() {
  if (SupportManager::instance && listener_) SupportManager::instance->RemoveChangeListener(listener_);
  if (SupportManager::instance && noticeListener_) SupportManager::instance->RemoveNoticeListener(noticeListener_);
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvas_ && event->type() == QEvent::Resize) {
    setGeometry(canvas_->rect());
    for (auto& [id, sheet] : sheets_)
      if (sheet) sheet->setGeometry(rect());
  }
  if (watched == canvas_ && event->type() == QEvent::ChildAdded && isVisible()) {
    RaiseOverCanvas();  // a panel's window opened later must not cover open dialogs
  }
  return QWidget::eventFilter(watched, event);
}

void DialogLayer::RaiseOverCanvas() { raise(); }

std::vector<DialogSheet*> DialogLayer::Sheets() const {
  std::vector<DialogSheet*> out;
  if (!SupportManager::instance) return out;
  for (const auto& d : SupportManager::instance->Dialogs()) {
    auto it = sheets_.find(d->id);
    if (it != sheets_.end() && it->second) out.push_back(it->second);
  }
  return out;
}

DialogSheet* DialogLayer::TopSheet() const {
  auto sheets = Sheets();
  return sheets.empty() ? nullptr : sheets.back();
}

void DialogLayer::Sync() {
  SupportManager* sm = SupportManager::instance;
  std::map<int, const Dialog*> open;
  if (sm)
    for (const auto& d : sm->Dialogs()) open.emplace(d->id, d.get());

  // Closed dialogs go; a sheet may be the sender of the press that closed it, so delete later.
  QPointer<QWidget> focusBack;
  for (auto it = sheets_.begin(); it != sheets_.end();) {
    if (!open.count(it->first) || !it->second) {
      if (it->second) {
        if (!focusBack) focusBack = it->second->focusBefore();
        // Parked on the canvas first, so hiding the box does not hand the keys to some button
        // beneath it; Tab goes on from the top of the screen.
        if (QWidget* f = QApplication::focusWidget(); f && it->second->isAncestorOf(f) && canvas_)
          canvas_->setFocus(Qt::OtherFocusReason);
        it->second->hide();
        it->second->deleteLater();
      }
      it = sheets_.erase(it);
    } else {
      ++it;
    }
  }
  if (!sm || sm->Dialogs().empty()) {
    hide();
    // The keys go back to where they were before the boxes opened, not to whatever Qt finds next.
    if (focusBack && focusBack->isVisible() && focusBack->isEnabled()) focusBack->setFocus(Qt::OtherFocusReason);
    return;
  }
  setGeometry(canvas_ ? canvas_->rect() : geometry());
  show();
  RaiseOverCanvas();
  const auto& stack = sm->Dialogs();
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const Dialog& d = *stack[i];
    QPointer<DialogSheet>& sheet = sheets_[d.id];
    if (!sheet) {
      sheet = new DialogSheet(d, this);
      sheet->setGeometry(rect());
      sheet->show();
    }
    sheet->raise();  // opening order is stacking order: the last opened lies on top
    sheet->SetTop(i + 1 == stack.size());
  }
}

}  // namespace qf::ui
