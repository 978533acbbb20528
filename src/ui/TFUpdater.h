#pragma once
// The launcher's main window: every control the player uses, the news view, the links, the help
// hints, the notification-area icon and the launcher's own update check. Its creation runs the
// start-up work after the settings defaults.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AccountsPanel;
class ChatButton;
class LauncherTray;
class NewsPage;
class OnOffSwitch;
class QFrame;
class QHelpEvent;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QWebEngineView;
class SelfUpdateCheck;
class THintAccList;
class TImgBtn;
class UpdateControls;

class TFUpdater : public QWidget
{
    Q_OBJECT

public:
    // settingsPath: "settings.dll" beside the executable as it was started.
    explicit TFUpdater(const QString &settingsPath, QWidget *parent = nullptr);
    // Ends a running update first, while every control it reports to is still there.
    ~TFUpdater() override;

    // False when the settings could not be read: the program then ends without a message loop.
    bool creationSucceeded() const { return m_creationSucceeded; }

    bool LoadSettings();
    // False when the settings file refused the write; the player has been shown the error.
    bool UpdateRevision(const QString &rev);

    const QString &SettingsPath() const { return m_settingsPath; }
    const QStringList &SettingsList() const { return m_settingsList; }
    const QString &MachineKey() const { return m_machineKey; }

    // Navigations of the news view since the launcher last chose its page.
    int NavigationCount() const;

    // The chat panel while one is shown, else null.
    QWidget *ChatFrame() const { return m_chatFrame; }
    // Makes panel the chat panel, placed inside the window below its title row; an earlier one
    // is destroyed.
    void ShowChatFrame(QWidget *panel);
    // Destroys the chat panel and shows the window's own background and news again. Safe to call
    // from the panel's own handlers: the panel goes once they have returned.
    void ChatCloseClick();
    // The chat's login and password, settled by the chat button and kept from one chat to the next.
    QString ChatAccount() const;
    QString ChatPassword() const;

    // A balloon of the notification-area icon; empty text takes the balloon away.
    void ShowBalloon(const QString &text);

    // The pictures of the pause button: 0 pause, 1 resume.
    const QList<QIcon> &ImageList1() const { return m_imageList1; }
    // Refresh timer of the server rows, its period taken from the settings at creation.
    QTimer *ServiceStatusUpdate() const { return m_serviceStatusUpdate; }

    // The text colour of a label or list; the skin leaves it to each control.
    static void SetFontColor(QWidget *control, const QColor &colour);

public slots:
    // Brings the window back when a second launcher start asks for it.
    void restoreAndRaise();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    // Captions keep their place and take the size of their text, so later texts fit.
    void FitLabels();
    void FormCreate(const QString &settingsPath);
    void FormCloseQuery();

    QString HomePage() const;
    void Image2Click();
    void ImgBtn1Click();
    void ImgBtn2Click();
    void ImgBtn3Click();
    void ImgBtn4Click();
    void ImgBtn6Click();
    void WebBrowser1DownloadComplete();
    void CheckSelfUpdateTimer();
    void WebUpdate1Status(const QString &text, int statusCode, int errorCode);
    void WebUpdate1FileProgress(const QString &fileName, qint64 done, qint64 size);
    bool sAlphaHints1ShowHint(QWidget *control, QHelpEvent *event);
    void ToggleWindows();
    void ShowSettingsDialog();
    // The wide news view hides these; the normal view shows them again.
    QList<QWidget *> WideNewsHidden() const;

    QString m_settingsPath;
    QStringList m_settingsList;
    QString m_machineKey;
    bool m_creationSucceeded = false;

    QLabel *m_image3 = nullptr;
    QLabel *m_image1 = nullptr;
    QLabel *m_image2 = nullptr;
    TImgBtn *m_imgBtn6 = nullptr;
    TImgBtn *m_chatClose = nullptr;
    TImgBtn *m_imgBtn1 = nullptr;
    TImgBtn *m_imgBtn2 = nullptr;
    TImgBtn *m_imgBtn3 = nullptr;
    TImgBtn *m_imgBtn5 = nullptr;
    TImgBtn *m_imgBtn4 = nullptr;
    TImgBtn *m_imgBtn7 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label4 = nullptr;
    QLabel *m_label5 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_sLabel2 = nullptr;
    QLabel *m_sLabel3 = nullptr;
    QLabel *m_sLabel4 = nullptr;
    QLabel *m_sLabel5 = nullptr;
    QFrame *m_advGroupBox1 = nullptr;
    QWebEngineView *m_webBrowser1 = nullptr;
    NewsPage *m_newsPage = nullptr;
    OnOffSwitch *m_autoLoginSlider = nullptr;
    QListWidget *m_checkListBox1 = nullptr;
    QMenu *m_popupMenu2 = nullptr;
    QPushButton *m_acAdd = nullptr;
    QPushButton *m_acDel = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_sLabel1 = nullptr;
    QLabel *m_updateSize = nullptr;
    QProgressBar *m_gauge1 = nullptr;
    QProgressBar *m_gauge2 = nullptr;
    QPushButton *m_fullCheck = nullptr;
    QPushButton *m_sStop = nullptr;
    QPushButton *m_spause = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_languageRussian = nullptr;
    QPushButton *m_languageUkrainian = nullptr;
    QPushButton *m_languageEnglish = nullptr;

    QList<QLabel *> m_autoSizeLabels;
    QList<QIcon> m_imageList1;
    QTimer *m_checkSelfUpdate = nullptr;
    QTimer *m_serviceStatusUpdate = nullptr;
    SelfUpdateCheck *m_webUpdate1 = nullptr;
    LauncherTray *m_tray = nullptr;
    UpdateControls *m_updateControls = nullptr;
    AccountsPanel *m_accountsPanel = nullptr;
    ChatButton *m_chatButton = nullptr;
    QPointer<THintAccList> m_hintFrame;
    QPointer<QWidget> m_chatFrame;
    // Windows that N1 hid, to be shown again by the next N1.
    QList<QPointer<QWidget>> m_hiddenWindows;
};
