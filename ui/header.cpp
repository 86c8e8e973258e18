// The top bar: company name and money, redrawn on "money", "company" and every day.
#include "ui/header.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "ui/elided_label.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::ui {

Header::Header(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("header"));
  theme::SetRole(this, theme::Role::Header);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(theme::kSpaceL, theme::kSpaceM, theme::kSpaceM, theme::kSpaceM);
  row->setSpacing(theme::kSpaceS);

  auto* mark = new QLabel(this);
  mark->setFixedSize(34, 34);
  mark->setPixmap(theme::SvgPixmap(QStringLiteral(":/images/app-icon.svg"), QSize(34, 34), devicePixelRatioF()));
  row->addWidget(mark);

  companyText_ = new ElidedLabel(this);
  theme::SetRole(companyText_, theme::Role::OnPrimary);
  companyText_->setObjectName(QStringLiteral("companyText"));
  companyText_->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(theme::kFontLarge + 1));
  row->addWidget(companyText_, 1);

  auto* pill = new QFrame(this);
  pill->setObjectName(QStringLiteral("moneyPill"));
  pill->setStyleSheet(QStringLiteral("QFrame#moneyPill { background: %1; border-radius: 16px; }")
                          .arg(theme::Css(theme::kSurface)));
  pill->setMinimumHeight(32);  // the radius is half of it in either language's line height
  auto* pr = new QHBoxLayout(pill);
  pr->setContentsMargins(8, 4, 12, 4);
  pr->setSpacing(6);
  auto* coin = new QLabel(pill);
  coin->setFixedSize(20, 20);
  coin->setPixmap(theme::SvgPixmap(QStringLiteral(":/images/coin.svg"), QSize(20, 20), devicePixelRatioF()));
  pr->addWidget(coin);
  moneyText_ = theme::MakeLabel(QString(), theme::Role::Money, pill, false);
  moneyText_->setObjectName(QStringLiteral("moneyText"));
  moneyText_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::Css(theme::kAccentDark)));
  pr->addWidget(moneyText_);
  row->addWidget(pill, 0, Qt::AlignVCenter);
  setMinimumHeight(60);
}

void Header::Start() {
  SetDialogCanvas(parentWidget());  // the main screen's root: dialogs lie above every panel
  DataManager* dm = DataManager::instance;
  if (!dm) return;
  save_ = dm->save.get();
  i18_ = dm->i18;
  DrawMoney();
  DrawCompany();
  dm->RegisterRefreshEvent("Header", [this](const std::string& key) { RefreshNow(key); }, life_);
  dm->RegisterDayEvent("Header", [this] { RefreshDay(); }, life_);

  if (!save_ || !i18_ || !SupportManager::instance) return;
  SupportManager& sm = *SupportManager::instance;
  if (save_->getTip("companySkillTip", true)) {
    sm.SetAlert(i18_->GetText("companySkillTitle"), i18_->GetText("companySkillTip"));
  }
  if (save_->getTip("employeeTip", false)) return;  // the employee hint comes first
  if (save_->getTip("systemTip", true)) sm.SetAlert(i18_->GetText("systemTitle"), i18_->GetText("systemTip"));
}

void Header::DrawMoney() {
  if (!save_ || !save_->company || !i18_) return;
  moneyText_->setText(QString::fromStdString(Format(i18_->GetText("Main.MoneyText"), save_->company->money)));
}

void Header::DrawCompany() {
  if (!save_ || !save_->company) return;
  // Long names are shortened with an ellipsis rather than pushing the money off the bar.
  companyText_->SetFullText(QString::fromStdString(save_->company->name));
}

void Header::RefreshNow(const std::string& key) {
  if (key == "money") {
    DrawMoney();
  } else if (key == "company") {
    DrawCompany();
  }
}

void Header::RefreshDay() { DrawMoney(); }

}  // namespace qf::ui
