// Where a wrapped game text may not break.
#include "ui/line_breaks.h"

namespace qf::ui {

namespace {
constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr char16_t kWordJoiner = 0x2060;
constexpr char16_t kEmDash = 0x2014;

// Whether text[i - 1] ends a number: a digit, or one of the magnitude signs and units written
// straight after the digits ("17.4万", "2.7M", "15%").
bool EndsNumber(const QString& text, qsizetype i) {
  if (i <= 0) return false;
  qsizetype j = i - 1;
  static const QString kSuffixes = QStringLiteral("万亿千百KMB%");
  if (kSuffixes.contains(text[j]) && j > 0) --j;
  return text[j].isDigit();
}
}  // namespace

QString KeepTogether(const QString& text) {
  QString out;
  out.reserve(text.size() + 4);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char(' ') && i + 1 < text.size() && !text[i + 1].isSpace() && EndsNumber(text, i)) {
      out += QChar(kNoBreakSpace);
      continue;
    }
    if (c == QChar(kEmDash) && i > 0 && text[i - 1] != QChar(kEmDash) && text[i - 1] != QChar(kWordJoiner) &&
        !text[i - 1].isSpace())
      out += QChar(kWordJoiner);
    out += c;
  }
  return out;
}

}  // namespace qf::ui
