// Registering the compiled-in pictures and text tables, and reading the tables.
#include "ui/resources.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitQingfengResources() {
  Q_INIT_RESOURCE(images);
  Q_INIT_RESOURCE(i18_tables);
}

namespace qf::ui {

namespace {
std::string ReadResource(const char* path) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}
}  // namespace

void InitResources() {
  static const bool done = [] {
    InitQingfengResources();
    return true;
  }();
  (void)done;
}

std::string TextTableEn() { return ReadResource(":/i18/en.json"); }
std::string TextTableChs() { return ReadResource(":/i18/zh-Hans.json"); }

}  // namespace qf::ui
