// Filling static labels from the text tables in the game font.
#include "ui/text_prefab.h"

#include <QAbstractButton>
#include <QLabel>

#include "core/data_manager.h"
#include "ui/theme.h"

namespace qf::ui {

// Gives a widget the font families of the configured language, then fills in its text from the
// table. The font is set first, so an empty key or absent table still leaves it applied; widgets
// other than labels and buttons get no text.
void ApplyTextPrefab(QWidget* label, const std::string& localKey) {
  DataManager* dm = DataManager::instance;
  if (!label || !dm || (dm->config.language != 1 && dm->config.language != 2)) return;
  QFont font = label->font();
  font.setFamilies(theme::FontFamiliesFor(dm->config.language));
  label->setFont(font);
  if (localKey.empty() || !dm->i18) return;
  const QString text = QString::fromStdString(dm->i18->GetText(localKey));
  if (auto* l = qobject_cast<QLabel*>(label)) {
    l->setText(text);
  } else if (auto* b = qobject_cast<QAbstractButton*>(label)) {
    b->setText(text);
  }
}

}  // namespace qf::ui
