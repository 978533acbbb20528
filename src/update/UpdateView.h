#pragma once
// What an update run shows: the main window is one view, the console of kestrel-update another.
// The worker calls each operation on the view's own thread and waits until it has run.

#include <QString>
#include <QtGlobal>

class UpdateView
{
public:
    enum Gauge
    {
        FileGauge = 0,
        TotalGauge = 1
    };

    virtual ~UpdateView() = default;

    // The status line, and the update size shown beside it.
    virtual void ShowStatus(const QString &status, qint64 filesSize) = 0;
    // An empty text takes the balloon away.
    virtual void ShowBalloon(const QString &text) = 0;
    // gauge: CSwitch of the run; values other than FileGauge and TotalGauge change nothing.
    virtual void SetGaugeMax(int gauge, quint32 maximum) = 0;
    virtual void SetFileGauge(quint32 position) = 0;
    virtual void SetTotalGauge(quint32 position) = 0;
    // Records the revision the client folder now holds; false when the settings file refused it.
    virtual bool StoreRevision(int revision) = 0;
    virtual void LockControls() = 0;
    virtual void UnlockControls() = 0;
};
