/*
 * The show functions and askText first check file-scope test pointers. record returns true when a
 * recorder took the text, and then the real box is skipped. With test answers set, askText logs
 * the question and pops the front answer. Otherwise the standard Qt dialogs are shown, modal to
 * parent.
 */
#include "ui/MessageBoxes.h"

#include "platform/Platform.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
QStringList *testRecorder = nullptr;
QList<std::optional<QString>> *testAnswers = nullptr;
QList<MessageBoxes::TextQuestion> *testQuestions = nullptr;
} // namespace

QString MessageBoxes::title()
{
    // Text before the first dot: "launcher.exe" gives "launcher", and a name without a dot comes
    // back whole.
    return Platform::fixedExecutableName().section(u'.', 0, 0);
}

void MessageBoxes::setTestRecorder(QStringList *recorder)
{
    testRecorder = recorder;
}

bool MessageBoxes::record(const QString &text)
{
    if (!testRecorder)
        return false;
    testRecorder->append(text);
    return true;
}

void MessageBoxes::showError(QWidget *parent, const QString &text)
{
    if (!record(text))
        QMessageBox::critical(parent, title(), text);
}

void MessageBoxes::showInformation(QWidget *parent, const QString &text)
{
    if (!record(text))
        QMessageBox::information(parent, title(), text);
}

void MessageBoxes::setTestAnswers(QList<std::optional<QString>> *answers, QList<TextQuestion> *asked)
{
    testAnswers = answers;
    testQuestions = asked;
}

std::optional<QString> MessageBoxes::askText(QWidget *parent, const QString &caption, const QString &prompt,
                                             const QString &prefill, bool masked)
{
    if (testAnswers) {
        if (testQuestions)
            testQuestions->append({caption, prompt, prefill, masked});
        return testAnswers->isEmpty() ? std::nullopt : testAnswers->takeFirst();
    }
    bool confirmed = false;
    const QString answer = QInputDialog::getText(
        parent, caption, prompt, masked ? QLineEdit::Password : QLineEdit::Normal, prefill, &confirmed);
    // Only Cancel gives no value. An empty line confirmed with OK returns an empty string, which
    // callers must reject themselves.
    if (!confirmed)
        return std::nullopt;
    return answer;
}
