// The panels' own dialogs and the layer they are placed on.
#include "ui/panels/panel_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::panels {

namespace {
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

bool PanelDialog::Close() {
  if (closed_) return false;
  closed_ = true;
  hide();
  deleteLater();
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
