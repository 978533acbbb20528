/*
 * StartClick looks for the client below the current folder and starts it in one of two ways. With
 * the switch off it passes only "-INI=_v7.ini". With it on, it needs a non-empty account list and
 * a ticked account with a password, and passes "account=<login> password=<password>"; login "bob"
 * with password "x1" gives "account=bob password=x1".
 */
#include "ui/GameLauncher.h"

#include "lang/TextMessages.h"
#include "platform/Platform.h"
#include "ui/AccountsPanel.h"
#include "ui/MessageBoxes.h"
#include "ui/OnOffSwitch.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

GameLauncher::GameLauncher(QWidget *window, QPushButton *start, OnOffSwitch *autoLoginSlider,
                           AccountsPanel *accounts)
    : QObject(window), m_window(window), m_autoLoginSlider(autoLoginSlider), m_accounts(accounts)
{
    connect(start, &QAbstractButton::clicked, this, &GameLauncher::StartClick);
}

void GameLauncher::StartClick()
{
    // "System\v7.exe" comes from a case-blind system.
    const QString client = Platform::resolveClientPath(QDir::currentPath(),
                                                       {QStringLiteral("System"), QStringLiteral("v7.exe")});
    const bool clientExists = QFileInfo(client).isFile();
    if (!m_autoLoginSlider->isChecked()) {
        if (clientExists)
            StartClient(client, QStringLiteral("-INI=_v7.ini"));
        else
            MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsErrKestrelDir")));
        return;
    }
    // An empty list opens the add box at once, but the client is not started; the player presses
    // play again.
    if (m_accounts->AccountsList().isEmpty()) {
        MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsListBoxEmpty")));
        m_accounts->AddAccount();
        return;
    }
    const std::optional<TAccounts> chosen = m_accounts->ChosenAccount();
    if (!chosen || chosen->password.isEmpty()) {
        MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsErrAutoLogin")));
        return;
    }
    // With the switch on, the account checks come first, so a missing client is reported only once
    // an account is usable.
    if (clientExists)
        StartClient(client, QStringLiteral("account=") + chosen->account + QStringLiteral(" password=") +
                                chosen->password);
    else
        MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsErrKestrelDir")));
}

void GameLauncher::StartClient(const QString &client, const QString &parameters)
{
    // The client inherits the launcher's current folder; a client that fails to start is not reported.
    if (Platform::startGameClient(client, parameters, QString()) == Platform::GameStart::NeedsWine)
        MessageBoxes::showError(m_window, Msg(QStringLiteral("rsErrWineNeeded")));
}
