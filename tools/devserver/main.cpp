// kestrel-devserver: the project's servers on this machine, for trying the launcher and tools.

#include "DevServer.h"
#include "QuitOnSignal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

void say(FILE *stream, const QString &text)
{
    // qPrintable turns the text into local 8-bit bytes; flushing at once keeps lines in order when
    // stdout and stderr share a terminal or are piped.
    std::fputs(qPrintable(text + u'\n'), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrel-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stands in for the project's servers on this machine: serves ROOT over HTTP (update sources\n"
        "under /updater/client/ and /updater/system/, news pages under /updater/web/, the self-update\n"
        "control file /selfupdate/Kestrel.ini saying no newer build unless ROOT holds one) and accepts\n"
        "and closes connections on the game ports 2106, 7777 and 7778 of ADDRESS. Prints the\n"
        "KESTREL_* variables that point the launcher here, then runs until interrupted."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("HTTP port; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("8080"));
    const QCommandLineOption root(QStringLiteral("root"),
                                  QStringLiteral("Web root; the default pages are copied in where missing."),
                                  QStringLiteral("DIR"), QDir::temp().filePath(u"kestrel-devserver"_qs));
    parser.addOptions({address, port, root});
    // process prints help, or reports an unknown option, and exits on its own.
    parser.process(app);

    QHostAddress host;
    bool portOk = false;
    // The range check is needed because the cast to quint16 below would wrap: 70000 would become
    // port 4464.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!host.setAddress(parser.value(address)) || !portOk || portNumber > 65535) {
        say(stderr, QStringLiteral("kestrel-devserver: --address needs an IP address and --port a number "
                                   "from 0 to 65535; see --help"));
        // Exit code 2 marks bad arguments, and 1 below marks a failure to set up.
        return 2;
    }

    DevServer server(parser.value(root));
    // The root is filled before any port opens, and listen is skipped if that fails.
    QString problem = server.prepareRoot();
    if (problem.isEmpty())
        problem = server.listen(host, static_cast<quint16>(portNumber));
    if (!problem.isEmpty()) {
        say(stderr, u"kestrel-devserver: "_qs + problem);
        return 1;
    }
    // Installed only after every port listens, so a failed start exits directly.
    QuitOnTerminationSignals();

    // stdout carries only these export lines in POSIX shell form, while the human note goes to
    // stderr; baseUrl is read after listen, so port 0 shows the chosen port.
    say(stdout, u"export KESTREL_PROJECT_WEB_HOST="_qs + server.baseUrl());
    say(stdout, u"export KESTREL_SERVICE_WEB_HOST="_qs + server.baseUrl());
    say(stdout, u"export KESTREL_GAME_SERVER_HOST="_qs + host.toString());
    say(stderr, QStringLiteral("kestrel-devserver: serving %1 at %2; game ports 2106, 7777, 7778 on %3; "
                               "Ctrl+C ends it")
                    .arg(QDir::toNativeSeparators(QDir(parser.value(root)).absolutePath()), server.baseUrl(),
                         host.toString()));
    // Runs until the event loop is quit, for example by SIGINT or SIGTERM on Unix, and exec's
    // result becomes the exit code.
    return app.exec();
}
