// The templates of the shipped command bar, read as the command pane reads
// them and evaluated in the real kernel with the shipped library: each one,
// its "#" filled with a simple value, must give a value without error and
// not come back as the call it was.
#include "shell_test.h"

#include "commandpane.h"
#include "uicore/command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <gtest/gtest.h>

namespace {

const QString kStage = QFileInfo(KALIX_PRO_UI).absolutePath() + "/../..";

// Reports how the template k came out: "error" with the message, "null",
// "call" with the function of an expression, "ident" with the type of its
// float value, or "value" with its type.
const char kReport[] = R"(kx_report := proc(k, e, r)
  local v;
begin
  k := "@@" . expr2text(k) . " ";
  if e <> 0 then print(Unquoted, k . "error " . expr2text(getlasterror()))
  elif nops(r) = 0 then print(Unquoted, k . "null")
  else
    v := op(r, 1);
    if domtype(v) = DOM_EXPR then print(Unquoted, k . "call " . expr2text(op(v, 0)))
    elif domtype(v) = DOM_IDENT then print(Unquoted, k . "ident " . expr2text(domtype(float(v))))
    else print(Unquoted, k . "value " . expr2text(domtype(v)))
    end_if
  end_if
end_proc:
)";

}  // namespace

TEST(CommandTemplates, EveryShippedTemplateEvaluatesInTheKernel)
{
    const QString kernel = kStage + "/linux/bin/kalix";
    const QString library = kStage + "/share/lib";
    if (!QFileInfo::exists(kernel))
        GTEST_SKIP() << "no staged kernel at " << qPrintable(kernel);
    auto* setup = new QFile(QString(KALIX_UI_DATA) + "/command_bar.xml");
    ASSERT_TRUE(setup->open(QIODevice::ReadOnly));
    std::unique_ptr<CommandPane> pane(new CommandPane(nullptr, nullptr, setup));

    // "#" stands for the selection; a simple number suits most templates,
    // these want an expression of their kind.
    const QMap<QString, QString> fills = {
        {"diff", "x^3 + x"},          {"expand", "(x + 1)^2"},
        {"subs", "x^2 + y"},          {"if", "1 < 2"},
        {"while", "FALSE"},           {"Degree", "x^3 + 2*x"},
        {"Coefficient", "x^3 + 2*x"}, {"Leading Coefficient", "3*x^2 + 1"},
        {"Division", "x^2 - 1"},      {"Value", "x^2 + 1"},
        {"Function Graph in 3D", "x*y"}, {"Sort", "[3, 1, 2]"},
    };
    QStringList labels, templates;
    QString script = kReport;
    for (Command* c : pane->findChildren<Command*>()) {
        const QString label = c->text().remove('&');
        QString text = c->argument();
        labels << label;
        templates << text;
        text.replace("#", fills.value(label, "2"));
        script += QString("kx_report(%1, traperror((kx_r := [(%2)])), kx_r):\n")
                      .arg(templates.size() - 1)
                      .arg(text);
    }
    ASSERT_GE(templates.size(), 20);

    QProcess kalix;
    kalix.start(kernel, {"-f", "-F", "-S", "-P", "pe", "-l", library});
    ASSERT_TRUE(kalix.waitForStarted());
    kalix.write(script.toUtf8());
    kalix.closeWriteChannel();
    ASSERT_TRUE(kalix.waitForFinished(120000));
    const QString out = QString::fromUtf8(kalix.readAllStandardOutput());

    // The plots go to files of their own.
    QRegularExpression written("plot written to (/tmp/kalix\\.\\d+\\.\\w+)/\\w+\\.xpd");
    for (auto it = written.globalMatch(out); it.hasNext();)
        QDir(it.next().captured(1)).removeRecursively();

    QRegularExpression report("@@(\\d+) (\\w+) ?(.*)");
    QMap<int, QPair<QString, QString>> outcome;
    for (auto it = report.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        outcome[m.captured(1).toInt()] = {m.captured(2), m.captured(3).trimmed()};
    }
    QRegularExpression head("^([A-Za-z_][A-Za-z_0-9:]*)\\(");
    for (int k = 0; k < templates.size(); ++k) {
        const std::string what = (labels[k] + ": " + templates[k]).toStdString();
        ASSERT_TRUE(outcome.contains(k)) << what << "\n" << out.toStdString();
        const QString kind = outcome[k].first, detail = outcome[k].second;
        EXPECT_NE(kind.toStdString(), "error") << what << " gave " << detail.toStdString();
        if (kind == "call") {
            EXPECT_NE(detail.toStdString(), head.match(templates[k]).captured(1).toStdString())
                << what << " came back unevaluated";
        }
        if (kind == "ident") {
            EXPECT_TRUE(detail == "DOM_FLOAT" || detail == "DOM_COMPLEX")
                << what << " is an unknown name";
        }
    }
}
