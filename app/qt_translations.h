// Qt's own texts in the desktop's language: the standard context menus of the
// boxes, the file chooser and the standard buttons, from the translations Qt
// ships (Debian: qt6-translations-l10n). The program's own texts are Chinese,
// so on a Chinese desktop "撤销" no longer stands beside "发送记录…" as "Undo".
#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tarvexo {

// Installs Qt's translations for the locale in the application and returns
// them (they are removed when the returned object goes); null when Qt has
// none for it, and Qt's texts stay English.
std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale);

}  // namespace tarvexo
