// The default formats of a notebook, with its start-up script and command
// and its title, and their XML document ("_settings.xml" in a notebook, the
// user's "notebook_settings.xml").
#ifndef KALIX_SHEET_NOTEBOOKSETTINGS_H
#define KALIX_SHEET_NOTEBOOKSETTINGS_H

#include "mut/mut_token.h"
#include "sheetio/xmlio.h"
#include "styles/style.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTextFormat>

// Name of the user's notebook defaults in the data folder.
extern const QString kNotebookSettingsFileName;

class QIODevice;

// Formats are addressed by item kind: "body", "td", "kxIn", "kxOut" or
// "calc" (tokens of the XML name table). Pixel lengths in the formats refer
// to the resolution given at construction.
class NotebookSettings {
public:
    explicit NotebookSettings(QSize const& resolution);

    QSize dpi() const { return mResolution; }

    QTextCharFormat defaultCharFormat(Mut::Token item) const;
    void setDefaultCharFormat(QTextCharFormat const& format, Mut::Token item);
    MathFormat defaultMathFormat(Mut::Token item) const;
    void setDefaultMathFormat(MathFormat const& format, Mut::Token item);
    QTextBlockFormat defaultBlockFormat(Mut::Token item) const;
    void setDefaultBlockFormat(QTextBlockFormat const& format, Mut::Token item);
    QTextTableFormat defaultTableFormat(Mut::Token item) const;
    void setDefaultTableFormat(QTextTableFormat const& format, Mut::Token item);
    QTextFrameFormat defaultFrameFormat(Mut::Token item) const;
    void setDefaultFrameFormat(QTextFrameFormat const& format, Mut::Token item);
    QTextListFormat defaultListFormat(Mut::Token item) const;
    void setDefaultListFormat(QTextListFormat const& format, Mut::Token item);
    PageStyle defaultPageStyle(Mut::Token item) const;
    void setDefaultPageStyle(PageStyle const& style, Mut::Token item);

    QString const& startUpScript() const { return mStartUpScript; }
    void setStartUpScript(QString const& text) { mStartUpScript = text; }
    QString const& startUpCommand() const { return mStartUpCommand; }
    void setStartUpCommand(QString const& text) { mStartUpCommand = text; }
    QString const& documentTitle() const { return mDocumentTitle; }
    void setDocumentTitle(QString const& text) { mDocumentTitle = text; }

    // The settings document; userDefaults leaves out title and start-up.
    // Throws IOException on a short write.
    void putXml(QIODevice& device, bool userDefaults) const;
    // The whole settings document as putXml writes it.
    QByteArray toXml(bool userDefaults) const;
    // Parses a settings document over these values; false when the parse
    // threw (what was read before stays).
    bool readXml(QIODevice& device);
    // Writes the styles to "notebook_settings.xml" in the user's data
    // folder; a failed write leaves no file.
    bool saveUserSettings() const;

private:
    friend class NotebookSettingsHandler;

    QSize mResolution;
    QTextCharFormat mBodyChar, mCellChar, mInputChar, mOutputChar;
    MathFormat mOutputMath;
    QTextBlockFormat mBodyBlock, mCellBlock, mInputBlock, mOutputBlock;
    QTextTableFormat mTable;
    QTextFrameFormat mFrame, mCalcFrame;
    QTextListFormat mList;
    PageStyle mPage;
    QString mStartUpScript;
    QString mStartUpCommand;
    QString mDocumentTitle;
};

// Reads a settings document into a NotebookSettings.
class NotebookSettingsHandler : public ZelXmlHandler {
public:
    explicit NotebookSettingsHandler(NotebookSettings& settings) : mSettings(settings) {}

    // Throws IOException 2 (read) or 5 (XML syntax).
    static void parseSettings(NotebookSettings& settings, QIODevice& device);

    void startElement(int nsid, int id, std::vector<Xml::Attribute> const& attributes) override;
    void endElement(int nsid, int id) override;
    void characterData(char const* data, unsigned int length) override;

private:
    void readStyle(int id, std::vector<Xml::Attribute> const& attributes);

    NotebookSettings& mSettings;
    bool mCollect = false;
    QByteArray mText;
};

#endif
