// Values kept as lists of expressions (sequences, matrices, colour functions,
// text orientations): their dialogs, the one-line summaries read from real
// documents, and the writing of an accepted dialog as one undo step.
#include "plotgrid_test.h"
#include "LUMO/property/plotexprdialogs.h"
#include "LUMO/property/plotexprproperties.h"
#include "LUMO/property/plotproperties.h"
#include "LUMO/property/plotpropertiesimpl.h"
#include "LUMO/property/plotpropertiesview.h"
#include "LUMO/property/plotpropertyeditors.h"
#include "dom/mdom_range.h"
#include "plot/plot_tokens.h"
#include "uicore/dialoghelpers.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QTest>

#include <climits>

using namespace PlotDom;
using namespace LumoTest;

namespace {

// An implicit 3D plot with contours and colour functions, and the two
// transformations with their matrices.
const char* const exprXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"200\" Height=\"100\" Consistent=\"1\">"
    "<Scene2d><CoordinateSystem2d Consistent=\"1\">"
    "<Transform2d Type=\"Transform2d\">"
    "<Matrix2d><IExpr>1</IExpr><IExpr>0</IExpr><IExpr>0</IExpr><IExpr>1</IExpr></Matrix2d>"
    "</Transform2d>"
    "</CoordinateSystem2d></Scene2d>"
    "<Scene3d><CoordinateSystem3d>"
    "<Obj3d Type=\"Implicit3d\" Consistent=\"1\">"
    "<ExprSeq Opt=\"Contours\"><IExpr>a</IExpr><IExpr>b</IExpr><IExpr>c</IExpr></ExprSeq>"
    "<ColorFunc Opt=\"LineColorFunction\"><IExpr>p</IExpr></ColorFunc>"
    "<ColorFunc Opt=\"FillColorFunction\"><IExpr>r</IExpr><IExpr>g</IExpr><IExpr>b</IExpr><IExpr>a</IExpr></ColorFunc>"
    "</Obj3d>"
    "<Transform3d Type=\"Transform3d\">"
    "<Matrix3d><IExpr>1</IExpr><IExpr>2</IExpr><IExpr>3</IExpr><IExpr>4</IExpr><IExpr>5</IExpr>"
    "<IExpr>6</IExpr><IExpr>7</IExpr><IExpr>8</IExpr><IExpr>9</IExpr></Matrix3d>"
    "</Transform3d></CoordinateSystem3d></Scene3d>"
    "</Canvas>\n";

// Runs act; each multi-line dialog that shows gets the next answer (OK), or
// Cancel for a null one. The texts they started with, in order.
QStringList answeringEditors(QStringList answers, const std::function<void()>& act)
{
    // The answers are a copy that is used up from the front, one for each dialog. The starting
    // text is read before the answer replaces it, so the result shows what each editor was opened
    // with.
    QStringList seen;
    ModalWatcher watcher([&](QWidget* w) {
        PlotMultiLineEditDlg* dlg = qobject_cast<PlotMultiLineEditDlg*>(w);
        if (!dlg || answers.isEmpty())
            return;
        seen << dlg->text();
        const QString answer = answers.takeFirst();
        // A null string and an empty one differ here: QString() cancels, while "" accepts an empty
        // expression.
        if (answer.isNull()) {
            dlg->reject();
        } else {
            dlg->setText(answer);
            dlg->accept();
        }
    });
    act();
    return seen;
}

// These are the texts as the rows display them, shortened to the first line. The whole expressions
// come from dlg.expressions().
QStringList rows(ExprSeqPropertyDlg& dlg)
{
    QStringList shown;
    QListWidget* list = static_cast<QListWidget*>(dlg.view());
    for (int r = 0; r < list->count(); ++r)
        shown << list->item(r)->text();
    return shown;
}

// Rejects as the Cancel button does.
void cancel(QDialog& dlg)
{
    // Called through the base class, where reject is public; the virtual call reaches the dialog's
    // own version.
    dlg.reject();
}

// Presses the dialog's OK button.
void clickOk(QDialog& dlg)
{
    // Pressing the real button runs the dialog's own checks, so it may refuse and stay open with
    // its values unsaved. The button is found by its label, whatever its position.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "OK")
            b->click();
}

// Base is a parameter of its own because the accessor may be declared in a base class: a
// Matrix2dPropertyDlg is filled through MatrixPropertyDlg::elementEditor. Fields beyond the end of
// texts keep what they hold.
template <class Dlg, class Base>
void setTexts(Dlg& dlg, PlotMultiLineEdit* (Base::*editor)(int) const, const QStringList& texts)
{
    for (int k = 0; k < texts.size(); ++k)
        (dlg.*editor)(k)->setText(texts.at(k));
}

// Drives a property the way the grid does, without showing the grid: load a document, select an
// element, run a row's button, commit it and read the document back. The rows follow the selection
// and entries() reads from object, so both have to name the same element.
struct ExprProperties : PlotGridTest {
    void SetUp() override
    {
        load(exprXml);
        function = find(doc->documentElement(), tok_Obj3d);
        transform2d = find(doc->documentElement(), tok_Transform2d);
        transform3d = find(doc->documentElement(), tok_Transform3d);
        // The tests use these pointers unchecked, so a missing element ends the setup here.
        ASSERT_TRUE(function && transform2d && transform3d);
        select(function);
    }
    // Hides the base version in order to keep object in step with the selection. Calling the base
    // one directly would leave entries() reading the element selected before.
    void select(MDom::Element* e)
    {
        object = e;
        PlotGridTest::select(e);
    }

