#pragma once
// The launcher's message and input boxes, titled with the executable's name up to its first ".".
// Tests record the boxes instead of showing them, and answer input boxes ahead of time.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

class MessageBoxes
{
public:
    static QString title();
    static void showError(QWidget *parent, const QString &text);
    static void showInformation(QWidget *parent, const QString &text);

    // One line of text from the player, prefilled; none when the player cancels.
    static std::optional<QString> askText(QWidget *parent, const QString &caption, const QString &prompt,
                                          const QString &prefill, bool masked);

    // While a recorder is set, boxes are appended to it instead of being shown.
    static void setTestRecorder(QStringList *recorder);

    struct TextQuestion
    {
        QString caption;
        QString prompt;
        QString prefill;
        bool masked = false;
    };
    // While set, input boxes take their answers from the front of answers (an empty queue or
    // std::nullopt cancels) and are appended to asked instead of being shown.
    static void setTestAnswers(QList<std::optional<QString>> *answers, QList<TextQuestion> *asked);

private:
    static bool record(const QString &text);
};
