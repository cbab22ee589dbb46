#include "app_title.h"

#include <QCoreApplication>

#include <algorithm>

namespace tarvexo {

QString ApplicationTitleOf(const QString& programPath) {
  const qsizetype lastSeparator =
      std::max(programPath.lastIndexOf(u'/'), programPath.lastIndexOf(u'\\'));
  QString name = programPath.mid(lastSeparator + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // The first character keeps its case, even one outside the basic plane.
  const qsizetype firstLength = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(firstLength) + name.mid(firstLength).toLower();
}

QString ApplicationTitle() {
  return ApplicationTitleOf(QCoreApplication::applicationFilePath());
}

}  // namespace tarvexo