    // This name hides the base template, hence the qualified call. The result is null when the row
    // is missing or is no expression list, and shown() does not check for that.
    ExprSeqBaseProperty* property(const QString& title) { return PlotGridTest::property<ExprSeqBaseProperty>(title); }
    QString shown(const QString& title) { return property(title)->data(Qt::DisplayRole).toString(); }
    // The texts of the IExpr children of the child tagged tag (with Opt
    // opt); "<none>" without it.
    QStringList entries(Mut::Token tag, Mut::Token opt = Mut::Token())
    {
        MDom::Element* c = optChild(object, tag, opt);
        if (!c)
            return {"<none>"};
        QStringList texts;
        for (MDom::Node* e = c->firstChild(); e; e = e->nextSibling()) {
            QString t;
            // An entry that cannot be read still takes its place in the list, so the count and the
            // order stay true.
            texts << (getElemText(e, t) ? t : "<unreadable>");
        }
        return texts;
    }
    // Runs the row's "..." button with answer acting on its dialog (which
    // must end it); the button, for the grid to commit.
    std::unique_ptr<PlotPropertyBttn> runButton(ExprSeqBaseProperty* p,
                                                const std::function<void(QDialog*)>& answer)
    {
        // The caller owns the button, as the editor is created without a parent. The order
        // matters: setEditorData fills the dialog before edit() shows it, and the watcher has to
        // exist before edit() blocks.
        std::unique_ptr<PlotPropertyBttn> b(qobject_cast<PlotPropertyBttn*>(p->createEditor(nullptr)));
        EXPECT_TRUE(b && b->editor());
        p->setEditorData(b.get());
        bool answered = false;
        ModalWatcher watcher([&](QWidget* w) {
            // The flag keeps answer from running twice if the watcher meets the dialog again.
            if (w == b->editor() && !answered) {
                answered = true;
                answer(b->editor());
            }
        });
        b->edit();
        // An accepted value is still only pending in the button. The caller either passes it to
        // getEditorData, which writes it, or lets the button go, which drops it.
        return b;
    }

    // None of these pointers owns its element; the document does.
    MDom::Element* object = nullptr;
    MDom::Element *function = nullptr, *transform2d = nullptr, *transform3d = nullptr;
};

}  // namespace

TEST_F(ExprProperties, SummariesReadTheDocument)
{
    // A sequence shows its first entry and dots for the rest. A single-entry colour function shows
    // without brackets, and a missing child gives an empty cell. The 2D matrix is written out in
    // full, the 3D one with its first row only.
    EXPECT_EQ(shown("Contours"), "[a,...");
    EXPECT_EQ(shown("XContours"), "");
    EXPECT_EQ(shown("LineColorFunction"), "p");
    EXPECT_EQ(shown("FillColorFunction"), "[r,...");
    select(transform2d);
    EXPECT_EQ(shown("Matrix2d"), "[[1,0],[0,1]]");
    select(transform3d);
    EXPECT_EQ(shown("Matrix3d"), "[[1,2,3],...]");
}

