#pragma once
// One launcher per user: a second start asks the running one to come forward and then ends.

#include <QLocalServer>
#include <QObject>

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString channelName, QObject *parent = nullptr);

    // True when a running launcher answered and was asked to come forward.
    bool activateRunning();
    // Starts answering later starts; false when the channel cannot be opened.
    bool listen();

signals:
    void activationRequested();

private:
    QString m_channelName;
    QLocalServer m_server;
};
