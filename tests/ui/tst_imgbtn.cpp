// The image button: which picture it shows over enter, press, release and leave, its four mouse
// signals, its click, and its size taken from the picture.

#include "ui/TImgBtn.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Builds a one-colour pixmap. Each call makes its own pixmap data, so comparing cacheKey values
// tells the pictures of a test apart whatever their colours. With ratio 2.0 and size 24x25, the
// buffer is 48x50 device pixels, while the pixmap still reports 24x25 device-independent pixels.
QPixmap solid(const QColor &colour, const QSize &size = {40, 20}, qreal ratio = 1.0)
{
    // The buffer is allocated in device pixels, size times ratio; setDevicePixelRatio then scales
    // the reported size back down to the requested one.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(colour);
    return pixmap;
}

// Delivers one synthetic mouse event straight to the button through sendEvent, so the button never
// has to be shown or hit-tested by the window system.
void sendMouse(TImgBtn &button, QEvent::Type type, Qt::MouseButton which, const QPointF &at)
{
    // A press reports its own button as held, as a real press does. A release reports nothing
    // held, so after a right press and release no button counts as down.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(which) : Qt::NoButton;
    QMouseEvent event(type, at, button.mapToGlobal(at), which, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &event);
}

} // namespace

class ImgBtnTest : public QObject
{
    Q_OBJECT

private slots:
    void picturesFollowTheMouse_data();
    void picturesFollowTheMouse();
    void settingPicturesAndSize();
};

// Each row's steps and pictures strings must be the same length, because picturesFollowTheMouse
// adds exactly one letter per step and compares whole strings. The signal log holds the four
// signals in emission order, and clicks counts QAbstractButton::clicked.
void ImgBtnTest::picturesFollowTheMouse_data()
{
    // Steps: E enter, L leave, P/R left press/release over the button, r left release outside it,
    // p/q right press/release. Pictures after each step: N Pic, U PicUp, D PicDown.
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<QString>("signalLog");
    QTest::addColumn<int>("clicks");

    QTest::newRow("hover") << true << "EL"
                           << "UN"
                           << "enter,leave" << 0;
    QTest::newRow("click") << true << "EPRL"
                           << "UDUN"
                           << "enter,down,up,leave" << 1;
    // E shows U and P shows D. L falls back to N although the left button is still held. E shows D
    // again because the button is still down, and R shows U and counts as a click because the
    // release happens over the button.
    QTest::newRow("held while leaving and coming back") << true << "EPLER"
                                                        << "UDNDU"
                                                        << "enter,down,leave,enter,up" << 1;
    // The release at (200, 10) lies beyond the 40x20 button. The up signal is still logged and the
    // picture returns to N, but no click is counted.
    QTest::newRow("released outside") << true << "EPLr"
                                      << "UDNN"
                                      << "enter,down,leave,up" << 0;
    // A press with no enter still shows the down picture. The enter that follows keeps D, and the
    // release over the button counts as a click.
    QTest::newRow("press before the enter") << true << "PER"
                                            << "NDU"
                                            << "down,enter,up" << 1;
    // Right press and release change nothing: the hover picture stays and no down or up signal
    // appears, so only the left button drives the pictures and these two signals.
    QTest::newRow("right button") << true << "EpqL"
                                  << "UUUN"
                                  << "enter,leave" << 0;
    // When unsupported, the button never leaves its normal picture and emits none of its four
    // signals, yet the base class still counts the click.
    QTest::newRow("not supported") << false << "EPRL"
                                   << "NNNN"
                                   << "" << 1;
}

