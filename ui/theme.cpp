// The game's palette, fonts and stylesheet, and the helpers that build themed widgets.
#include "ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QSvgRenderer>

#include <algorithm>

namespace qf::theme {

namespace {
// Supplies the look of the program: fonts by language, palette, style sheet, and helpers that make
// themed widgets and pictures. Apply puts font, palette and sheet on the application; the helpers
// then tag widgets with a "role" property that the sheet's selectors match. g_language is the
// shared state: Font and FontFamily read it, UseLanguage changes it. Font lookups register the
// font files on first use and keep the answer for the life of the process, so the application
// object must exist before the first one.
constexpr const char* kFamily = "Noto Sans CJK SC";
// The Latin companion of the CJK face (Debian's fonts-noto-core): same letter widths, but quotes,
// apostrophes, dots, × and ÷ at Latin width, where the CJK face draws them a full em wide.
constexpr const char* kLatinFamily = "Noto Sans";
// The starting value lets Font work before UseLanguage is called. Only 1 is treated specially; any
// other number gets the CJK face alone.
int g_language = 2;
// Debian's fonts-noto-cjk; used only when fontconfig does not list the family already.
constexpr const char* kSystemFontFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
};
}  // namespace

// front() is valid because both lists that FontFamiliesFor can return hold at least one family.
QString FontFamilyFor(int language) { return FontFamiliesFor(language).front(); }

// The order of the list matters: Qt takes a character from the first family that has it and falls
// back to the next.
QStringList FontFamiliesFor(int language) {
  // Asked once and kept, so a Latin face installed while the program runs is not noticed until the
  // next start.
  static const bool latin = [] {
    RegisterFonts();
    return QFontDatabase::families().contains(QString::fromLatin1(kLatinFamily));
  }();
  // English: Latin glyphs from the Latin face, Chinese names and marks from the CJK one.
  if (language == 1 && latin) return {QString::fromLatin1(kLatinFamily), QString::fromLatin1(kFamily)};
  return {QString::fromLatin1(kFamily)};
}

QString FontFamily() { return FontFamilyFor(g_language); }

// A repeated language returns early and spares the widgets a font change. Fonts handed out by Font
// earlier are copies and keep their old families.
void UseLanguage(int language) {
  if (language == g_language) return;
  g_language = language;
  // The cast gives null when there is no QApplication yet. The language is stored all the same,
  // and Apply picks it up later through Font.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setFont(Font(kFontBody));
}

// Tells whether the CJK family can be used. The answer is worked out on the first call and kept,
// so a failure is not retried.
bool RegisterFonts() {
  static const bool known = [] {
    const QString family = QString::fromLatin1(kFamily);
    if (QFontDatabase::families().contains(family)) return true;
    bool added = false;
    // Both files are tried. The call stands to the left of "|| added" on purpose: the other way
    // round, a loaded Regular file would short-circuit the test and Bold would not be loaded.
    for (const char* path : kSystemFontFiles)
      if (QFile::exists(QString::fromLatin1(path)))
        added = QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0 || added;
    // A loaded file is not enough: the family must also be listed under the name that Font asks
    // for.
    return added && QFontDatabase::families().contains(family);
  }();
  return known;
}

