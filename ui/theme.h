// The game's one look: palette, spacing, radii, fonts, the application stylesheet and small widget helpers.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace qf::theme {

// Palette. The greens match the pictures in assets/images (#10705F) and the application icon.
inline const QColor kPrimary{0x10, 0x70, 0x5F};       ///< buttons, selected tab, header band
inline const QColor kPrimaryDark{0x0B, 0x4F, 0x46};   ///< pressed buttons, header gradient end
inline const QColor kPrimaryLight{0xD9, 0xEE, 0xE7};  ///< tinted backgrounds, selected rows
inline const QColor kAccent{0xF5, 0x90, 0x2F};        ///< warm orange: money, highlights, call to action
inline const QColor kAccentDark{0xD5, 0x74, 0x17};
inline const QColor kBackground{0xFA, 0xF6, 0xEE};  ///< off-white page
inline const QColor kSurface{0xFF, 0xFF, 0xFF};     ///< cards and dialogs
inline const QColor kSurfaceAlt{0xF2, 0xEE, 0xE4};  ///< inputs, secondary buttons, zebra rows
inline const QColor kText{0x1D, 0x2B, 0x27};
inline const QColor kTextMuted{0x5E, 0x6E, 0x69};
inline const QColor kTextOnPrimary{0xFF, 0xFF, 0xFF};
inline const QColor kDivider{0xE3, 0xDD, 0xD0};
inline const QColor kDanger{0xC4, 0x45, 0x36};          ///< losses, dismissals, refusals
inline const QColor kSuccess{0x2E, 0x8B, 0x57};         ///< gains
inline const QColor kBackdrop{0x0E, 0x1A, 0x17, 0x8C};  ///< dims the screen under a dialog

// Spacing in logical pixels (Qt scales them with the screen's DPI).
inline constexpr int kSpaceXS = 4;
inline constexpr int kSpaceS = 8;
inline constexpr int kSpaceM = 12;
inline constexpr int kSpaceL = 16;
inline constexpr int kSpaceXL = 24;

// Corner radii.
inline constexpr int kRadiusS = 8;
inline constexpr int kRadiusM = 12;
inline constexpr int kRadiusL = 18;

// Smallest height (and width) of anything the player taps: a fingertip's 48 logical pixels, with
// at least kTouchGap between two neighbours.
inline constexpr int kTouch = 48;
inline constexpr int kTouchGap = 8;

// Font pixel sizes.
inline constexpr int kFontSmall = 12;
inline constexpr int kFontBody = 14;
inline constexpr int kFontLarge = 16;
inline constexpr int kFontTitle = 19;
inline constexpr int kFontHero = 30;

// The default window: a phone held upright (9:16).
inline constexpr int kWindowWidth = 405;
inline constexpr int kWindowHeight = 720;

// The family every text uses; the game font "Fonts/SYRH" maps to it.
QString FontFamily();
// The families for a language, first choice first: English (1) draws Latin text, quotes, dots and
// signs in the Latin face and falls back to the CJK face for Chinese names; Chinese keeps the CJK
// face, whose marks are full width as Chinese text wants them.
QStringList FontFamiliesFor(int language);
QString FontFamilyFor(int language);
// Makes `language` the one Font() and FontFamily() serve, and the application font follow it.
void UseLanguage(int language);
// Makes sure the CJK family is known to Qt (adds the system file if fontconfig did not list it).
// Returns false when neither is available; texts then fall back to Qt's default font.
bool RegisterFonts();
QFont Font(int pixelSize = kFontBody, QFont::Weight weight = QFont::Normal);

// Installs the palette, the application font and the stylesheet. Call once after QApplication exists.
void Apply(QApplication& app);
QString StyleSheet();

// Named roles that the stylesheet draws; set them with SetRole (a dynamic property "role").
enum class Role {
  None,
  PrimaryButton,    ///< filled green, white text
  AccentButton,     ///< filled orange, for the one main action of a screen
  SecondaryButton,  ///< light fill, green text
  DangerButton,     ///< light fill, red text
  FlatButton,       ///< text only (links, small actions)
  TabButton,        ///< bottom navigation entry (checkable)
  Card,             ///< rounded white frame with a hairline border
  Dialog,           ///< a dialog box's frame
  Header,           ///< the green band at the top of the main screen
  NavBar,           ///< the bottom navigation band
  Title,            ///< large bold label
  Subtitle,         ///< medium bold label
  Body,             ///< normal label
  Muted,            ///< small grey label
  Money,            ///< orange figure
  OnPrimary,        ///< label on a green band
  Input,            ///< line edits and spin boxes
};
void SetRole(QWidget* widget, Role role);
const char* RoleName(Role role);

// Helpers that build themed widgets. Labels are word-wrapped unless `wrap` is false.
QLabel* MakeLabel(const QString& text, Role role = Role::Body, QWidget* parent = nullptr, bool wrap = true);
QPushButton* MakeButton(const QString& text, Role role = Role::PrimaryButton, QWidget* parent = nullptr);
// Makes a button at least `width` wide, and wider whenever its text needs it. (setMinimumWidth
// would also let a layout squeeze a longer text below its own width and cut it off.)
void SetButtonMinWidth(QPushButton* button, int width);
QFrame* MakeCard(QWidget* parent = nullptr);

// Pictures from the compiled-in SVGs (":/images/..."), rendered crisp at the screen's pixel ratio.
QPixmap SvgPixmap(const QString& resource, const QSize& logicalSize, qreal devicePixelRatio = 1.0);
QIcon SvgIcon(const QString& resource);
// An icon drawn once at the size it is shown (no icon plug-in to load on the way to the first frame).
QIcon SvgIcon(const QString& resource, const QSize& logicalSize, qreal devicePixelRatio);

// "#RRGGBB" or "rgba(r,g,b,a)" for stylesheets.
QString Css(const QColor& color);

}  // namespace qf::theme
