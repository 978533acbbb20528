/*
 * Builds a fixed-size tool-tip frame holding two pictures on the right and two plain-text
 * instruction blocks on the left, one pair for adding an account and one for deleting it. popUp
 * places the frame near a pointer position, keeps it on that screen, shows it and closes it after
 * a timeout. The frame deletes itself when closed, so each hint is created, popped up once and
 * then gone.
 */
#include "ui/THintAccList.h"

#include "ui/Skin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

// Milliseconds until popUp closes the hint; with WA_DeleteOnClose that close also deletes it.
constexpr int HintTimeoutMs = 15000;

// Joins the lines with newlines into one word-wrapped label owned by parent; text always runs from
// the left, and alignment adds only the vertical part.
QLabel *textBlock(QWidget *parent, const QStringList &lines, const QRect &geometry, Qt::Alignment alignment)
{
    auto *block = new QLabel(lines.join(u'\n'), parent);
    block->setTextFormat(Qt::PlainText);
    block->setWordWrap(true);
    block->setAlignment(Qt::AlignLeft | alignment);
    block->setGeometry(geometry);
    return block;
}

} // namespace

// The ToolTip window flag makes the frame a frameless top-level window even when it has a parent.
THintAccList::THintAccList(QWidget *parent) : QFrame(parent, Qt::ToolTip)
{
    setObjectName(QStringLiteral("HintAccList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(417, 271);

    // The ratio lets the skin pick pictures that match the screen's pixel density.
    const qreal ratio = devicePixelRatioF();
    auto *addPicture = new QLabel(this);
    addPicture->setPixmap(Skin::Picture(QStringLiteral("hint-add"), ratio));
    addPicture->setGeometry(252, 0, 169, 140);
    auto *deletePicture = new QLabel(this);
    deletePicture->setPixmap(Skin::Picture(QStringLiteral("hint-delete"), ratio));
    deletePicture->setGeometry(252, 124, 169, 147);

    textBlock(this,
              {QStringLiteral("Добавить Аккаунт"),
               QStringLiteral("1. Щелкните правой кнопкой мышки в окне Autologin"),
               QStringLiteral("2. Выберите пункт \"Добавить\" "),
               QStringLiteral("(или воспользуйтесь кнопкой \"добавить\" "),
               QStringLiteral("внизу менеджера аккаунтов)")},
              QRect(0, 0, 253, 134), Qt::AlignVCenter)
        ->setObjectName(QStringLiteral("AddText"));
    textBlock(this,
              {QStringLiteral("Удаление ненужного аккаунта."),
               QStringLiteral("1. Выберите из списка аккаунт (выбранный аккаунт помечается галочкой)"),
               QStringLiteral("2. Щелкните правой кнопкой мышки в окне Autologin"),
               QStringLiteral("3. Выберите пункт \"Удалить\""),
               QStringLiteral("(или воспользуйтесь кнопкой \"Удалить\""),
               QStringLiteral("внизу менеджера аккаунтов)")},
              QRect(0, 134, 253, 132), Qt::AlignTop)
        ->setObjectName(QStringLiteral("DeleteText"));
}

void THintAccList::popUp(const QPoint &globalPos)
{
    // Below and right of the pointer like a tool tip, moved back inside the screen where needed.
    QRect placed(globalPos + QPoint(2, 18), size());
    // screenAt gives null when no screen holds the point; the hint is then placed without any
    // clamping.
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // Flips to the pointer's left, e.g. right edge 1919, pointer x 1800, width 417: left 1802
        // gives right 2218, so the right edge moves to 1798 and the left to 1382.
        if (placed.right() > area.right())
            placed.moveRight(globalPos.x() - 2);
        if (placed.bottom() > area.bottom())
            placed.moveBottom(globalPos.y() - 2);
        // A frame wider or taller than the room beside the pointer would start off screen after
        // flipping; these clamps run last, so the left and top edges win.
        placed.moveLeft(qMax(placed.left(), area.left()));
        placed.moveTop(qMax(placed.top(), area.top()));
    }
    move(placed.topLeft());
    show();
    // Bound to this, the timer is dropped if the hint is closed and deleted before it fires.
    QTimer::singleShot(HintTimeoutMs, this, &QWidget::close);
}
