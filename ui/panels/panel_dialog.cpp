// The panels' own dialogs and the layer they are placed on.
#include "ui/panels/panel_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QTimer>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/data_manager.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::panels {

namespace {
// Lays a dimmed overlay over a chosen layer, with one centred card that subclasses fill. Building
// a dialog also shows it: the constructor notes the focused widget, copies the layer's size and
// watches the layer for resizes. A subclass then adds controls to the body, may call HoldClock and
// FocusOnOpen, and ends through Close, which acts once. While the dialog has the focus, Enter,
// Escape and Tab are handled here. The layer set from outside is kept in a QPointer, so once it is
// deleted it reads null and DialogLayerFor falls back to the next choice.
QPointer<QWidget>& Layer() {
  static QPointer<QWidget> layer;
  return layer;
}
}  // namespace

void SetDialogLayer(QWidget* layer) { Layer() = layer; }

QWidget* DialogLayerFor(QWidget* opener) {
  if (QWidget* layer = Layer()) return layer;
  if (QWidget* canvas = ui::DialogCanvas()) return canvas;
  return opener ? opener->window() : nullptr;
}

PanelDialog::PanelDialog(QWidget* layer) : QWidget(layer) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  focusBefore_ = QApplication::focusWidget();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(theme::kSpaceL, theme::kSpaceL, theme::kSpaceL, theme::kSpaceL);
  outer->addStretch(1);
  card_ = new QFrame(this);
  theme::SetRole(card_, theme::Role::Dialog);
  body_ = new QVBoxLayout(card_);
  body_->setContentsMargins(theme::kSpaceL, theme::kSpaceL, theme::kSpaceL, theme::kSpaceL);
  body_->setSpacing(theme::kSpaceS);
  outer->addWidget(card_, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  if (layer) {
    // Qt does not resize a child with its parent unless a layout does, so the size is copied here
    // and eventFilter follows later changes.
    setGeometry(layer->rect());
    layer->installEventFilter(this);
  }
  if (layer && layer == ui::DialogCanvas()) {
    ui::ShowOnCanvas(this);  // above the screen, below the core's dialogs
  } else {
    raise();
    show();
  }
}

void PanelDialog::HoldClock() {
  if (DataManager::instance) hold_ = DataManager::instance->HoldClock();
}

bool PanelDialog::Close() {
  if (closed_) return false;
  closed_ = true;
  hold_.Release();
  // Asked before hide(), which takes the focus away from hidden widgets. If the focus was already
  // elsewhere, it stays there.
  const bool hadKeys = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
  hide();
  // Deletion waits for the event loop: Close may run inside a click of the dialog's own button,
  // and callers still read members afterwards.
  deleteLater();
  if (hadKeys && focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled())
    focusBefore_->setFocus(Qt::OtherFocusReason);
  return true;
}

void PanelDialog::FocusOnOpen(QWidget* first) {
  if (!first) return;
  first->setFocus(Qt::OtherFocusReason);
  QPointer<QWidget> target(first);
  QPointer<PanelDialog> self(this);
  QTimer::singleShot(0, this, [self, target] {
    if (!self || !target || self->closed()) return;
    QWidget* now = QApplication::focusWidget();
    // Focus that has moved to another control of the dialog is left alone.
    if (!now || !self->isAncestorOf(now)) target->setFocus(Qt::OtherFocusReason);
  });
}

void PanelDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
      if (focused && isAncestorOf(focused)) focused->click();
      else OnEnter();
      return;
    }
    case Qt::Key_Escape:
    case Qt::Key_Back:
      ui::ConsumeBackKey();
      // A held key repeats; only its first press cancels.
      if (!event->isAutoRepeat()) OnEscape();
      return;
    default: break;
  }
  QWidget::keyPressEvent(event);
}

bool PanelDialog::focusNextPrevChild(bool next) {
  // Tab walks the card's own controls round and round; the screen beneath is out of reach.
  std::vector<QWidget*> chain;
  // The focus chain is a ring through the whole window, so the walk ends on returning to the card.
  for (QWidget* w = card_->nextInFocusChain(); w && w != card_; w = w->nextInFocusChain()) {
    if (card_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
      chain.push_back(w);
    if (chain.size() > 256) break;
  }
  if (chain.empty()) return QWidget::focusNextPrevChild(next);
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  const auto n = std::ptrdiff_t(chain.size());
  // C++ keeps the sign in %, hence the added n. With three controls, Shift+Tab on the first gives
  // -1, then 2; Tab on the last gives 3 % 3 = 0.
  std::ptrdiff_t i = at == chain.end() ? (next ? 0 : n - 1) : (((at - chain.begin()) + (next ? 1 : -1)) % n + n) % n;
  chain[std::size_t(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void PanelDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kBackdrop);
}

void PanelDialog::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  card_->setFixedWidth(std::min(420, std::max(200, width() - 2 * theme::kSpaceL)));
}

bool PanelDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace qf::panels
