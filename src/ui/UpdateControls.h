#pragma once
// The window's side of an update run: the update button with its choice of source, the stop and
// pause buttons, and the controls the run reports through. Owns the run and lives on the window's thread.

#include "update/UpdateView.h"

#include <QObject>
#include <QString>
#include <memory>

class GFilesThread;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TFUpdater;

class UpdateControls : public QObject, public UpdateView
{
    Q_OBJECT

public:
    // The window's controls that an update run uses.
    struct Controls
    {
        QPushButton *start = nullptr;
        QPushButton *fullCheck = nullptr;
        QPushButton *sStop = nullptr;
        QPushButton *spause = nullptr;
        QLabel *label3 = nullptr;
        QLabel *sLabel1 = nullptr;
        QLabel *updateSize = nullptr;
        QProgressBar *gauge1 = nullptr;
        QProgressBar *gauge2 = nullptr;
    };

    // A child of window; connects the update, stop and pause buttons and makes the pop-up choice.
    UpdateControls(TFUpdater *window, const Controls &controls);
    // A run that is still going is stopped and waited for: it never outlives the window.
    ~UpdateControls() override;

    // The pop-up choice of update source: item 0 the whole client, item 1 the system folder.
    QMenu *AdvSmoothRotaryMenuDialog1() const { return m_advSmoothRotaryMenuDialog1; }
    // The latest run; null before the first run and after a stop.
    GFilesThread *Run() const { return m_run.get(); }

    // Opens the pop-up choice at the update button.
    void FullCheckClick();
    // Starts a forced run of the source at index (0 or 1); other indexes do nothing.
    void AdvSmoothRotaryMenuDialog1MenuItemClick(int index);
    // Creates, configures and starts a run with the held backup flag and revision. A held value
    // that is not a number is reported in an error box and nothing starts; so does a second run
    // while one is going.
    void StartUpdate(bool force, const QString &sourceName, const QString &baseUrl);
    // Asks the run to stop and waits for its end while its hand-offs go on, then releases it.
    void sStopClick();
    // Pauses or resumes the run; a paused run cannot be stopped.
    void spauseClick();

    // What the run shows, each called on this object's thread while the run waits.
    void ShowStatus(const QString &status, qint64 filesSize) override;
    void ShowBalloon(const QString &text) override;
    void SetGaugeMax(int gauge, quint32 maximum) override;
    void SetFileGauge(quint32 position) override;
    void SetTotalGauge(quint32 position) override;
    // False when the settings file refused the revision; the window has told the player.
    bool StoreRevision(int revision) override;
    void LockControls() override;
    void UnlockControls() override;

signals:
    // The latest run has ended (its finished() has reached this thread).
    void runEnded();

private:
    bool RunActive() const { return m_run && !m_runEnded; }
    void RunFinished();
    void WaitForRunEnd();
    void ShowGauge(int gauge);

    TFUpdater *const m_window;
    const Controls m_controls;
    QMenu *m_advSmoothRotaryMenuDialog1;
    std::unique_ptr<GFilesThread> m_run;
    bool m_runEnded = true;
    // What the run asked each gauge to show, kept apart from what a bar can hold.
    quint32 m_gaugeMax[2] = {0, 0};
    quint32 m_gaugePosition[2] = {0, 0};
};