// Sizes are in logical pixels, not points, so text keeps its proportion to paddings and row
// heights given in the same unit. Qt rejects a size of 0 or less.
QFont Font(int pixelSize, QFont::Weight weight) {
  QFont f;
  f.setFamilies(FontFamiliesFor(g_language));
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// An opaque colour becomes #rrggbb, so (255, 236, 214) gives #ffecd6. With alpha 128 it gives
// rgba(255,236,214,128): the fourth number is on the scale of 0 to 255, not a fraction.
QString Css(const QColor& c) {
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// These words must match the role selectors in StyleSheet letter for letter; a new role needs a
// case here and a rule there.
const char* RoleName(Role role) {
  // There is no default case, so a compiler can warn about an enumerator left out; the return
  // after the switch covers values outside the enum.
  switch (role) {
    case Role::None: return "";
    case Role::PrimaryButton: return "primary";
    case Role::AccentButton: return "accent";
    case Role::SecondaryButton: return "secondary";
    case Role::DangerButton: return "danger";
    case Role::FlatButton: return "flat";
    case Role::TabButton: return "tab";
    case Role::Card: return "card";
    case Role::Dialog: return "dialog";
    case Role::Header: return "header";
    case Role::NavBar: return "navbar";
    case Role::Title: return "title";
    case Role::Subtitle: return "subtitle";
    case Role::Body: return "body";
    case Role::Muted: return "muted";
    case Role::Money: return "money";
    case Role::OnPrimary: return "onprimary";
    case Role::Input: return "input";
  }
  return "";
}

void SetRole(QWidget* widget, Role role) {
  if (!widget) return;
  // The property is set before the polishing below, which matches the selectors against it.
  widget->setProperty("role", QString::fromLatin1(RoleName(role)));
  // A property selector is matched when the style is applied: a widget already polished is
  // polished again so the change shows at once; a new one is polished when first shown anyway.
  if (widget->testAttribute(Qt::WA_WState_Polished)) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
  }
}

// The text is a template whose %NAME% marks are swapped for theme values at the end. A mark
// without an entry in vars would reach Qt unreplaced and spoil its rule.
QString StyleSheet() {
  // Sizes are logical pixels; Qt's high-DPI scaling turns them into device pixels. The family, the
  // body size and the text colour come from the application font and palette (Apply), not from
  // rules every widget would have to match.
  QString css = QStringLiteral(R"(
QWidget#screenRoot { background: %BG%; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 6px; margin: 2px; }
QScrollBar::handle:vertical { background: %DIVIDER%; border-radius: 3px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QPushButton {
  min-height: %TOUCH%px; padding: 0 %SL%px; border-radius: %RS%px; border: none;
  font-size: %LARGE%px; font-weight: 600;
  background: %SURFACEALT%; color: %PRIMARY%;
}
QPushButton:disabled { color: %MUTED%; background: %SURFACEALT%; }
QPushButton:focus { border: 2px solid %TEXT%; outline: none; }
QPushButton[role="primary"] { background: %PRIMARY%; color: %ONPRIMARY%; }
QPushButton[role="primary"]:pressed { background: %PRIMARYDARK%; }
QPushButton[role="primary"]:disabled { background: %PRIMARYLIGHT%; color: %ONPRIMARY%; }
QPushButton[role="accent"] { background: %ACCENT%; color: %ONPRIMARY%; }
QPushButton[role="accent"]:pressed { background: %ACCENTDARK%; }
QPushButton[role="accent"]:disabled { background: %SURFACEALT%; color: %ACCENTDARK%; }
QPushButton[role="secondary"] { background: %PRIMARYLIGHT%; color: %PRIMARYDARK%; }
QPushButton[role="secondary"]:pressed { background: %DIVIDER%; }
QPushButton[role="danger"] { background: %SURFACEALT%; color: %DANGER%; }
QPushButton[role="danger"]:pressed { background: %DIVIDER%; }
QPushButton[role="flat"] { background: transparent; color: %PRIMARY%; font-weight: 500; }
QPushButton[role="flat"]:pressed { color: %PRIMARYDARK%; }
QPushButton[role="tab"], QToolButton[role="tab"] {
  background: transparent; color: %MUTED%; border: none; border-radius: %RS%px; padding: 4px 2px;
  font-size: %SMALL%px; font-weight: 500;
}
QPushButton[role="tab"]:checked, QToolButton[role="tab"]:checked { color: %PRIMARY%; font-weight: 700; background: %PRIMARYLIGHT%; }

QFrame[role="card"] { background: %SURFACE%; border: 1px solid %DIVIDER%; border-radius: %RM%px; }
QFrame[role="dialog"] { background: %SURFACE%; border: none; border-radius: %RL%px; }
QFrame[role="header"] {
  background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %PRIMARY%, stop:1 %PRIMARYDARK%);
  border: none;
}
QFrame[role="navbar"] { background: %SURFACE%; border: none; border-top: 1px solid %DIVIDER%; }

QLabel { background: transparent; border: none; }
QLabel[role="title"] { font-size: %TITLE%px; font-weight: 700; }
QLabel[role="subtitle"] { font-size: %LARGE%px; font-weight: 700; }
QLabel[role="body"] { font-size: %BODY%px; }
QLabel[role="muted"] { font-size: %SMALL%px; color: %MUTED%; }
QLabel[role="money"] { font-size: %LARGE%px; font-weight: 700; color: %ACCENT%; }
QLabel[role="onprimary"] { color: %ONPRIMARY%; }

QLineEdit, QSpinBox, QLineEdit[role="input"] {
  min-height: %TOUCH%px; padding: 0 %SM%px; border-radius: %RS%px;
  border: 1px solid %DIVIDER%; background: %SURFACEALT%; font-size: %LARGE%px;
  selection-background-color: %PRIMARY%; selection-color: %ONPRIMARY%;
}
QLineEdit:focus, QSpinBox:focus { border: 2px solid %PRIMARY%; background: %SURFACE%; }

QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: %DIVIDER%; }
QSlider::sub-page:horizontal { border-radius: 3px; background: %PRIMARY%; }
QSlider::handle:horizontal {
  width: 22px; height: 22px; margin: -8px 0; border-radius: 11px; background: %SURFACE%;
  border: 2px solid %PRIMARY%;
}
QCheckBox { spacing: %SS%px; min-height: %TOUCH%px; }
QCheckBox::indicator { width: 22px; height: 22px; border-radius: 6px; border: 2px solid %PRIMARY%; background: %SURFACE%; }
QCheckBox::indicator:checked { background: %PRIMARY%; }
QToolTip { background: %TEXT%; color: %ONPRIMARY%; border: none; padding: 4px 8px; }
)");
  // The closing percent sign keeps names apart: %PRIMARY% does not match inside %PRIMARYDARK%, so
  // the order of entries is free. The values are colours and plain numbers without percent signs,
  // so one replacement cannot create a mark for another.
  const std::pair<const char*, QString> vars[] = {
      {"%TEXT%", Css(kText)},
      {"%MUTED%", Css(kTextMuted)},
      {"%BG%", Css(kBackground)},
      {"%SURFACE%", Css(kSurface)},
      {"%SURFACEALT%", Css(kSurfaceAlt)},
      {"%PRIMARYDARK%", Css(kPrimaryDark)},
      {"%PRIMARYLIGHT%", Css(kPrimaryLight)},
      {"%PRIMARY%", Css(kPrimary)},
      {"%ACCENTDARK%", Css(kAccentDark)},
      {"%ACCENT%", Css(kAccent)},
      {"%ONPRIMARY%", Css(kTextOnPrimary)},
      {"%DIVIDER%", Css(kDivider)},
      {"%DANGER%", Css(kDanger)},
      {"%TOUCH%", QString::number(kTouch)},
      {"%SS%", QString::number(kSpaceS)},
      {"%SM%", QString::number(kSpaceM)},
      {"%SL%", QString::number(kSpaceL)},
      {"%RS%", QString::number(kRadiusS)},
      {"%RM%", QString::number(kRadiusM)},
      {"%RL%", QString::number(kRadiusL)},
      {"%SMALL%", QString::number(kFontSmall)},
      {"%BODY%", QString::number(kFontBody)},
      {"%LARGE%", QString::number(kFontLarge)},
      {"%TITLE%", QString::number(kFontTitle)},
  };
  for (const auto& [name, value] : vars) css.replace(QString::fromLatin1(name), value);
  return css;
}

