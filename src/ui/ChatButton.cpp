/*
 * Settles m_chatAccount and m_chatPassword on each click, then opens a new chat panel. With the
 * autologin switch off, both come from input boxes prefilled with the last values. With it on,
 * they come from the ticked account, or stay as they were when none is ticked. Both must be
 * non-empty before OpenChat runs.
 */
#include "ui/ChatButton.h"

#include "chat/TFChat.h"
#include "lang/TextMessages.h"
#include "ui/AccountsPanel.h"
#include "ui/MessageBoxes.h"
#include "ui/OnOffSwitch.h"
#include "ui/TFUpdater.h"

#include <QAbstractButton>

ChatButton::ChatButton(TFUpdater *window, QAbstractButton *imgBtn5, QAbstractButton *chatClose,
                       OnOffSwitch *autoLoginSlider, AccountsPanel *accounts)
    : QObject(window), m_window(window), m_chatClose(chatClose), m_autoLoginSlider(autoLoginSlider),
      m_accounts(accounts)
{
    connect(imgBtn5, &QAbstractButton::clicked, this, &ChatButton::ImgBtn5Click);
}

void ChatButton::ImgBtn5Click()
{
    if (!m_autoLoginSlider->isChecked()) {
        const std::optional<QString> login =
            MessageBoxes::askText(m_window, Msg(QStringLiteral("rsInputLoginTitle")),
                                  Msg(QStringLiteral("rsInputLogin")), m_chatAccount, false);
        if (!login)
            return;
        // The login is kept before the password is asked, so cancelling the second box still
        // prefills this login next time.
        m_chatAccount = *login;
        const std::optional<QString> password =
            MessageBoxes::askText(m_window, Msg(QStringLiteral("rsInputPasswordTitle")),
                                  Msg(QStringLiteral("rsInputPassword")), m_chatPassword, true);
        if (!password)
            return;
        m_chatPassword = *password;
        if (!m_chatAccount.isEmpty() && !m_chatPassword.isEmpty())
            OpenChat();
        else
            MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsErrInputLoginPassword")));
        return;
    }
    // Without a ticked account the credentials of the last chat serve again.
    if (const std::optional<TAccounts> chosen = m_accounts->ChosenAccount()) {
        m_chatAccount = chosen->account;
        m_chatPassword = chosen->password;
    }
    if (!m_chatAccount.isEmpty() && !m_chatPassword.isEmpty())
        OpenChat();
    else
        MessageBoxes::showInformation(m_window, Msg(QStringLiteral("rsErrAutoLogin")));
}

void ChatButton::OpenChat()
{
    // The panel shows itself once its chat has logged in.
    m_window->ShowChatFrame(new TFChat(m_window));
    // The close button appears as soon as the panel is handed to the window, before the chat has
    // logged in.
    m_chatClose->show();
}
