// kestrel-publish: what a server admin runs to publish a client folder as an update source.

#include "Publisher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// Appends the newline and converts through qPrintable, the local 8-bit encoding, before writing.
void say(FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrel-publish"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes a game client folder as a Kestrel update source: OUT_DIR receives files.lst.bz2 and\n"
        "every file as <path>.bz2. Put OUT_DIR on the web server as /updater/client/ (whole client)\n"
        "or /updater/system/ (the system folder only). Files unchanged since the last publish into\n"
        "OUT_DIR keep their .bz2; files no longer in the client lose theirs."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("CLIENT_DIR"),
                                 QStringLiteral("The game client folder to publish."));
    parser.addPositionalArgument(QStringLiteral("OUT_DIR"),
                                 QStringLiteral("Where the update source is written."));
    // The option has no default, so leaving out --rev gives an empty value that toInt rejects,
    // which makes the revision mandatory.
    const QCommandLineOption rev(QStringLiteral("rev"), QStringLiteral("Revision number of this file set."),
                                 QStringLiteral("N"));
    const QCommandLineOption critical(
        QStringLiteral("critical"),
        QStringLiteral("Files checked on every run, such as \"System/*\" (wildcards over paths with \"/\", "
                       "letter case ignored; repeatable). All others are checked on a full check or a "
                       "newer revision."),
        QStringLiteral("PATTERN"));
    const QCommandLineOption hosts(QStringLiteral("hosts"),
                                   QStringLiteral("Lines \"address host\" for the players' hosts files."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption self(QStringLiteral("self"),
                                  QStringLiteral("The launcher build the players should run."),
                                  QStringLiteral("FILE"));
    parser.addOptions({rev, critical, hosts, self});
    // process() handles --help and unknown options itself and ends the program.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    bool revisionOk = false;
    // "12" parses; "12x" or a value outside the int range sets revisionOk to false.
    const int revision = parser.value(rev).toInt(&revisionOk);
    // Exit status 2 means wrong usage, 1 a failed publish and 0 success.
    if (positional.size() != 2 || !revisionOk) {
        say(stderr, QStringLiteral("kestrel-publish: needs CLIENT_DIR, OUT_DIR and --rev N (a 32-bit "
                                   "integer); see --help"));
        return 2;
    }

    // Braced in PublishOptions field order: client folder, output folder, revision, every
    // --critical given, then the hosts and self files, which are empty when absent.
    Publisher publisher({positional[0], positional[1], revision, parser.values(critical), parser.value(hosts),
                         parser.value(self)});
    const bool published = publisher.run();
    // Warnings are printed whether or not the run succeeded.
    for (const QString &warning : publisher.warnings())
        say(stderr, u"kestrel-publish: warning: "_qs + warning);
    if (!published) {
        for (const QString &error : publisher.errors())
            say(stderr, u"kestrel-publish: "_qs + error);
        say(stderr, QStringLiteral("kestrel-publish: files.lst.bz2 was left as it was"));
        return 1;
    }
    // fileCount includes the launcher build; after a successful run it equals compressed plus
    // reused.
    say(stdout, QStringLiteral("revision %1: %2 files (%3 compressed, %4 reused, %5 removed) in %6")
                    .arg(revision)
                    .arg(publisher.fileCount())
                    .arg(publisher.compressedCount())
                    .arg(publisher.reusedCount())
                    .arg(publisher.removedCount())
                    .arg(QDir::toNativeSeparators(QDir(positional[1]).filePath(u"files.lst.bz2"_qs))));
    return 0;
}