// Needs a constructed QApplication. The sheet names no font family, so a later UseLanguage only
// has to change the application font and the sheet can stay.
void Apply(QApplication& app) {
  RegisterFonts();
  app.setFont(Font(kFontBody));
  // Starting from the current palette keeps the roles not set here. setColor without a group also
  // covers the disabled state, so greyed text has to come from the style sheet's :disabled rules.
  QPalette p = app.palette();
  p.setColor(QPalette::Window, kBackground);
  p.setColor(QPalette::WindowText, kText);
  p.setColor(QPalette::Base, kSurface);
  p.setColor(QPalette::AlternateBase, kSurfaceAlt);
  p.setColor(QPalette::Text, kText);
  p.setColor(QPalette::PlaceholderText, kTextMuted);
  p.setColor(QPalette::Button, kSurfaceAlt);
  p.setColor(QPalette::ButtonText, kPrimary);
  p.setColor(QPalette::Highlight, kPrimary);
  p.setColor(QPalette::HighlightedText, kTextOnPrimary);
  p.setColor(QPalette::ToolTipBase, kText);
  p.setColor(QPalette::ToolTipText, kTextOnPrimary);
  app.setPalette(p);
  app.setStyleSheet(StyleSheet());
}

// The parent owns the label; with a null parent the caller does.
QLabel* MakeLabel(const QString& text, Role role, QWidget* parent, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);  // game texts are never markup
  SetRole(label, role);
  return label;
}

QPushButton* MakeButton(const QString& text, Role role, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(kTouch);
  // Reached with Tab, not taken by a tap: the focus ring then shows only for the keyboard.
  button->setFocusPolicy(Qt::TabFocus);
  SetRole(button, role);
  return button;
}

// width is meant for the whole button, so the padding on both sides is taken off: if kSpaceL were
// 16, asking for 96 would set 64. A width smaller than the padding becomes 0. The call replaces
// any style sheet set on the button itself before.
void SetButtonMinWidth(QPushButton* button, int width) {
  // The style sheet's minimum is for the contents, inside the padding of the QPushButton rule.
  button->setStyleSheet(QStringLiteral("min-width: %1px;").arg(std::max(0, width - 2 * kSpaceL)));
}

// The frame comes without a layout; the caller adds one for the contents.
QFrame* MakeCard(QWidget* parent) {
  auto* card = new QFrame(parent);
  SetRole(card, Role::Card);
  return card;
}

// Renders the picture at device resolution: 56 x 56 at a ratio of 2 gives 112 x 112 pixels that
// still measure 56 x 56 in a layout. A ratio of 0 or less counts as 1.
QPixmap SvgPixmap(const QString& resource, const QSize& logicalSize, qreal devicePixelRatio) {
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  QPixmap pm(logicalSize * dpr);
  // A new pixmap has undefined contents. Clearing it also settles the failure case: an unreadable
  // resource gives a transparent picture of the requested size.
  pm.fill(Qt::transparent);
  QSvgRenderer renderer(resource);
  if (renderer.isValid()) {
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  // Set only after painting, so that the painter works in the pixmap's raw pixels and the drawing
  // fills it.
  pm.setDevicePixelRatio(dpr);
  return pm;
}

// Leaves the drawing to Qt's icon engine, which picks the size when the icon is shown.
QIcon SvgIcon(const QString& resource) { return QIcon(resource); }

// Draws the picture now for one size and ratio; a sharper screen later needs a new icon.
QIcon SvgIcon(const QString& resource, const QSize& logicalSize, qreal devicePixelRatio) {
  return QIcon(SvgPixmap(resource, logicalSize, devicePixelRatio));
}

}  // namespace qf::theme
