/*
 * Writes the launcher's built-in texts into the process-wide message table from a constant array
 * of key and text pairs. Each pair goes through SetSMsg in array order, so keys are trimmed and
 * upper-cased there and a later SetSMsg, such as one from a language file, replaces a text under
 * the same key. On an empty table the 40 entries take indexes 0 to 39 in array order, which sets
 * how far a lookup's scan runs for each key.
 */
#include "lang/DefaultMessages.h"

#include "lang/TextMessages.h"

#include <QStringView>

namespace {

// Views into the array's literals; the constexpr array has static storage, so the views stay valid
// for the whole run.
struct DefaultMessage
{
    QStringView key;
    QStringView text;
};

// Exact texts, trailing blanks included; "%s" is filled in where the message is shown.
constexpr DefaultMessage kDefaultMessages[] = {
    {u"rsErrSettings", u"Ошибка: settings.dll не найден ! "},
    {u"rsNameDesktopIcon", u"Play Aldoria "},
    {u"rsFullCheck0", u"Полная проверка"},
    {u"rsFullCheck1", u"Только папка system"},
    {u"rsUpdateString0", u"Клиента"},
    {u"rsUpdateString1", u"папки system"},
    {u"rsStopCheck", u"Попытка остановки..."},
    {u"rsStopCheckInfo", u"Обновление отменено пользователем"},
    {u"rsListBoxEmpty", u"Список аккаунтов пуст, пожалуйста добавьте аккаунт(ы)"},
    {u"rsErrAutoLogin", u"Выберите аккаунт из списка или отключите автологин"},
    {u"rsErrKestrelDir", u"Переместите Kestrel.exe в папку с игрой или запустите полною проверку"},
    {u"rsInputLoginTitle", u"Логин"},
    {u"rsInputLogin", u"Пожалуйста, введите Ваш логин:"},
    {u"rsInputPasswordTitle", u"Пароль"},
    {u"rsInputPassword", u"Пожалуйста, введите Ваш пароль:"},
    {u"rsErrInputLoginPassword", u"Некорректные данные. Пожалуйста повторите ввод аккаунта."},
    {u"rsUpdateError", u"Ошибка обновления "},
    {u"rsUpdateCompleted", u"Обновление  %s завершено"},
    {u"rsCheckFiles", u"Проверка файлов"},
    {u"rsCheckFile", u"Проверка "},
    {u"rsErrSelfUpdate", u"Ошибка обновления "},
    {u"rsHostAdd", u"Внесены изменения в файл Hosts"},
    {u"rsDownloadFile", u"Загрузка "},
    {u"rsExtractionFile", u"Извлечение "},
    {u"rsDownloadTheUpdateList", u"Загрузка списка обновления"},
    {u"rsRegLogin", u"Введите логин"},
    {u"rsRegLogin1", u"Минимальная длина логина - 6 символов"},
    {u"rsRegLogin2", u"Максимальная длина логина - 14 символов"},
    {u"rsRegPass", u"Введите пароль"},
    {u"rsRegPassLength", u"Минимальная длина пароля - 6 символов"},
    {u"rsRegPass2", u"Повторите ввод пароля"},
    {u"rsRegPass2Err", u"Ошибка! Пароли не совпадают!"},
    {u"rsRegEmail", u"Введите Email.Правильный email ускорит процедуру восстановления"},
    {u"rsRegTelephone", u"Введите телефон\\секретное слово.Правильный ответ на вопрос (телефон\\секретное "
                        u"слово) ускорит процедуру восстановления"},
    {u"rsRegPassErr", u"Введенное значение не может быть паролем."},
    {u"rsRegLoginErr", u"Введенное значение не может быть логином."},
    {u"rsRegSuccessfullyRegistered", u"Аккаунт %s успешно зарегистрирован.Приятной игры."},
    {u"rsRegUsernameIsNotAvailable", u"Логин %s занят, попробуйте другой."},
    // The launcher's own text after the 38 fixed ones: follows the update error when the hosts file
    // cannot be read or written.
    {u"rsErrHostsAccess", u"Нет доступа к файлу Hosts: запустите программу от имени администратора"},
    // Where the system is not Windows, the Windows game client runs only through Wine.
    {u"rsErrWineNeeded", u"Для запуска клиента игры (программы для Windows) нужен Wine. Установите Wine и "
                         u"нажмите «Играть» ещё раз."},
};

} // namespace

// Copies each view into a QString for SetSMsg. A second call finds every key already present and
// overwrites the value in place, so the count stays 40 and the indexes stay the same.
void LoadDefaultMessages()
{
    // Each SetSMsg takes and releases the table's lock on its own, so the entries are stored one
    // at a time.
    TTextMessages &messages = TextMessages();
    for (const DefaultMessage &message : kDefaultMessages)
        messages.SetSMsg(message.key.toString(), message.text.toString());
}