TEST_F(ExprProperties, SummariesOfShortAndUnreadableValues)
{
    // One sequence entry, a first entry of two lines, none at all.
    ExprSeqBaseProperty* seq = property("Contours");
    // The closing bracket appears only when the whole value fits. An entry of two lines is cut at
    // the line feed and ends in dots, whether or not another entry follows.
    EXPECT_EQ(seq->formatDisplay({"a"}), "[a]");
    EXPECT_EQ(seq->formatDisplay({"x\ny", "b"}), "[x...");
    EXPECT_EQ(seq->formatDisplay({"x\ny"}), "[x...");
    EXPECT_EQ(seq->formatDisplay({}), "");
    // The text for an empty value is empty but not null.
    EXPECT_FALSE(seq->formatDisplay({}).isNull());
    // The loaded XML has no text orientation, so the property is built by hand on a PropInfo
    // element that names it. The reference keeps that element alive while the property is in use.
    Mut::Ref<MDom::Element> info = doc->createElement(tok_PropInfo);
    info->setAttribute(tok_Dom, Mut::TokenVariant(tok_TextOrientation));
    TextOrientationProperty orientation(static_cast<PropInfo*>(info.get()), nullptr);
    // The six coordinates show as two groups of three. One missing text leaves the cell empty
    // instead of showing a partial value.
    EXPECT_EQ(orientation.formatDisplay({"1", "2", "3", "4", "5", "6"}), "[[1,2,3],[4,5,6]]");
    EXPECT_EQ(orientation.formatDisplay({"1", "2", "3", "4", "5"}), "");
    EXPECT_EQ(property("LineColorFunction")->formatDisplay({"p\nq"}), "p...");
    // The summary reads only what it shows.
    EXPECT_EQ(property("Contours")->modelExpressions(2), QStringList({"a", "b"}));
    select(transform3d);
    // A matrix with too few entries also shows nothing: two of nine here, three of four below.
    EXPECT_EQ(property("Matrix3d")->formatDisplay({"1", "2"}), "");
    select(transform2d);
    EXPECT_EQ(property("Matrix2d")->formatDisplay({"1", "2", "3"}), "");

    // A matrix element whose content is no text: it is skipped but counts,
    // so the cell is empty and the dialog gets the readable texts padded.
    MDom::Element* matrix = find(object, tok_Matrix2d);
    // The second of the four elements loses its text and gets an empty IExpr element as its
    // content, which cannot be read as text.
    MDom::Node* second = matrix->firstChild()->nextSibling();
    second->removeChild(second->firstChild());
    second->replaceChildrenRaw(nullptr, 0, doc->createElement(tok_IExpr));
    ExprSeqBaseProperty* m = property("Matrix2d");
    // The matrix was 1, 0, 0, 1 and its second entry drops out, which leaves 1, 0, 1. The limit of
    // 4 is still used up, because the skipped entry counts.
    EXPECT_EQ(m->modelExpressions(4), QStringList({"1", "0", "1"}));
    EXPECT_EQ(shown("Matrix2d"), "");
    Matrix2dPropertyDlg dlg(nullptr);
    m->setDialogData(&dlg);
    // The readable texts move up to the front and a null text fills the fourth place.
    EXPECT_EQ(dlg.matrix(), QStringList({"1", "0", "1", QString()}));
}

