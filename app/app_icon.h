// The application's icon: a handset whose screen shows a sealed envelope. It
// is drawn here, in the same shapes as resources/sms-demo.svg (which desktop
// menus use), because the toolkit may lack an SVG reader.
#pragma once

#include <QIcon>

namespace tarvexo {

QIcon ApplicationIcon();

}  // namespace tarvexo
