// run.sh starts the kernel at a terminal with the project's library, its
// help and the Scilab link's module: a script piped into it finds all
// three. It builds in <root>/build, so the test runs only in that tree.
#include "helpdata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(RunSh, AScriptPipedIntoItFindsTheLibraryTheHelpAndTheScilabLink)
{
    QString const root = QStringLiteral(KALIX_SOURCE_DIR);
    if (QDir(QStringLiteral(KALIX_BINARY_DIR)).canonicalPath() !=
        QDir(root + QStringLiteral("/build")).canonicalPath())
        GTEST_SKIP() << "run.sh builds in " << root.toStdString() << "/build, not here";
    QFile page(QStringLiteral(KALIX_STAGE_DIR "/share/doc/ascii/igcd.help"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KALIX_SKIP_DEPS"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {root + QStringLiteral("/run.sh"), QStringLiteral("-S")});
    p.write("PRETTYPRINT := FALSE:\n"
            "?igcd\n"
            "print(Unquoted, \"plot: \" . expr2text(domtype(plot))):\n"
            "print(Unquoted, \"link: \" . expr2text(traperror(loadmod(\"numlink\")))):\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(300000));
    std::string const out = p.readAll().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out;
    EXPECT_NE(out.find(plainPage(page)), std::string::npos) << out;
    EXPECT_NE(out.find("plot: DOM_DOMAIN"), std::string::npos) << out;
#ifdef NUMLINK_DIR
    EXPECT_NE(out.find("link: 0"), std::string::npos) << out;
#endif
}

}  // namespace
