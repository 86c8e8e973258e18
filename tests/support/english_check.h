// Checks that what a window shows and tells a screen reader, and the open dialogs, hold no Chinese
// writing: for the walks through English play.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QWidget>
#include <QtCharts/QAbstractAxis>
#include <string>
#include <vector>

#include "core/support_manager.h"
#include "ui/elided_label.h"
#include "ui/panels/employee_prefab.h"
#include "ui/panels/panel_widgets.h"

namespace qf::testing {

inline bool HasChinese(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0xFF00 && u <= 0xFFEF))
      return true;
  }
  return false;
}

// Every text the visible widgets of `window` show or give a screen reader, and every text of the
// open dialogs of `sm`. `allowed` may appear (the language chooser names Chinese in Chinese).
inline void ExpectNoChinese(QWidget* window, const SupportManager* sm, const std::string& where,
                            const QString& allowed = QString()) {
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    QStringList texts{w->windowTitle(),
                      w->toolTip(),
                      w->accessibleName(),
                      w->accessibleDescription(),
                      w->property("text").toString(),
                      w->property("placeholderText").toString()};
    if (auto* e = qobject_cast<ui::ElidedLabel*>(w)) texts << e->fullText();
    if (auto* o = qobject_cast<panels::OutlinedLabel*>(w)) texts << o->text();
    if (auto* row = qobject_cast<EmployeePrefab*>(w))
      texts << row->Describe() << row->button1Text() << row->button2Text();
    if (auto* view = qobject_cast<QChartView*>(w); view && view->chart()) {
      texts << view->chart()->title();
      for (QAbstractAxis* axis : view->chart()->axes()) texts << axis->titleText();
    }
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
      texts << a->text(QAccessible::Name) << a->text(QAccessible::Description) << a->text(QAccessible::Value);
    for (const QString& t : texts) {
      if (!allowed.isEmpty() && t == allowed) continue;
      EXPECT_FALSE(HasChinese(t)) << where << ": " << w->metaObject()->className() << " '"
                                  << w->objectName().toStdString() << "' shows \"" << t.toStdString() << "\"";
    }
  }
  if (!sm) return;
  for (const auto& d : sm->Dialogs()) {
    std::vector<std::string> texts{d->title, d->info, d->placeholder, d->cancel, d->sure, d->columns[0], d->columns[1]};
    for (const auto& row : d->rows) texts.insert(texts.end(), row.begin(), row.end());
    for (const std::string& t : texts)
      EXPECT_FALSE(HasChinese(QString::fromStdString(t)))
          << where << ": the box \"" << d->title << "\" shows \"" << t << "\"";
  }
}

}  // namespace qf::testing
