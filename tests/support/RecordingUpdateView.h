#pragma once
// An UpdateView for tests: records every hand-off of a run in order, and whether each one arrived
// on the view's own thread; a hook lets a test act from inside a hand-off (stop, pause).

#include "update/UpdateView.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class RecordingUpdateView : public QObject, public UpdateView
{
    Q_OBJECT

public:
    struct Call
    {
        QString op;        // the operation's name, such as "ShowStatus"
        QString text;      // status or balloon text
        qint64 number = 0; // files size, gauge maximum or position, revision
        int gauge = -1;    // SetGaugeMax only
    };

    void ShowStatus(const QString &status, qint64 filesSize) override;
    void ShowBalloon(const QString &text) override;
    void SetGaugeMax(int gauge, quint32 maximum) override;
    void SetFileGauge(quint32 position) override;
    void SetTotalGauge(quint32 position) override;
    bool StoreRevision(int revision) override;
    void LockControls() override;
    void UnlockControls() override;

    const QList<Call> &calls() const { return m_calls; }
    QStringList ops() const;
    QStringList statuses() const;
    QStringList balloons() const;
    QList<int> storedRevisions() const;
    // Positions given to one gauge, in order; FileGauge for SetFileGauge, TotalGauge for SetTotalGauge.
    QList<qint64> positions(Gauge gauge) const;
    bool locked() const { return m_locked; }
    int callsOffThread() const { return m_callsOffThread; }

    // What StoreRevision answers, as the settings file would.
    void setStoreRevisionResult(bool stored) { m_storeRevisionResult = stored; }
    // Runs after each call is recorded, on the view's thread, while the run waits.
    void setHook(std::function<void(const Call &)> hook) { m_hook = std::move(hook); }

private:
    void record(Call call);

    QList<Call> m_calls;
    bool m_locked = false;
    bool m_storeRevisionResult = true;
    int m_callsOffThread = 0;
    std::function<void(const Call &)> m_hook;
};