// Plays the steps one after another and records, after each step, which of the three pictures the
// button shows. It then checks that record, the signal order and the click count against the row.
void ImgBtnTest::picturesFollowTheMouse()
{
    QFETCH(bool, supported);
    QFETCH(QString, steps);
    QFETCH(QString, pictures);
    QFETCH(QString, signalLog);
    QFETCH(int, clicks);

    TImgBtn button;
    const QPixmap pic = solid(Qt::darkGray), up = solid(Qt::yellow), down = solid(Qt::red);
    button.setPicUp(up);
    button.setPicDown(down);
    // The normal picture is set after the other two. settingPicturesAndSize shows that storing the
    // up and down pictures alone leaves the shown picture unchanged.
    button.setPic(pic);
    button.setSupported(supported);
    QStringList log;
    connect(&button, &TImgBtn::OnMouseEnter, this, [&log] { log << QStringLiteral("enter"); });
    connect(&button, &TImgBtn::OnMouseLeave, this, [&log] { log << QStringLiteral("leave"); });
    connect(&button, &TImgBtn::OnMouseDown, this, [&log] { log << QStringLiteral("down"); });
    connect(&button, &TImgBtn::OnMouseUp, this, [&log] { log << QStringLiteral("up"); });
    // The spy is on QAbstractButton::clicked, so TImgBtn has to derive from QAbstractButton for
    // this connection to compile.
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    // The point outside is chosen against the 40x20 size the button takes from its picture; a
    // larger picture would need a larger x.
    const QPointF inside(10, 10), outside(200, 10);
    QString shown;
    // A step letter not listed in the switch sends nothing but still adds a letter to the record.
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'E': {
            QEnterEvent enter(inside, inside, button.mapToGlobal(inside));
            QCoreApplication::sendEvent(&button, &enter);
            break;
        }
        case 'L': {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&button, &leave);
            break;
        }
        case 'P':
            sendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, inside);
            break;
        case 'R':
            sendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, inside);
            break;
        case 'r':
            sendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, outside);
            break;
        case 'p':
            sendMouse(button, QEvent::MouseButtonPress, Qt::RightButton, inside);
            break;
        case 'q':
            sendMouse(button, QEvent::MouseButtonRelease, Qt::RightButton, inside);
            break;
        }
        // A cache key matching none of the three pixmaps is recorded as '?', so a mismatch still
        // shows up as a readable string in the comparison.
        const qint64 key = button.shownPicture().cacheKey();
        shown += key == pic.cacheKey()    ? u'N'
                 : key == up.cacheKey()   ? u'U'
                 : key == down.cacheKey() ? u'D'
                                          : u'?';
    }
    QCOMPARE(shown, pictures);
    QCOMPARE(log.join(u','), signalLog);
    QCOMPARE(clicked.count(), clicks);
}

// Checks that the button takes its size from the normal picture, and that the up and down pictures
// stay unused until mouse events call for them.
void ImgBtnTest::settingPicturesAndSize()
{
    TImgBtn button;
    const QPixmap normal = solid(Qt::darkGray, {117, 31});
    button.setPic(normal);
    // The button is resized to exactly the pixmap's size, 117x31 here, matching the menu buttons
    // in the main window layout.
    QCOMPARE(button.size(), QSize(117, 31));

    // Up and down pictures are only stored until the mouse asks for them.
    button.setPicUp(solid(Qt::yellow, {117, 31}));
    button.setPicDown(solid(Qt::red, {117, 31}));
    QCOMPARE(button.shownPicture().cacheKey(), normal.cacheKey());

    // A picture drawn for a scaled screen keeps the button at its size in device-independent pixels.
    const QPixmap sharp = solid(Qt::blue, {24, 25}, 2.0);
    // This pixmap is 48x50 device pixels at ratio 2.0. The button must size itself from the
    // device-independent 24x25, both as its current size and as its size hint.
    button.setPic(sharp);
    QCOMPARE(button.shownPicture().cacheKey(), sharp.cacheKey());
    QCOMPARE(button.size(), QSize(24, 25));
    QCOMPARE(button.sizeHint(), QSize(24, 25));
}

QTEST_MAIN(ImgBtnTest)
#include "tst_imgbtn.moc"
