#include "ConsoleUpdateView.h"

#include "platform/Platform.h"
#include "settings/Settings.h"
#include "update/BytesToMegabytes.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int BarWidth = 30;

int percent(quint32 position, quint32 maximum)
{
    // A position beyond the maximum shows a full gauge, as the window's gauges do.
    if (maximum == 0)
        return position > 0 ? 100 : 0;
    return static_cast<int>(std::min<quint64>(100, quint64(position) * 100 / maximum));
}

} // namespace

ConsoleUpdateView::ConsoleUpdateView(QString clientFolder, QObject *parent)
    : QObject(parent), m_clientFolder(std::move(clientFolder)), m_out(stdout), m_err(stderr),
      m_drawsBar(Platform::standardErrorIsTerminal())
{}

void ConsoleUpdateView::printLine(const QString &line)
{
    clearBar();
    m_out << line << Qt::endl;
}

void ConsoleUpdateView::printMessage(const QString &text)
{
    // The balloon mostly repeats the status line, at times with a trailing blank.
    const QString message = text.trimmed();
    if (message.isEmpty() || message == m_lastMessage)
        return;
    printLine(text);
    m_lastMessage = message;
}

void ConsoleUpdateView::clearBar()
{
    if (m_bar.isEmpty())
        return;
    m_err << '\r' << QString(m_bar.size(), u' ') << '\r' << Qt::flush;
    m_bar.clear();
}

void ConsoleUpdateView::drawBar()
{
    // A log file or a pipe would keep every frame of the bar; it gets the status lines only.
    if (!m_drawsBar)
        return;
    const int file = percent(m_filePosition, m_fileMax);
    const int filled = file * BarWidth / 100;
    const QString bar = QStringLiteral("[%1%2] %3%  total %4%")
                            .arg(QString(filled, u'#'), QString(BarWidth - filled, u'-'))
                            .arg(file, 3)
                            .arg(percent(m_totalPosition, m_totalMax), 3);
    // Redrawn only when it changes, so that a log of the output stays short.
    if (bar == m_bar)
        return;
    m_err << '\r' << bar << Qt::flush;
    m_bar = bar;
}

void ConsoleUpdateView::ShowStatus(const QString &status, qint64 filesSize)
{
    const QString size = BytesToMegabytes(filesSize);
    if (size != m_shownSize) {
        printLine(QStringLiteral("Размер обновления: ") + size + QStringLiteral(" MB"));
        m_shownSize = size;
    }
    printMessage(status);
}

void ConsoleUpdateView::ShowBalloon(const QString &text)
{
    printMessage(text);
}

void ConsoleUpdateView::SetGaugeMax(int gauge, quint32 maximum)
{
    if (gauge == FileGauge)
        m_fileMax = maximum;
    else if (gauge == TotalGauge)
        m_totalMax = maximum;
    drawBar();
}

void ConsoleUpdateView::SetFileGauge(quint32 position)
{
    m_filePosition = position;
    drawBar();
}

void ConsoleUpdateView::SetTotalGauge(quint32 position)
{
    m_totalPosition = position;
    drawBar();
}

bool ConsoleUpdateView::StoreRevision(int revision)
{
    QString error;
    if (!Settings::writeRevision(m_clientFolder, QString::number(revision), &error)) {
        clearBar();
        m_err << error << Qt::endl;
        return false;
    }
    printLine(QStringLiteral("AtRevision = %1").arg(revision));
    return true;
}

void ConsoleUpdateView::LockControls() {}

void ConsoleUpdateView::UnlockControls()
{
    clearBar();
}
