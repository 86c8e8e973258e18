// Drawing the dialog stack: one sheet per open dialog, stacked in opening order, top one interactive.
#include "ui/dialog_layer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "ui/scroll_rule.h"
#include "ui/theme.h"

namespace qf::ui {

namespace {
constexpr int kMaxBoxWidth = 440;
constexpr int kBoxPadding = theme::kSpaceXL - 4;
constexpr int kScrollBarRoom = 10;      // the thin scroll bar and its margin beside the text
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
    : QWidget(parent), id_(dialog.id), kind_(int(dialog.kind)) {
  setObjectName(QStringLiteral("dialogSheet"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL, theme::kSpaceXL);
  outer->addStretch(1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  box_ = new QFrame(this);
  box_->setObjectName(QStringLiteral("dialogBox"));
  theme::SetRole(box_, theme::Role::Dialog);
  box_->setMaximumWidth(kMaxBoxWidth);
  box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  row->addWidget(box_, 100);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);

  auto* v = new QVBoxLayout(box_);
  v->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding - 4);
  v->setSpacing(theme::kSpaceM);

  title_ = theme::MakeLabel(Text(dialog.title), theme::Role::Subtitle, box_);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  title_->setAlignment(Qt::AlignHCenter);
  title_->setVisible(!dialog.title.empty());
  v->addWidget(title_);

  info_ = theme::MakeLabel(Text(dialog.info), theme::Role::Body);
  info_->setObjectName(QStringLiteral("dialogInfo"));
  info_->setTextInteractionFlags(Qt::NoTextInteraction);
  if (dialog.kind == DialogKind::ScrollAlert) {
    scroll_ = new QScrollArea(box_);
    scroll_->setObjectName(QStringLiteral("dialogScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("dialogInfoContent"));
    auto* cv = new QVBoxLayout(content_);
    cv->setContentsMargins(0, 0, kScrollBarRoom, 0);
    cv->setSpacing(0);
    cv->addWidget(info_, 0, Qt::AlignTop);
    scroll_->setWidget(content_);
    v->addWidget(scroll_);
  } else {
    info_->setParent(box_);
    info_->setVisible(!dialog.info.empty());
    v->addWidget(info_);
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
    cancel_ = theme::MakeButton(Text(dialog.cancel), theme::Role::SecondaryButton, box_);
    cancel_->setObjectName(QStringLiteral("dialogCancel"));
    sure_ = theme::MakeButton(Text(dialog.sure), theme::Role::PrimaryButton, box_);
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
  box_->setEnabled(top);  // lower dialogs are answered later, from the top down
  update();
  if (top) {
    if (input_) {
      input_->setFocus(Qt::OtherFocusReason);
    } else if (sure_) {
      sure_->setFocus(Qt::OtherFocusReason);
    }
  }
}

void DialogSheet::PressSure() {
  SupportManager* sm = SupportManager::instance;
  if (!sm || !top_) return;
  switch (DialogKind(kind_)) {
    case DialogKind::Alert:
    case DialogKind::ScrollAlert: sm->CloseAlert(id_); break;
    case DialogKind::Confirm: sm->SureConfirm(id_); break;
    case DialogKind::InputConfirm: sm->SureInput(id_, input_->text().toStdString()); break;
  }
}

void DialogSheet::PressCancel() {
  SupportManager* sm = SupportManager::instance;
  if (!sm || !top_) return;
  if (DialogKind(kind_) == DialogKind::Confirm) sm->CancelConfirm(id_);
  if (DialogKind(kind_) == DialogKind::InputConfirm) sm->CancelInput(id_);
}

void DialogSheet::FitScrollArea() {
  if (!scroll_) return;
  const int textWidth = BoxWidthFor(width()) - 2 * kBoxPadding - kScrollBarRoom;
  const int contentHeight = ScrollContentHeight(PreferredTextHeight(info_->text(), info_->font(), textWidth));
  content_->setFixedHeight(contentHeight);
  const int viewport = std::min(contentHeight, std::max(120, int(height() * kMaxScrollShare)));
  scroll_->setFixedHeight(viewport);
}

void DialogSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitScrollArea();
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
  }
  Sync();
}

DialogLayer::~DialogLayer() {
  if (SupportManager::instance && listener_) SupportManager::instance->RemoveChangeListener(listener_);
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
  for (auto it = sheets_.begin(); it != sheets_.end();) {
    if (!open.count(it->first) || !it->second) {
      if (it->second) {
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
