// The shipped help read back: the members of the staged help file, its
// pages as the help window shows them, and the staged kernel to run.
#ifndef KALIX_TESTS_HELPDATA_HELPDATA_H
#define KALIX_TESTS_HELPDATA_HELPDATA_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace HelpGen {
struct Book;
}

// The warnings (and worse) given while one is alive.
class Warnings {
public:
    Warnings();
    ~Warnings();
    QStringList const& messages() const;
};

// Every member of a zip by name; empty when it cannot be read.
QMap<QString, QByteArray> readZip(QString const& path);

struct ShippedExample {
    QString input;
    QString output;
};

// A help page as shown: the text of each paragraph, input and output (the
// runs of one block joined), its links and anchors, its calculations.
struct ShippedPage {
    QStringList blocks;
    QStringList links;
    QSet<QString> anchors;
    QList<ShippedExample> examples;
};
ShippedPage readPage(QByteArray const& sheet);

// The help source, read as the generator reads it.
HelpGen::Book const& helpSource();

// Whether the Scilab link can start Scilab here: scilab-cli is installed
// and the build made the link's module with its gateway.
bool scilabInstalled();

// Runs the staged kernel with the staged library over the input (the
// kernel's help folder given with -h when help is not empty; the modules
// folder of the build's numlink, when there is one, with -m); all it
// prints.
std::string runKernel(std::string const& input, std::string const& help = std::string());
// A terminal page file's text as the kernel writes it on a pipe: without
// the bold escapes that the pager shows.
std::string plainPage(QFile& page);

// The same for several inputs, a few kernels at a time.
std::vector<std::string> runKernels(std::vector<std::string> const& inputs,
                                    std::string const& help = std::string());

#endif
