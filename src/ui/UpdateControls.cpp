#include "ui/UpdateControls.h"

#include "lang/TextMessages.h"
#include "settings/Endpoints.h"
#include "settings/Settings.h"
#include "ui/MessageBoxes.h"
#include "ui/TFUpdater.h"
#include "update/BytesToMegabytes.h"
#include "update/GFilesThread.h"

#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

struct UpdateSource
{
    QString captionKey; // the update button's caption once the item was chosen
    QString nameKey;    // the source's name in the run's texts
    QString folder;     // under the project's web host
};

const UpdateSource Sources[] = {
    {QStringLiteral("rsFullCheck0"), QStringLiteral("rsUpdateString0"), QStringLiteral("/updater/client/")},
    {QStringLiteral("rsFullCheck1"), QStringLiteral("rsUpdateString1"), QStringLiteral("/updater/system/")},
};

// A held settings value as a signed 32-bit number, or the framework's conversion error text.
std::optional<int> HeldNumber(const QString &text, QString *error)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok)
        return value;
    *error = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return std::nullopt;
}

} // namespace

UpdateControls::UpdateControls(TFUpdater *window, const Controls &controls)
    : QObject(window), m_window(window), m_controls(controls), m_advSmoothRotaryMenuDialog1(new QMenu(window))
{
    setObjectName(QStringLiteral("UpdateControls"));
    // The skin's menu style gives the choice its look; the item captions follow the language file.
    m_advSmoothRotaryMenuDialog1->setObjectName(QStringLiteral("AdvSmoothRotaryMenuDialog1"));
    m_advSmoothRotaryMenuDialog1->addAction(QStringLiteral("Клиент"));
    m_advSmoothRotaryMenuDialog1->addAction(QStringLiteral("Патч"));
    m_advSmoothRotaryMenuDialog1->setMinimumWidth(m_controls.fullCheck->width());
    connect(m_advSmoothRotaryMenuDialog1, &QMenu::triggered, this, [this](QAction *item) {
        AdvSmoothRotaryMenuDialog1MenuItemClick(
            static_cast<int>(m_advSmoothRotaryMenuDialog1->actions().indexOf(item)));
    });
    connect(m_controls.fullCheck, &QAbstractButton::clicked, this, &UpdateControls::FullCheckClick);
    connect(m_controls.sStop, &QAbstractButton::clicked, this, &UpdateControls::sStopClick);
    connect(m_controls.spause, &QAbstractButton::clicked, this, &UpdateControls::spauseClick);
}

UpdateControls::~UpdateControls()
{
    if (RunActive()) {
        m_run->requestInterruption();
        m_run->setPaused(false);
        WaitForRunEnd();
    }
}

void UpdateControls::FullCheckClick()
{
    // The button sits at the bottom of the window, so the choice opens above it.
    QPushButton *fullCheck = m_controls.fullCheck;
    const QPoint above(0, -m_advSmoothRotaryMenuDialog1->sizeHint().height());
    m_advSmoothRotaryMenuDialog1->popup(fullCheck->mapToGlobal(above));
}

void UpdateControls::AdvSmoothRotaryMenuDialog1MenuItemClick(int index)
{
    if (index < 0 || index >= int(std::size(Sources)))
        return;
    const UpdateSource &source = Sources[index];
    m_controls.gauge1->setTextVisible(true);
    m_controls.gauge2->setTextVisible(true);
    m_controls.label3->clear();
    m_advSmoothRotaryMenuDialog1->close();
    m_controls.fullCheck->setText(Msg(source.captionKey));
    StartUpdate(true, Msg(source.nameKey), ProjectWebHost() + source.folder);
}

void UpdateControls::StartUpdate(bool force, const QString &sourceName, const QString &baseUrl)
{
    m_advSmoothRotaryMenuDialog1->close();
    if (RunActive())
        return;
    const QStringList &settings = m_window->SettingsList();
    QString error;
    const std::optional<int> backup = HeldNumber(settings.value(Settings::CreateBackup), &error);
    const std::optional<int> revision =
        backup ? HeldNumber(settings.value(Settings::AtRevision), &error) : std::nullopt;
    if (!backup || !revision) {
        MessageBoxes::showError(m_window, error);
        return;
    }

    // The previous run has passed its finished(), so its object goes at once.
    m_run.reset();
    auto run = std::make_unique<GFilesThread>(this, this);
    connect(run.get(), &QThread::finished, this, &UpdateControls::RunFinished, Qt::QueuedConnection);
    run->setUpdatesUrl(baseUrl);
    run->setForceCheck(force);
    run->setUpdateSource(sourceName);
    run->setCreateBackup(*backup);
    run->setLocalRevision(*revision);
    m_run = std::move(run);
    m_runEnded = false;
    m_run->start();
}

