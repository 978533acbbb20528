/*
 * Gives the whole application one look and draws the skin's pictures. Select sets the Fusion
 * style, the palette from darkPalette, a font and the style sheet from the resources, and a static
 * flag makes later calls return at once. Picture renders one SVG from the resources at a given
 * device pixel ratio. Both load the resources first, because Picture can run before Select.
 */
#include "ui/Skin.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QSvgRenderer>

// Resources of a static library are only linked in when something refers to them.
static void initSkinResources()
{
    static bool initialised = false;
    if (!initialised) {
        // Q_INIT_RESOURCE must be called outside any namespace, which is why this helper stands
        // outside Skin; the flag makes repeat calls do nothing.
        Q_INIT_RESOURCE(kestrel);
        initialised = true;
    }
}

namespace Skin {

namespace {

QPalette darkPalette()
{
    const QColor text(0xe2, 0xdc, 0xd6);
    const QColor dimmed(0x5e, 0x57, 0x52);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x12, 0x11, 0x10));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(21, 21, 21));
    palette.setColor(QPalette::AlternateBase, QColor(0x1c, 0x1a, 0x18));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x24, 0x20, 0x1e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, Accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x1c, 0x1a, 0x18));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, Accent);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    // Window text, text and button text take the dimmed colour when disabled; every other role
    // keeps one colour for all states.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

} // namespace

void Select()
{
    // Selecting it again would only polish every widget once more.
    static bool selected = false;
    if (selected)
        return;
    selected = true;
    initSkinResources();
    // Fusion draws from the palette on every platform, so the skin looks the same everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    QFont font;
    // The families are tried in this order, and the first one installed is used.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);

    QFile sheet(QStringLiteral(":/skin/kestrel.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

QPixmap Picture(const QString &name, qreal devicePixelRatio)
{
    initSkinResources();
    QSvgRenderer renderer(QStringLiteral(":/skin/%1.svg").arg(name));
    const QSize size = renderer.defaultSize();
    // QSize times a ratio rounds each side: a 24x24 picture at 1.5 gives a 36x36 pixmap, and the
    // ratio set below makes it report 24x24 again.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace Skin