TEST_F(ExprProperties, AnAcceptedMatrixShowsAtOnceAndIsOneUndoStep)
{
    select(transform2d);
    ExprSeqBaseProperty* p = property("Matrix2d");
    auto b = runButton(p, [](QDialog* d) {
        Matrix2dPropertyDlg* dlg = qobject_cast<Matrix2dPropertyDlg*>(d);
        // The dialog starts from the values in the document, put there by setEditorData.
        EXPECT_EQ(dlg->elementEditor(0)->text(), "1");
        // The third text holds a line feed, so the summary shows the first row whole and stops
        // after the c of the second.
        setTexts(*dlg, &MatrixPropertyDlg::elementEditor, {"a", "b", "c\nd", "e"});
        clickOk(*dlg);
    });
    // Shown before the grid stores it; the document is untouched yet.
    EXPECT_EQ(shown("Matrix2d"), "[[a,b],[c...");
    EXPECT_EQ(entries(tok_Matrix2d), QStringList({"1", "0", "0", "1"}));
    // This is the step that writes. Clearing the cached display afterwards makes the next summary
    // come from the document and not from the pending value.
    p->getEditorData(b.get());
    p->clearCachedDisplay();
    EXPECT_EQ(entries(tok_Matrix2d), QStringList({"a", "b", "c\nd", "e"}));
    EXPECT_EQ(shown("Matrix2d"), "[[a,b],[c...");
    doc->undo();
    EXPECT_EQ(entries(tok_Matrix2d), QStringList({"1", "0", "0", "1"}));
    EXPECT_EQ(shown("Matrix2d"), "[[1,0],[0,1]]");
    // One undo brought the old matrix back and nothing is left to undo, so all four entries were
    // written as a single step.
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(ExprProperties, AnAbandonedEditLeavesNoSummary)
{
    select(transform3d);
    ExprSeqBaseProperty* p = property("Matrix3d");
    {
        // The button lives only in this block. Its end destroys the button without a call to
        // getEditorData, and the pending summary has to go with it.
        auto b = runButton(p, [](QDialog* d) {
            MatrixPropertyDlg* dlg = qobject_cast<MatrixPropertyDlg*>(d);
            setTexts(*dlg, &MatrixPropertyDlg::elementEditor, {"x", "y", "z", "1", "1", "1", "1", "1", "1"});
            clickOk(*dlg);
        });
        EXPECT_EQ(shown("Matrix3d"), "[[x,y,z],...]");
    }
    // The grid dropped the editor without committing it.
    EXPECT_EQ(shown("Matrix3d"), "[[1,2,3],...]");
    EXPECT_FALSE(doc->canUndo());
    // A rejected dialog writes nothing either.
    auto b = runButton(p, [](QDialog* d) { d->reject(); });
    // After a rejected dialog even the commit call must leave the document and its undo list
    // alone.
    p->getEditorData(b.get());
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(ExprProperties, SequencesAndColourFunctionsWriteTheirEntries)
{
    // The sequence dialog gets every entry; an empty list removes them all.
    ExprSeqBaseProperty* seq = property("Contours");
    auto b = runButton(seq, [](QDialog* d) {
        ExprSeqPropertyDlg* dlg = qobject_cast<ExprSeqPropertyDlg*>(d);
        EXPECT_EQ(dlg->windowTitle(), "Contours");
        EXPECT_EQ(dlg->expressions(), QStringList({"a", "b", "c"}));
        // checkReturnValue commits the rows and ends the dialog, so no button has to be pressed.
        dlg->removeAllItems();
        dlg->checkReturnValue();
    });
    seq->getEditorData(b.get());
    EXPECT_EQ(entries(tok_ExprSeq, tok_Contours), QStringList());
    EXPECT_EQ(shown("Contours"), "");
    // No child and nothing given: nothing written.
    ExprSeqBaseProperty* x = property("XContours");
    b = runButton(x, [](QDialog* d) { qobject_cast<ExprSeqPropertyDlg*>(d)->checkReturnValue(); });
    x->getEditorData(b.get());
    // An empty list does not create the element that was missing before. Only the two expressions
    // given next do, and the line feed in the second one is kept.
    EXPECT_EQ(entries(tok_ExprSeq, tok_XContours), QStringList({"<none>"}));
    b = runButton(x, [](QDialog* d) {
        ExprSeqPropertyDlg* dlg = qobject_cast<ExprSeqPropertyDlg*>(d);
        dlg->setExpressions({"1", "2\n3"});
        dlg->checkReturnValue();
    });
    x->getEditorData(b.get());
    EXPECT_EQ(entries(tok_ExprSeq, tok_XContours), QStringList({"1", "2\n3"}));

    // A procedure opens in procedure mode; an empty one leaves a single
    // empty entry, in one undo step.
    ExprSeqBaseProperty* line = property("LineColorFunction");
    b = runButton(line, [](QDialog* d) {
        ColorFuncPropertyDlg* dlg = qobject_cast<ColorFuncPropertyDlg*>(d);
        // The stored function has a single entry, which opens the dialog as a procedure. The fill
        // colour below has four and opens as components.
        EXPECT_FALSE(dlg->useRgba());
        EXPECT_TRUE(dlg->procedureButton()->isChecked());
        EXPECT_EQ(dlg->procedure(), "p");
        dlg->procedureEditor()->setPlainText("");
        clickOk(*dlg);
    });
    EXPECT_EQ(shown("LineColorFunction"), "");
    line->getEditorData(b.get());
    line->clearCachedDisplay();
    // The entry is emptied, not removed. Since one undo brings "p" back, the old and the new value
    // were exchanged in one step.
    EXPECT_EQ(entries(tok_ColorFunc, tok_LineColorFunction), QStringList({QString()}));
    doc->undo();
    EXPECT_EQ(entries(tok_ColorFunc, tok_LineColorFunction), QStringList({"p"}));
    doc->redo();

    // Components open in component mode and come back as four entries; a
    // procedure replaces them.
    ExprSeqBaseProperty* fill = property("FillColorFunction");
    b = runButton(fill, [](QDialog* d) {
        ColorFuncPropertyDlg* dlg = qobject_cast<ColorFuncPropertyDlg*>(d);
        EXPECT_TRUE(dlg->useRgba());
        EXPECT_EQ(dlg->rgba(), QStringList({"r", "g", "b", "a"}));
        dlg->componentEditor(3)->setText("");
        clickOk(*dlg);
    });
    fill->getEditorData(b.get());
    // The void alpha is written as an empty fourth entry, so the function still has its four
    // components.
    EXPECT_EQ(entries(tok_ColorFunc, tok_FillColorFunction), QStringList({"r", "g", "b", QString()}));
    b = runButton(fill, [](QDialog* d) {
        ColorFuncPropertyDlg* dlg = qobject_cast<ColorFuncPropertyDlg*>(d);
        dlg->procedureButton()->click();
        dlg->procedureEditor()->setPlainText("q");
        clickOk(*dlg);
    });
    fill->getEditorData(b.get());
    // The single procedure entry takes the place of all four components; none of them stays behind
    // it.
    EXPECT_EQ(entries(tok_ColorFunc, tok_FillColorFunction), QStringList({"q"}));
    EXPECT_EQ(shown("FillColorFunction"), "q");
}

TEST_F(ExprProperties, SequencesReadBackWhatWasWritten)
{
    // Random sequences, texts with blanks, line feeds and empty ones
    // included, come back whole after the write.
    QRandomGenerator rng(114);
    // The generator has a fixed seed, so each run tries the same values and a failing round can be
    // repeated.
    ExprSeqBaseProperty* seq = property("Contours");
    const QString alphabet = QStringLiteral("ab1+- \n*()^");
    for (int round = 0; round < 40; ++round) {
        QStringList value;
        // bounded(6) gives 0 to 5 entries and bounded(8) below gives texts of 0 to 7 characters,
        // so empty sequences and empty entries can both come up.
        const int n = int(rng.bounded(6));
        for (int i = 0; i < n; ++i) {
            QString text;
            const int len = int(rng.bounded(8));
            for (int c = 0; c < len; ++c)
                text += alphabet.at(int(rng.bounded(alphabet.size())));
            value << text;
        }
        // Every round edits the same property, so each write has to replace the entries of the
        // round before, whether there were more or fewer of them.
        auto b = runButton(seq, [&](QDialog* d) {
            ExprSeqPropertyDlg* dlg = qobject_cast<ExprSeqPropertyDlg*>(d);
            dlg->setExpressions(value);
            dlg->checkReturnValue();
        });
        seq->getEditorData(b.get());
        seq->clearCachedDisplay();
        // INT_MAX lifts the limit that the summaries use, so the sequence is read to its end.
        QStringList back = seq->modelExpressions(INT_MAX);
        // An empty entry reads back as a null text.
        for (QString& t : back)
            if (t.isNull())
                t = "";
        // The entries are joined with "|", which the alphabet lacks, so the message shows where
        // one ends. The assertion stops at the first bad round, before later ones overwrite the
        // value.
        ASSERT_EQ(back, value) << "round " << round << ": " << value.join("|").toStdString();
    }
}

// --- the dialogs -------------------------------------------------------------

TEST(ExprSeqDialog, RowsInsertAndEveryRejectionRestore)
{
    ExprSeqPropertyDlg dlg("Contours", nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Contours");
    EXPECT_EQ(dlg.removeAllButton()->toolTip(), "Remove all expressions");
    dlg.setExpressions({"a", "x\ny", "\nz"});
    // A row is cut at its first line feed, so "\nz" shows as dots alone. The expressions
    // themselves stay whole.
    EXPECT_EQ(rows(dlg), QStringList({"a", "x...", "..."}));
    EXPECT_EQ(dlg.expressions(), QStringList({"a", "x\ny", "\nz"}));

    // No current row: the new expression goes to the top; an empty one too.
    EXPECT_EQ(answeringEditors({"n"}, [&] { dlg.insertItem(); }), QStringList({""}));
    EXPECT_EQ(rows(dlg).first(), "n");
    // Clears the current row, so that this insertion goes to the top as well and not below a row.
    static_cast<QListWidget*>(dlg.view())->setCurrentRow(-1);
    answeringEditors({""}, [&] { dlg.insertItem(); });
    EXPECT_EQ(rows(dlg), QStringList({"", "n", "a", "x...", "..."}));
    // A cancelled editor changes nothing.
    answeringEditors({QString()}, [&] { dlg.insertItem(); });
    // Still the three original rows and the two inserted ones.
    EXPECT_EQ(rows(dlg).size(), 5);

    // Cancel, Escape and closing bring the list back, now and next time.
    const QStringList before = {"a", "x\ny", "\nz"};
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // The rows are emptied before the dialog opens, so the three that show afterwards can only
        // come from the saved list. The insertions above were never committed and do not come back
        // either.
        dlg.removeAllItems();
        ModalWatcher watcher([&](QWidget* w) {
            // The watcher reacts to this dialog only, and way selects how it is rejected.
            if (w != &dlg)
                return;
            if (way == 0)
                cancel(dlg);
            else if (way == 1)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_EQ(dlg.expressions(), before);
        EXPECT_EQ(rows(dlg), QStringList({"a", "x...", "..."}));
    }
    // Edit keeps line breaks; OK on an empty list gives an empty list.
    static_cast<QListWidget*>(dlg.view())->setCurrentRow(0);
    answeringEditors({"p\nq"}, [&] { dlg.editItem(); });
    dlg.checkReturnValue();
    // The commit takes the edited text whole, although its row shows only the first line.
    EXPECT_EQ(dlg.expressions().first(), "p\nq");
    dlg.removeAllItems();
    dlg.checkReturnValue();
    EXPECT_TRUE(dlg.expressions().isEmpty());
}

TEST(MatrixDialogs, VoidElementsAreRefusedOncePerOk)
{
    Matrix2dPropertyDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "2D Transformation Matrix");
    // size() counts the matrix elements here; it is not the widget's size.
    EXPECT_EQ(dlg.size(), 4);
    // Elements are numbered by rows from 0 and named from 1: index 2 in a matrix two wide is row
    // 2, column 1. Index 5 in the 3D matrix below is row 2, column 3.
    EXPECT_EQ(dlg.elementEditor(2)->name(), "Matrix Element (2, 1)");
    dlg.setMatrix({"1", "0", "0", "1"});
    setTexts(dlg, &MatrixPropertyDlg::elementEditor, {"a", "", "c", "d"});
    EXPECT_EQ(answeringBoxes([&] { clickOk(dlg); }),
              QStringList({"Matrix Editor: An expression is void."}));
    // A refused OK saves nothing, yet the fields keep what was typed, so the user can fill the
    // gap.
    EXPECT_EQ(dlg.matrix(), QStringList({"1", "0", "0", "1"}));
    EXPECT_EQ(dlg.elementEditor(1)->text(), "");
    // Blanks are no void element.
    dlg.elementEditor(1)->setText(" ");
    EXPECT_TRUE(answeringBoxes([&] { clickOk(dlg); }).isEmpty());
    EXPECT_EQ(dlg.matrix(), QStringList({"a", " ", "c", "d"}));
    // Cancel shows the saved texts again.
    dlg.elementEditor(0)->setText("zz");
    // Cancelling goes back to the texts of the last accepted OK, which is "a" and no longer the
    // "1" set at the start.
    cancel(dlg);
    EXPECT_EQ(dlg.elementEditor(0)->text(), "a");

    Matrix3dPropertyDlg dlg3(nullptr);
    EXPECT_EQ(dlg3.size(), 9);
    EXPECT_EQ(dlg3.windowTitle(), "3D Transformation Matrix");
    EXPECT_EQ(dlg3.elementEditor(5)->name(), "Matrix Element (2, 3)");
}

TEST(ColorFuncDialog, ComponentsAreAllOrNoneAndProceduresSwitchTheMode)
{
    ColorFuncPropertyDlg dlg(nullptr);
    // With neither components nor a procedure the dialog opens in component mode.
    dlg.setRgba({});
    dlg.setProcedure(QString());
    EXPECT_TRUE(dlg.rgbaButton()->isChecked());
    EXPECT_FALSE(dlg.procedureEditor()->isEnabled());
    clickOk(dlg);
    // All components void is a valid answer and is saved as an empty list, not as four empty
    // texts.
    EXPECT_TRUE(dlg.rgba().isEmpty());
    EXPECT_TRUE(dlg.useRgba());

    // Only red and green: refused, nothing saved.
    dlg.componentEditor(0)->setText("r");
    dlg.componentEditor(1)->setText("g");
    // Red and green are given and blue is not. The three must be given together or not at all,
    // while alpha may stand alone, as the next case shows.
    EXPECT_EQ(answeringBoxes([&] { clickOk(dlg); }),
              QStringList({"Color Function Input: One of the R, G, or B expressions is void."}));
    EXPECT_TRUE(dlg.rgba().isEmpty());
    // Only alpha: taken as four texts.
    setTexts(dlg, &ColorFuncPropertyDlg::componentEditor, {"", "", "", "a"});
    EXPECT_TRUE(answeringBoxes([&] { clickOk(dlg); }).isEmpty());
    EXPECT_EQ(dlg.rgba(), QStringList({"", "", "", "a"}));

    // A procedure switches the mode and the enabled editors; the saved
    // components stay.
    ColorFuncPropertyDlg proc(nullptr);
    // Setting a procedure is enough to switch the mode; no button has to be pressed.
    proc.setProcedure("f");
    EXPECT_TRUE(proc.procedureButton()->isChecked());
    EXPECT_TRUE(proc.procedureEditor()->isEnabled());
    EXPECT_FALSE(proc.componentEditor(0)->isEnabled());
    EXPECT_EQ(proc.componentEditor(0)->text(), "");
    EXPECT_FALSE(proc.useRgba());
    dlg.procedureButton()->click();
    dlg.procedureEditor()->setPlainText("h");
    clickOk(dlg);
    EXPECT_FALSE(dlg.useRgba());
    EXPECT_EQ(dlg.procedure(), "h");
    // The components saved earlier survive the switch, so returning to component mode would find
    // them again.
    EXPECT_EQ(dlg.rgba(), QStringList({"", "", "", "a"}));
    // Switching back and cancelling restores procedure mode.
    dlg.rgbaButton()->click();
    dlg.componentEditor(3)->setText("zz");
    cancel(dlg);
    // Cancelling restores the mode as well as the texts: the saved state was a procedure, with "a"
    // as the alpha beside it.
    EXPECT_TRUE(dlg.procedureButton()->isChecked());
    EXPECT_EQ(dlg.componentEditor(3)->text(), "a");
    QCloseEvent close;
    dlg.rgbaButton()->click();
    // The dialog is not shown, so the close event is sent to it directly. sendEvent returns after
    // the event was handled, so the mode can be checked at once.
    QCoreApplication::sendEvent(&dlg, &close);
    EXPECT_TRUE(dlg.procedureButton()->isChecked());
}

TEST(TextOrientationDialog, AllOrNoneOfTheSixCoordinates)
{
    TextOrientationPropertyDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "3D Text Orientation");
    clickOk(dlg);
    // Six void coordinates are accepted and saved as an empty list.
    EXPECT_TRUE(dlg.textOrientation().isEmpty());
    // Three stored texts: refused unchanged.
    dlg.setTextOrientation({"1", "2", "3", "", "", ""});
    // The setter takes a partly filled value without a check; only OK refuses it.
    EXPECT_EQ(answeringBoxes([&] { clickOk(dlg); }),
              QStringList({"Text Orientation: Either all or none of the coordinates must be void."}));
    setTexts(dlg, &TextOrientationPropertyDlg::coordinateEditor, {"u", "v", "w", "x", "y", ""});
    EXPECT_EQ(answeringBoxes([&] { clickOk(dlg); }).size(), 1);
    // Five of six is refused too, and the saved value is still the one set before, not the typed
    // one.
    EXPECT_EQ(dlg.textOrientation(), QStringList({"1", "2", "3", "", "", ""}));
    dlg.coordinateEditor(5)->setText("z");
    EXPECT_TRUE(answeringBoxes([&] { clickOk(dlg); }).isEmpty());
    EXPECT_EQ(dlg.textOrientation(), QStringList({"u", "v", "w", "x", "y", "z"}));
    // Index 3 starts the second group of three, so the names begin again at x.
    EXPECT_EQ(dlg.coordinateEditor(3)->name(), "the x-Coordinate");
    dlg.coordinateEditor(0)->setText("q");
    cancel(dlg);
    EXPECT_EQ(dlg.coordinateEditor(0)->text(), "u");

    // The picture: black arrows and a blue letter on a transparent ground.
    dlg.resize(400, 200);
    const QImage shot = dlg.grab().toImage();
    if (const char* dir = std::getenv("KXLUMO_KEEP_OUTPUT"))
        shot.save(QString::fromUtf8(dir) + "/text_orientation.png");
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The limits leave room for smoothed edges, and the count only asks for more than a
            // few pixels, as the exact number depends on how the letter is drawn.
            blue += c.blue() > 150 && c.red() < 80 && c.green() < 80;
        }
    EXPECT_GT(blue, 10);
}

// --- a user in the grid --------------------------------------------------------

namespace {

// Adds nothing to its base, but its own name makes a separate suite that a test filter can select.
struct XvfbExprProperties : ExprProperties {};

}  // namespace

// The same edit as above, this time with real mouse and key events: the click opens the editor,
// its button opens the dialog, and leaving the row commits.
TEST_F(XvfbExprProperties, MatrixEditedThroughTheGridIsOneUndoStep)
{
    select(transform2d);
    PlotPropertiesView view(&model);
    view.resize(400, 500);
    view.expandAll();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex matrix = row("Matrix2d");
    ASSERT_TRUE(matrix.isValid());
    const QModelIndex cell = matrix.sibling(matrix.row(), 1);
    EXPECT_EQ(cell.data().toString(), "[[1,0],[0,1]]");
    // The click goes to the title cell, but the editor appears in the value cell beside it, which
    // is where the button is looked up.
    click(view, matrix);
    PlotPropertyBttn* button = qobject_cast<PlotPropertyBttn*>(view.indexWidget(cell));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "...");

    bool filled = false;
    ModalWatcher watcher([&](QWidget* w) {
        Matrix2dPropertyDlg* dlg = qobject_cast<Matrix2dPropertyDlg*>(w);
        if (!dlg || filled)
            return;
        // Set before the typing starts, so that a later call of the watcher does not fill the
        // dialog again.
        filled = true;
        const QStringList texts = {"cos(t)", "-sin(t)", "sin(t)", "cos(t)"};
        for (int k = 0; k < 4; ++k) {
            QLineEdit* line = dlg->elementEditor(k)->lineEdit();
            line->setFocus();
            // The fields hold the stored numbers, so they are emptied first; otherwise the keys
            // would add to the old text.
            line->clear();
            QTest::keyClicks(line, texts.at(k));
        }
        clickOk(*dlg);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(50);
    // If the dialog never came up, the checks below would say nothing about the edit, so the test
    // ends here.
    ASSERT_TRUE(filled);
    EXPECT_EQ(cell.data().toString(), "[[cos(t),-sin(t)],[sin(t),cos(t)]]");
    // The cell shows the new matrix already, but it is only pending: the document has no step to
    // undo until the editor is left.
    EXPECT_FALSE(doc->canUndo());

    // Moving on commits the edit.
    click(view, row("Name"));
    EXPECT_EQ(entries(tok_Matrix2d), QStringList({"cos(t)", "-sin(t)", "sin(t)", "cos(t)"}));
    EXPECT_EQ(cell.data().toString(), "[[cos(t),-sin(t)],[sin(t),cos(t)]]");
    doc->undo();
    // A single undo takes back all four typed elements.
    EXPECT_EQ(entries(tok_Matrix2d), QStringList({"1", "0", "0", "1"}));
    // The row is looked up afresh after the undo instead of using the earlier cell index.
    EXPECT_EQ(row("Matrix2d").sibling(row("Matrix2d").row(), 1).data().toString(), "[[1,0],[0,1]]");
}