void UpdateControls::RunFinished()
{
    m_runEnded = true;
    emit runEnded();
}

void UpdateControls::WaitForRunEnd()
{
    // Not QThread::wait(): the run's hand-offs block on this thread until they have run here.
    // The player's input waits, as it would for a busy window.
    QEventLoop loop;
    connect(this, &UpdateControls::runEnded, &loop, &QEventLoop::quit);
    while (!m_runEnded)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void UpdateControls::sStopClick()
{
    if (!RunActive())
        return;
    m_controls.label3->setText(Msg(QStringLiteral("rsStopCheck")));
    m_run->requestInterruption();
    if (m_run->isPaused()) {
        m_run->setPaused(false);
        m_controls.spause->setIcon(m_window->ImageList1().at(0));
    }
    WaitForRunEnd();
    m_run.reset();
    const QString stopped = Msg(QStringLiteral("rsStopCheckInfo"));
    m_window->ShowBalloon(stopped);
    m_controls.label3->setText(stopped);
}

void UpdateControls::spauseClick()
{
    if (!RunActive())
        return;
    m_run->setPaused(!m_run->isPaused());
    const bool paused = m_run->isPaused();
    m_controls.sStop->setEnabled(!paused);
    m_controls.spause->setIcon(m_window->ImageList1().at(paused ? 1 : 0));
}

void UpdateControls::ShowStatus(const QString &status, qint64 filesSize)
{
    m_controls.label3->setText(status);
    m_controls.updateSize->setText(BytesToMegabytes(filesSize) + QStringLiteral(" MB"));
}

void UpdateControls::ShowBalloon(const QString &text)
{
    m_window->ShowBalloon(text);
}

void UpdateControls::SetGaugeMax(int gauge, quint32 maximum)
{
    if (gauge != FileGauge && gauge != TotalGauge)
        return;
    m_gaugeMax[gauge] = maximum;
    ShowGauge(gauge);
}

void UpdateControls::SetFileGauge(quint32 position)
{
    m_gaugePosition[FileGauge] = position;
    ShowGauge(FileGauge);
}

void UpdateControls::SetTotalGauge(quint32 position)
{
    m_gaugePosition[TotalGauge] = position;
    ShowGauge(TotalGauge);
}

void UpdateControls::ShowGauge(int gauge)
{
    // A bar ignores positions outside its range and turns into a busy indicator when the range
    // is empty; the run expects a position beyond the maximum to show a full gauge instead. A bar
    // counts in int: counts beyond its reach are halved, which always makes them fit.
    QProgressBar *bar = gauge == FileGauge ? m_controls.gauge1 : m_controls.gauge2;
    const quint32 top = std::max<quint32>(m_gaugeMax[gauge], 1);
    const int shift = top > quint32(std::numeric_limits<int>::max()) ? 1 : 0;
    bar->setRange(0, int(top >> shift));
    bar->setValue(int(std::min(m_gaugePosition[gauge], top) >> shift));
}

bool UpdateControls::StoreRevision(int revision)
{
    return m_window->UpdateRevision(QString::number(revision));
}

void UpdateControls::LockControls()
{
    m_controls.start->setEnabled(false);
    m_controls.fullCheck->setEnabled(false);
    m_controls.sStop->setEnabled(true);
    m_controls.spause->setEnabled(true);
    m_controls.sLabel1->show();
    m_controls.updateSize->show();
}

void UpdateControls::UnlockControls()
{
    m_controls.start->setEnabled(true);
    m_controls.fullCheck->setEnabled(true);
    m_controls.sStop->setEnabled(false);
    m_controls.spause->setEnabled(false);
    m_controls.sLabel1->hide();
    m_controls.updateSize->hide();
}
