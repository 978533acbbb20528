#pragma once
// The terminal face of an update run: status lines on standard output, a progress bar for the
// file and the whole run on standard error when that is a terminal, and the revision written to the
// folder's settings file.

#include "update/UpdateView.h"

#include <QObject>
#include <QTextStream>

class ConsoleUpdateView : public QObject, public UpdateView
{
    Q_OBJECT

public:
    // clientFolder ends with "/"; its settings file records the revision.
    explicit ConsoleUpdateView(QString clientFolder, QObject *parent = nullptr);

    void ShowStatus(const QString &status, qint64 filesSize) override;
    void ShowBalloon(const QString &text) override;
    void SetGaugeMax(int gauge, quint32 maximum) override;
    void SetFileGauge(quint32 position) override;
    void SetTotalGauge(quint32 position) override;
    bool StoreRevision(int revision) override;
    void LockControls() override;
    void UnlockControls() override;

private:
    void printLine(const QString &line);
    void printMessage(const QString &text);
    void drawBar();
    void clearBar();

    QString m_clientFolder;
    QTextStream m_out;
    QTextStream m_err;
    QString m_lastMessage;
    QString m_shownSize = QStringLiteral("0");
    quint32 m_fileMax = 0;
    quint32 m_filePosition = 0;
    quint32 m_totalMax = 0;
    quint32 m_totalPosition = 0;
    const bool m_drawsBar;
    QString m_bar; // what the bar line shows now; empty when it is not drawn
};
