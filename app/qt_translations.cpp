#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace tarvexo {

std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>();
  // "qt" names every module's catalogue for the locale (qtbase among them),
  // each looked for by its language and country, then its language alone.
  if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get()))
    return nullptr;
  return translator;
}

}  // namespace tarvexo
