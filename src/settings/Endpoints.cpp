/*
 * Each host is its environment variable, or the compiled default when that is unset or only
 * blanks, then trimmed with every trailing "/" cut.
 */
#include "settings/Endpoints.h"

#include <QtGlobal>

namespace {

// Paths are appended with a leading "/", so a configured trailing one is dropped.
QString endpoint(const char *variable, const char *compiledDefault)
{
    QString value = qEnvironmentVariable(variable);
    if (value.trimmed().isEmpty())
        value = QString::fromUtf8(compiledDefault);
    value = value.trimmed();
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

} // namespace

QString ProjectWebHost()
{
    return endpoint("KESTREL_PROJECT_WEB_HOST", KESTREL_DEFAULT_PROJECT_WEB_HOST);
}

QString ServiceWebHost()
{
    return endpoint("KESTREL_SERVICE_WEB_HOST", KESTREL_DEFAULT_SERVICE_WEB_HOST);
}

QString GameServerHost()
{
    return endpoint("KESTREL_GAME_SERVER_HOST", KESTREL_DEFAULT_GAME_SERVER_HOST);
}
