#pragma once
// The project's servers: compiled-in defaults, each overridable by a KESTREL_* environment variable.

#include <QString>

QString ProjectWebHost(); // "https://host" of the web site: news pages and update sources
QString ServiceWebHost(); // "http://host" of the service site: self-update, languages, registration
QString GameServerHost(); // address or host name of the login, game and chat servers
