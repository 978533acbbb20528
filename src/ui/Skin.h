#pragma once
// The launcher's one dark skin: style sheet, palette and font for the whole application, and the
// skin's SVG pictures rendered for the screen they are shown on.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace Skin {

// The accent of the skin, the project's orange.
inline constexpr QColor Accent{242, 48, 5};

// Makes the skin the look of every window of the application.
void Select();

// ":/skin/<name>.svg" at its own size in device-independent pixels, drawn at devicePixelRatio
// so that it stays sharp on scaled screens.
QPixmap Picture(const QString &name, qreal devicePixelRatio);

} // namespace Skin
