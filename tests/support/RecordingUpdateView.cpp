/*
 * Turns each UpdateView hand-off into a Call appended through record. record also counts hand-offs
 * that arrive on a thread other than the object's, then runs the test's hook. The query methods
 * filter that one list by operation name. LockControls and UnlockControls also set the flag that
 * locked() reports, so it holds the later of the two.
 */
#include "RecordingUpdateView.h"

#include <QThread>

void RecordingUpdateView::record(Call call)
{
    // thread() is the thread the object lives on. A hand-off from another thread is counted, and
    // it is still recorded like any other.
    if (QThread::currentThread() != thread())
        ++m_callsOffThread;
    m_calls.append(call);
    // The hook gets the stored element after it was appended, so calls() seen from inside the hook
    // already includes it.
    if (m_hook)
        m_hook(m_calls.last());
}

void RecordingUpdateView::ShowStatus(const QString &status, qint64 filesSize)
{
    record({QStringLiteral("ShowStatus"), status, filesSize});
}

void RecordingUpdateView::ShowBalloon(const QString &text)
{
    record({QStringLiteral("ShowBalloon"), text});
}

void RecordingUpdateView::SetGaugeMax(int gauge, quint32 maximum)
{
    // The gauge goes in its own field, and the maximum in number.
    record({QStringLiteral("SetGaugeMax"), {}, maximum, gauge});
}

void RecordingUpdateView::SetFileGauge(quint32 position)
{
    record({QStringLiteral("SetFileGauge"), {}, position});
}

void RecordingUpdateView::SetTotalGauge(quint32 position)
{
    record({QStringLiteral("SetTotalGauge"), {}, position});
}

bool RecordingUpdateView::StoreRevision(int revision)
{
    record({QStringLiteral("StoreRevision"), {}, revision});
    // True unless a test set otherwise.
    return m_storeRevisionResult;
}

void RecordingUpdateView::LockControls()
{
    m_locked = true;
    record({QStringLiteral("LockControls"), {}, 0, -1});
}

void RecordingUpdateView::UnlockControls()
{
    m_locked = false;
    record({QStringLiteral("UnlockControls"), {}, 0, -1});
}

QStringList RecordingUpdateView::ops() const
{
    QStringList names;
    for (const Call &call : m_calls)
        names << call.op;
    return names;
}

QStringList RecordingUpdateView::statuses() const
{
    QStringList texts;
    for (const Call &call : m_calls) {
        if (call.op == u"ShowStatus")
            texts << call.text;
    }
    return texts;
}

QStringList RecordingUpdateView::balloons() const
{
    QStringList texts;
    for (const Call &call : m_calls) {
        if (call.op == u"ShowBalloon")
            texts << call.text;
    }
    return texts;
}

QList<int> RecordingUpdateView::storedRevisions() const
{
    QList<int> revisions;
    for (const Call &call : m_calls) {
        if (call.op == u"StoreRevision")
            revisions << static_cast<int>(call.number);
    }
    return revisions;
}

QList<qint64> RecordingUpdateView::positions(Gauge gauge) const
{
    // Any gauge other than FileGauge selects the total gauge's calls.
    const QString op = gauge == FileGauge ? QStringLiteral("SetFileGauge") : QStringLiteral("SetTotalGauge");
    QList<qint64> values;
    for (const Call &call : m_calls) {
        if (call.op == op)
            values << call.number;
    }
    return values;
}
