// An evaluation over a sheet shown in a plain text view, with a stand-in for
// the kernel connection that records the requests and sends nothing.
#ifndef KALIX_TESTS_KXNOTEBOOK_EVALUATION_TEST_H
#define KALIX_TESTS_KXNOTEBOOK_EVALUATION_TEST_H

#include "notebook/notebookevaluation.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetview.h"

#include <QStringList>
#include <QTextEdit>

#include <functional>

// A text view that shows a sheet to its evaluation.
class TestSheetView : public QTextEdit, public SheetView {
public:
    void showSheet(SheetDocument* sheet)
    {
        setDocument(sheet);
        sheet->setView(this);
    }
    QTextCursor viewCursor() const override { return textCursor(); }
    void showCursor(QTextCursor const& cursor) override
    {
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    bool viewReadOnly() const override { return isReadOnly(); }
};

// The kernel side: ready or absent, requests recorded.
class TestClient : public EvaluationClient {
public:
    explicit TestClient(SheetDocument* sheet = nullptr) : sheet(sheet) {}

    Notebook::KernelState kernelState() const override { return state; }
    bool hasKernel() const override { return state != Notebook::NoKernel; }
    void startKernel() override {}
    bool sendRequest(QString const& text, Notebook::RequestTag) override
    {
        sent << text;
        return true;
    }
    void sendStop() override {}
    bool hasSheet() const override { return sheet != nullptr; }
    SheetDocument* evaluatedSheet() const override { return sheet; }
    void showError(QString const& text) override { errors << text; }
    void showStatus(QString const& text) override { statuses << text; }
    void postNextStep() override {}
    void runLater(std::function<void()> work) override { work(); }

    SheetDocument* sheet;
    Notebook::KernelState state = Notebook::NoKernel;
    QStringList sent;
    QStringList errors;
    QStringList statuses;
};

#endif
